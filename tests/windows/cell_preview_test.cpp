// What a table window holds of large values: previews of memos, thumbnails
// decoded within a budget; the whole value only when it is opened.
#include "host/windows/cell_preview.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include "host/tables/cursor.h"
#include "host/tables/table_files.h"
#include "host/windows/foreign_table_model.h"
#include "paradox/foreign_table.h"
#include "tests/support/work_dir.h"

namespace {

TEST(CellPreview, AGridHoldsMemoPreviewsAndOpensTheWholeMemo) {
  TempWorkDir dir(TempWorkDir::Contents::Empty);
  const host::TableDef def{
      "NOTES.DB", {{"Id", host::FieldType::Long, 0}, {"Note", host::FieldType::Memo, 0}}, 1};
  ASSERT_TRUE(host::createTable(dir.file("NOTES.DB"), def));
  const QString big = QString(1 << 20, QChar('m'));
  {
    host::TableCursor notes;
    ASSERT_TRUE(notes.open("NOTES.DB"));
    ASSERT_TRUE(notes.edit());
    for (int id = 1; id <= 3; ++id) {
      ASSERT_TRUE(notes.insertAfterRecord());
      ASSERT_TRUE(notes.setField("Id", id));
      ASSERT_TRUE(notes.setField("Note", id == 2 ? QStringLiteral("short") : big));
    }
    ASSERT_TRUE(notes.endEdit());
    ASSERT_TRUE(notes.close());
  }
  auto table = host::ForeignTable::open(dir.file("NOTES.DB"));
  ASSERT_TRUE(table) << table.status().message().toStdString();
  host::ForeignTableModel model(std::move(table.value()));
  ASSERT_EQ(model.rowCount(), 3);
  for (int row = 0; row < 3; ++row) {
    SCOPED_TRACE(row);
    const QModelIndex cell = model.index(row, 1);
    const bool isShort = model.data(model.index(row, 0)).toString() == "2";
    for (int role : {int(Qt::DisplayRole), int(Qt::ToolTipRole)}) {
      EXPECT_LE(model.data(cell, role).toString().size(), host::kMemoPreviewChars + 1);
    }
    EXPECT_EQ(model.data(cell, host::ForeignTableModel::kValueRole).toString(),
              isShort ? QStringLiteral("short") : big);
  }
}

QByteArray png(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::darkCyan);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

TEST(CellPreview, ThumbnailsAreSmallAndPicturesPastTheBudgetAreNotDecoded) {
  const QByteArray picture = png(400, 200);
  const QImage thumbnail = host::decodeThumbnail(picture, 48);
  EXPECT_EQ(thumbnail.height(), 48);
  EXPECT_EQ(thumbnail.width(), 96);
  EXPECT_EQ(host::decodeThumbnail(png(30, 20), 48).size(), QSize(30, 20));
  EXPECT_TRUE(host::decodeThumbnail(picture, 48, 400 * 200 - 1).isNull());
  EXPECT_TRUE(host::decodeThumbnail(QByteArray("not a picture"), 48).isNull());
}

}  // namespace
