#include "host/windows/table_print.h"

#include <QDate>
#include <QFontMetrics>
#include <QLocale>
#include <QPainter>
#include <QPrinter>
#include <algorithm>

#include "paradox/foreign_table.h"
#include "paradox/value_text.h"

namespace host {

namespace {

int weightOf(const FieldDef& field) {
  switch (field.type) {
    case FieldType::Alpha:
      return std::clamp(field.width, 4, 30);
    case FieldType::Memo:
      return 30;
    case FieldType::Timestamp:
      return 18;
    default:
      return 10;
  }
}

}  // namespace

Status printTable(ForeignTable& table, const QString& title, QPrinter& printer) {
  QPainter painter;
  if (!painter.begin(&printer))
    return Status::error(Status::Code::IoError, QStringLiteral("The printer cannot be started"));
  const auto& fields = table.definition().fields;
  QFont font(QStringLiteral("Arial"), 8);
  painter.setFont(font);
  const QFontMetrics metrics(font, &printer);
  const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
  const QRect area(0, 0, page.width(), page.height());
  const int line = metrics.height() + metrics.height() / 3;
  int totalWeight = 0;
  for (const FieldDef& field : fields) totalWeight += weightOf(field);
  QList<int> lefts;
  QList<int> widths;
  int x = 0;
  for (const FieldDef& field : fields) {
    const int width = totalWeight ? area.width() * weightOf(field) / totalWeight : area.width();
    lefts << x;
    widths << width;
    x += width;
  }
  const QString date = QLocale().toString(QDate::currentDate(), QLocale::ShortFormat);
  const int rowsPerPage = std::max(1, (area.height() - 4 * line) / line);
  const qint64 rows = table.rowCount();
  const qint64 pages = std::max<qint64>(1, (rows + rowsPerPage - 1) / rowsPerPage);
  const QLocale locale;
  for (qint64 pageNumber = 0; pageNumber < pages; ++pageNumber) {
    if (pageNumber > 0 && !printer.newPage()) {
      painter.end();
      return Status::error(Status::Code::IoError, QStringLiteral("The printer refused a new page"));
    }
    painter.drawText(QRect(0, 0, area.width(), line), Qt::AlignLeft | Qt::AlignVCenter, title);
    painter.drawText(QRect(0, 0, area.width(), line), Qt::AlignRight | Qt::AlignVCenter, date);
    QFont bold = font;
    bold.setBold(true);
    painter.setFont(bold);
    const int headY = 2 * line;
    for (int c = 0; c < fields.size(); ++c) {
      painter.drawText(QRect(lefts[c] + 2, headY, widths[c] - 4, line),
                       Qt::AlignLeft | Qt::AlignVCenter,
                       metrics.elidedText(fields[c].name, Qt::ElideRight, widths[c] - 4));
    }
    painter.setFont(font);
    painter.drawLine(0, headY + line, area.width(), headY + line);
    int y = headY + line;
    for (qint64 r = pageNumber * rowsPerPage; r < std::min(rows, (pageNumber + 1) * rowsPerPage);
         ++r) {
      auto values = table.row(r);
      for (int c = 0; c < fields.size(); ++c) {
        QString text = values ? cellText(fields[c], values->value(c), locale)
                              : (c == 0 ? QStringLiteral("(unreadable row)") : QString());
        text.replace(QLatin1Char('\r'), QLatin1Char(' '))
            .replace(QLatin1Char('\n'), QLatin1Char(' '));
        painter.drawText(QRect(lefts[c] + 2, y, widths[c] - 4, line),
                         Qt::AlignLeft | Qt::AlignVCenter,
                         metrics.elidedText(text, Qt::ElideRight, widths[c] - 4));
      }
      y += line;
    }
    painter.drawText(QRect(0, area.height() - line, area.width(), line),
                     Qt::AlignHCenter | Qt::AlignVCenter,
                     QStringLiteral("Page %1 of %2").arg(pageNumber + 1).arg(pages));
  }
  painter.end();
  return Status::ok();
}

}  // namespace host
