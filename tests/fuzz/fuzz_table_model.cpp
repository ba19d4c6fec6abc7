// A .DB file shown in a table window: every role of the first rows' cells
// through the window's model, as a grid and its viewer ask for them.
#include <QGuiApplication>
#include <cstddef>
#include <cstdint>

#include "host/windows/foreign_table_model.h"
#include "paradox/byte_source.h"
#include "paradox/paradox_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static int argc = 1;
  static char name[] = "fuzz_table_model";
  static char* argv[] = {name, nullptr};
  static QGuiApplication* app = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QGuiApplication(argc, argv);
  }();
  (void)app;
  using namespace host::paradox;
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  auto table = ParadoxTable::open(memorySource(bytes), nullptr, QStringLiteral("fuzz.db"), {});
  if (!table) return 0;
  host::ForeignTableModel model(std::move(table.value()));
  const int rows = qMin(model.rowCount(), 40);
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < model.columnCount(); ++column) {
      const QModelIndex index = model.index(row, column);
      for (int role : {int(Qt::DisplayRole), int(Qt::ToolTipRole), int(Qt::DecorationRole),
                       int(Qt::TextAlignmentRole), host::ForeignTableModel::kValueRole})
        (void)model.data(index, role);
    }
  }
  for (int column = 0; column < model.columnCount(); ++column) {
    (void)model.headerData(column, Qt::Horizontal, Qt::ToolTipRole);
  }
  (void)model.rowError(rows);
  return 0;
}
