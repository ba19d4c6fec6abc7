#include "host/windows/table_tools.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QMenuBar>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QStatusBar>
#include <QTableView>
#include <algorithm>
#include <limits>

#include "host/export/export_rows.h"
#include "host/export/staged_file.h"
#include "host/messages/messages.h"
#include "host/tables/view/table_view.h"
#include "host/windows/export_dialog.h"
#include "host/windows/filter_dialog.h"
#include "host/windows/find_dialog.h"
#include "host/windows/foreign_table_model.h"
#include "host/windows/information_dialog.h"
#include "host/windows/modal_run.h"
#include "host/windows/server_export.h"
#include "host/windows/table_copy.h"
#include "host/windows/table_print.h"
#include "host/windows/table_window.h"
#include "host/windows/view_task.h"
#include "paradox/plural.h"

namespace host {

namespace {

// Readings of the table a sort makes at once.
constexpr int kSortThreads = 4;

QMenu* menuTitled(QMenuBar* bar, const QString& title) {
  for (QAction* action : bar->actions()) {
    if (action->menu() && action->text() == title) return action->menu();
  }
  return bar->addMenu(title);
}

// Before the menu's last separator (the Close command's), or at the end.
void addBeforeClose(QMenu* menu, QAction* action) {
  const auto actions = menu->actions();
  for (auto it = actions.rbegin(); it != actions.rend(); ++it) {
    if ((*it)->isSeparator()) {
      menu->insertAction(*it, action);
      return;
    }
  }
  menu->addAction(action);
}

}  // namespace

TableTools::TableTools(TableWindow* window) : QObject(window), m_window(window) {
  setObjectName(QStringLiteral("tableTools"));
  m_window->grid()->setSelectionMode(QAbstractItemView::ExtendedSelection);
  QHeaderView* header = m_window->grid()->horizontalHeader();
  header->setSectionsClickable(true);
  connect(header, &QHeaderView::sectionClicked, this, &TableTools::headerClicked);
  m_filterLabel = new QLabel;
  m_filterLabel->setObjectName(QStringLiteral("filterLabel"));
  m_window->statusBar()->addPermanentWidget(m_filterLabel);
  buildMenus();
  showState();
}

void TableTools::buildMenus() {
  QMenuBar* bar = m_window->menuBar();
  auto add = [this](QMenu* menu, const QString& text, const QKeySequence& keys, auto slot) {
    auto* action = new QAction(text, m_window);
    if (!keys.isEmpty()) action->setShortcut(keys);
    connect(action, &QAction::triggered, this, slot);
    menu->addAction(action);
    return action;
  };
  QMenu* table = menuTitled(bar, tr("&Table"));
  for (const auto& [text, slot] :
       {std::pair<QString, std::function<void()>>{tr("&Export..."), [this] { askExport(); }},
        {tr("&Print..."), [this] { askPrint(false); }},
        {tr("Export as P&DF..."), [this] { askPrint(true); }},
        {tr("&Information"), [this] { showInformation(); }},
        {tr("Run &Query..."), [this] { askQuery(); }}}) {
    auto* action = new QAction(text, m_window);
    connect(action, &QAction::triggered, this, slot);
    addBeforeClose(table, action);
  }
  QMenu* edit = menuTitled(bar, tr("&Edit"));
  add(edit, tr("&Copy"), QKeySequence::Copy, [this] { copySelection(); });
  QMenu* view = menuTitled(bar, tr("&View"));
  add(view, tr("&Find..."), QKeySequence::Find, [this] { askFind(); });
  add(view, tr("Find &Next"), QKeySequence(Qt::Key_F3), [this] { find(m_lastFind, true); });
  add(view, tr("Find &Previous"), QKeySequence(Qt::SHIFT | Qt::Key_F3),
      [this] { find(m_lastFind, false); });
  view->addSeparator();
  add(view, tr("F&ilter..."), QKeySequence(), [this] { askFilter(); });
  m_clearFilter = add(view, tr("C&lear Filter"), QKeySequence(), [this] { clearFilter(); });
  add(view, tr("&Key Order"), QKeySequence(), [this] { sortBy({}); });
  QMenu* record = menuTitled(bar, tr("&Record"));
  add(record, tr("&Go to Record..."), QKeySequence(Qt::CTRL | Qt::Key_G), [this] { askGoTo(); });
}

void TableTools::tableReplaced() {
  ++m_generation;
  m_filterTexts.clear();
  m_conditions.clear();
  m_filtered.reset();
  m_keys.clear();
  showState();
}

QString TableTools::filterText() const {
  if (!m_filtered) return {};
  return tr("%1 of %2")
      .arg(m_window->view().rowCount())
      .arg(paradox::counted(m_window->view().tableRowCount(), tr("record"), tr("records")));
}

void TableTools::showState() {
  m_filterLabel->setText(filterText());
  m_filterLabel->setVisible(bool(m_filtered));
  m_clearFilter->setEnabled(bool(m_filtered));
  QHeaderView* header = m_window->grid()->horizontalHeader();
  header->setSortIndicatorShown(!m_keys.isEmpty());
  if (!m_keys.isEmpty())
    header->setSortIndicator(m_keys.first().field,
                             m_keys.first().descending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void TableTools::run(const QString& label, std::function<Status(const TaskProgress&)> work,
                     const std::function<void()>& done) {
  if (m_task) {
    m_window->statusBar()->showMessage(tr("Wait for the task under way, or cancel it"), 3000);
    return;
  }
  m_problem.clear();
  const int generation = m_generation;
  m_task = new ViewTask(
      m_window, label, std::move(work), [this, done, generation](const Status& status) {
        m_task = nullptr;
        // Rows worked out over a table the window has since read afresh fit it no more.
        if (generation != m_generation) return;
        if (status) {
          done();
          return;
        }
        m_problem = status.message();
        if (status.code() == Status::Code::Cancelled) {
          m_window->statusBar()->showMessage(tr("Cancelled"), 3000);
          return;
        }
        messages().stop(tr("Table %1").arg(QFileInfo(m_window->path()).fileName()),
                        status.message());
      });
}

void TableTools::headerClicked(int section) {
  QList<SortKey> keys = m_keys;
  if (QApplication::keyboardModifiers() & Qt::ShiftModifier) {
    auto it = std::find_if(keys.begin(), keys.end(),
                           [&](const SortKey& k) { return k.field == section; });
    if (it != keys.end()) {
      it->descending = !it->descending;
    } else {
      keys << SortKey{section, false};
    }
  } else if (keys.size() == 1 && keys.first().field == section) {
    keys.first().descending = !keys.first().descending;
  } else {
    keys = {SortKey{section, false}};
  }
  sortBy(keys);
}

void TableTools::sortBy(const QList<SortKey>& keys) {
  m_keys = keys;
  recompute(false);
}

bool TableTools::setFilter(const QStringList& texts, QString* error) {
  const auto& fields = m_window->view().definition().fields;
  QList<FieldCondition> conditions;
  for (int i = 0; i < texts.size() && i < fields.size(); ++i) {
    if (texts[i].trimmed().isEmpty()) continue;
    auto condition = query::Condition::parse(texts[i], fields[i]);
    if (!condition) {
      if (error) *error = fields[i].name + QStringLiteral(": ") + condition.status().message();
      return false;
    }
    conditions << FieldCondition{i, *condition};
  }
  m_filterTexts = texts;
  m_conditions = conditions;
  recompute(true);
  return true;
}

void TableTools::clearFilter() {
  m_filterTexts.clear();
  m_conditions.clear();
  recompute(true);
}

void TableTools::recompute(bool filterChanged) {
  struct Outcome {
    std::shared_ptr<const RowMap> filtered;
    std::shared_ptr<const RowMap> shown;
  };
  auto outcome = std::make_shared<Outcome>();
  const QString path = m_window->path();
  const TableWindow::Reader reader = m_window->reader();
  const QList<FieldCondition> conditions = m_conditions;
  const QList<SortKey> keys = m_keys;
  const std::shared_ptr<const RowMap> filtered = filterChanged ? nullptr : m_filtered;
  const QString label = filterChanged && !conditions.isEmpty() ? tr("Filtering records...")
                                                               : tr("Sorting records...");
  run(
      label,
      [=](const TaskProgress& progress) -> Status {
        outcome->filtered = filtered;
        outcome->shown = filtered;
        if (!(filterChanged && !conditions.isEmpty()) && keys.isEmpty()) return Status::ok();
        if (filterChanged && !conditions.isEmpty()) {
          auto table = reader();
          if (!table) return table.status();
          auto kept = filterRows(**table, conditions, progress);
          if (!kept) return kept.status();
          outcome->filtered = outcome->shown = *kept;
        }
        if (keys.isEmpty()) return Status::ok();
        auto sorted = sortRows(reader, outcome->filtered, keys, progress, kSortThreads);
        if (!sorted) return sorted.status();
        outcome->shown = *sorted;
        return Status::ok();
      },
      [this, outcome] {
        m_filtered = outcome->filtered;
        m_window->view().setRows(outcome->shown);
        m_window->model()->reload();
        showState();
        m_window->goToRecord(0);
      });
}

void TableTools::askFilter() {
  FilterDialog dialog(m_window->view().definition(), m_filterTexts, m_window);
  if (runModal(dialog) != QDialog::Accepted) return;
  QString error;
  if (!setFilter(dialog.texts(), &error)) messages().stop(tr("Filter"), error);
}

void TableTools::find(const FindRequest& request, bool forward) {
  if (request.text.isEmpty()) {
    askFind();
    return;
  }
  m_lastFind = request;
  const QString path = m_window->path();
  const TableWindow::Reader reader = m_window->reader();
  const std::shared_ptr<const RowMap> rows = m_window->view().rows();
  const QModelIndex current = m_window->grid()->currentIndex();
  const qint64 from =
      current.isValid() ? m_window->model()->tableRow(current.row()) : (forward ? -1 : 0);
  auto found = std::make_shared<FoundCell>();
  run(
      tr("Finding..."),
      [=](const TaskProgress& progress) -> Status {
        auto table = reader();
        if (!table) return table.status();
        TableView view(std::move(table).value());
        view.setRows(rows);
        auto cell =
            findCell(view, request, from < 0 ? view.rowCount() - 1 : from, forward, progress);
        if (!cell) return cell.status();
        *found = *cell;
        return Status::ok();
      },
      [this, found, request] {
        if (found->row < 0) {
          m_window->statusBar()->showMessage(tr("\"%1\" was not found").arg(request.text), 5000);
          return;
        }
        const int row = m_window->model()->showRow(found->row);
        const QModelIndex target = m_window->grid()->model()->index(row, found->field);
        m_window->grid()->setCurrentIndex(target);
        m_window->grid()->scrollTo(target);
      });
}

void TableTools::askFind() {
  FindDialog dialog(m_window->view().definition(), m_lastFind, m_window);
  if (runModal(dialog) != QDialog::Accepted || dialog.request().text.isEmpty()) return;
  find(dialog.request(), true);
}

void TableTools::askGoTo() {
  const qint64 count = m_window->view().rowCount();
  if (count == 0) return;
  bool ok = false;
  const QModelIndex current = m_window->grid()->currentIndex();
  // The dialog counts in int: past that the last records are reached with Ctrl+End.
  const int most = int(std::min<qint64>(count, std::numeric_limits<int>::max()));
  const qint64 shown = current.isValid() ? m_window->model()->tableRow(current.row()) + 1 : 1;
  const int number =
      QInputDialog::getInt(m_window, tr("Go to Record"), tr("Record number (1 to %1):").arg(count),
                           int(std::min<qint64>(shown, most)), 1, most, 1, &ok);
  if (ok) m_window->goToRecord(number - 1);
}

QString TableTools::copySelection() {
  QModelIndexList selected = m_window->grid()->selectionModel()->selectedIndexes();
  if (selected.isEmpty() && m_window->grid()->currentIndex().isValid())
    selected << m_window->grid()->currentIndex();
  const QString text = selectionAsTsv(*m_window->model(), selected);
  if (!text.isEmpty()) QApplication::clipboard()->setText(text);
  return text;
}

void TableTools::exportView(exporting::Format format, const QString& destination,
                            const exporting::CsvOptions& csv) {
  const QString path = m_window->path();
  const TableWindow::Reader reader = m_window->reader();
  const std::shared_ptr<const RowMap> rows = m_window->view().rows();
  auto written = std::make_shared<qint64>(0);
  auto unreadable = std::make_shared<exporting::UnreadableValues>();
  run(
      tr("Exporting records..."),
      [=](const TaskProgress& progress) -> Status {
        auto first = reader();
        if (!first) return first.status();
        const exporting::TableShape shape = exporting::shapeOf(**first, path);
        *written = rows ? rows->size() : (*first)->rowCount();
        // Each reading shows the view's rows; the first is the one just made.
        std::unique_ptr<ForeignTable> held = std::move(first).value();
        auto views = [&]() -> Result<std::unique_ptr<ForeignTable>> {
          auto table = held ? Result<std::unique_ptr<ForeignTable>>(std::move(held)) : reader();
          if (!table) return table.status();
          auto view = std::make_unique<TableView>(std::move(table).value());
          view->setRows(rows);
          return std::unique_ptr<ForeignTable>(std::move(view));
        };
        // The save dialog asked before replacing a file; the table's own are never replaced.
        auto target = exporting::openTarget(format, destination, true, csv, {{path}, true});
        if (!target) return target.status();
        if (Status s = exporting::exportRows(views, shape, **target, progress, kSortThreads,
                                             unreadable.get());
            !s)
          return s;
        return (*target)->commit();
      },
      [this, written, destination, unreadable] {
        const QString records = paradox::counted(*written, tr("record"), tr("records"));
        if (unreadable->count == 0) {
          m_window->statusBar()->showMessage(tr("%1 exported to %2").arg(records, destination),
                                             5000);
          return;
        }
        // Not in passing: the file holds NULLs where the table holds values.
        const auto& first = unreadable->named.first();
        messages().information(
            tr("Export"),
            tr("%1 exported to %2. %3 values could not be read and were written as "
               "empty (NULL), the first in field %4 of record %5: %6")
                .arg(records, destination)
                .arg(unreadable->count)
                .arg(first.field)
                .arg(first.record)
                .arg(first.reason));
      });
}

void TableTools::exportToServer(const QString& conninfo, const QString& schema) {
  const QString path = m_window->path();
  auto report = std::make_shared<QString>();
  run(
      tr("Moving the table to the server..."),
      [=](const TaskProgress& progress) {
        return moveToServer(path, conninfo, schema, progress, report.get());
      },
      [this, report] {
        m_window->statusBar()->showMessage(tr("Moved to the server"), 5000);
        messages().information(tr("Export"), *report);
      });
}

void TableTools::askExport() {
  const QFileInfo table(m_window->path());
  ExportDialog dialog(table.dir().filePath(table.completeBaseName() + QStringLiteral(".csv")),
                      m_window);
  if (runModal(dialog) != QDialog::Accepted) return;
  if (dialog.toServer()) {
    if (dialog.conninfo().isEmpty() || dialog.schema().isEmpty()) return;
    exportToServer(dialog.conninfo(), dialog.schema());
    return;
  }
  if (dialog.path().isEmpty()) return;
  exportView(dialog.format(), dialog.path(), dialog.csvOptions());
}

Status TableTools::printTo(QPrinter& printer) {
  const QFileInfo table(m_window->path());
  QString title = table.fileName();
  if (m_filtered) title += QStringLiteral(" (") + filterText() + QLatin1Char(')');
  return printTable(m_window->view(), title, printer);
}

void TableTools::askPrint(bool toPdf) {
  QPrinter printer(QPrinter::HighResolution);
  if (!toPdf) {
    QPrintPreviewDialog preview(&printer, m_window);
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* p) {
      if (Status printed = printTo(*p); !printed) messages().stop(tr("Print"), printed.message());
    });
    runModal(preview);
    return;
  }
  const QFileInfo table(m_window->path());
  const QString path = QFileDialog::getSaveFileName(
      m_window, tr("Export as PDF"),
      table.dir().filePath(table.completeBaseName() + QStringLiteral(".pdf")),
      tr("PDF files (*.pdf)"));
  if (path.isEmpty()) return;
  exporting::StagedFile file(path, {{m_window->path()}, true});
  Status printed = file.create();
  if (printed) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file.temporaryPath());
    printed = printTo(printer);
  }
  if (printed) printed = file.commit();
  if (!printed) messages().stop(tr("Export as PDF"), printed.message());
}

void TableTools::askQuery() {
  const QString path = QFileDialog::getOpenFileName(m_window, tr("Run Query"),
                                                    QFileInfo(m_window->path()).absolutePath(),
                                                    tr("Saved queries (*.qbe *.QBE)"));
  if (!path.isEmpty()) TableWindow::openQuery(path);
}

void TableTools::showInformation() {
  InformationDialog dialog(tr("Information: %1").arg(QFileInfo(m_window->path()).fileName()),
                           tableInformation(m_window->view().table(), m_window->path()), m_window);
  runModal(dialog);
}

}  // namespace host
