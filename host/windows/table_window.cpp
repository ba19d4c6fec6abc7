#include "host/windows/table_window.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "host/forms/window_placement.h"
#include "host/messages/messages.h"
#include "host/query/qbe_answer_file.h"
#include "host/query/qbe_change.h"
#include "host/query/qbe_run.h"
#include "host/tables/view/table_view.h"
#include "host/windows/changing_query.h"
#include "host/windows/code_pages.h"
#include "host/windows/foreign_table_model.h"
#include "host/windows/grid_end_keys.h"
#include "host/windows/long_query_dialog.h"
#include "host/windows/restructure_dialog.h"
#include "host/windows/table_check_dialog.h"
#include "host/windows/table_editing.h"
#include "host/windows/table_opening.h"
#include "host/windows/table_scroll_bar.h"
#include "host/windows/table_pack.h"
#include "host/windows/table_tools.h"
#include "host/windows/value_viewer.h"
#include "host/windows/view_task.h"
#include "host/windows/window_service.h"
#include "paradox/code_page_names.h"
#include "paradox/value_text.h"

namespace host {

namespace {

constexpr int kMostColumnChars = 40;
// The rows whose values size the columns: those of the first screen.
constexpr int kRowsSized = 60;

// The widths the user dragged, by table and field, for the session: a
// table opened again, or read afresh, keeps them.
QHash<QString, int>& draggedWidths() {
  static QHash<QString, int> widths;
  return widths;
}

// What the reader says of how it read the file (cut short, blob file
// missing), in the status bar beside the record number.
void showNotice(QStatusBar* bar, const QString& notice) {
  auto* label = bar->findChild<QLabel*>(QStringLiteral("noticeLabel"));
  if (!label) {
    label = new QLabel;
    label->setObjectName(QStringLiteral("noticeLabel"));
    label->setWordWrap(true);
    bar->addWidget(label, 2);
  }
  label->setText(notice);
  label->setVisible(!notice.isEmpty());
}

// The widest text a value of `field` shows: as many wide letters as an
// Alpha holds (up to a limit), a date or timestamp written whole.
QString widestText(const FieldDef& field) {
  const QDateTime late(QDate(2000, 12, 28), QTime(23, 59, 58));
  switch (field.type) {
    case FieldType::Alpha:
    case FieldType::Bytes:
      return QString(std::clamp(field.width, 4, kMostColumnChars), QLatin1Char('W'));
    case FieldType::Memo:
    case FieldType::FormattedMemo:
      return QString(kMostColumnChars, QLatin1Char('n'));
    case FieldType::Date:
    case FieldType::Time:
    case FieldType::Timestamp:
      return cellText(field, field.type == FieldType::Date   ? QVariant(late.date())
                             : field.type == FieldType::Time ? QVariant(late.time())
                                                             : QVariant(late));
    case FieldType::Number:
    case FieldType::Money:
    case FieldType::Bcd:
      return QStringLiteral("-1234567.89");
    case FieldType::Graphic:
      return QString(10, QLatin1Char('n'));
    default:
      return QStringLiteral("-1234567");
  }
}

}  // namespace

TableWindow* TableWindow::open(const QString& path) {
  LongQueryDialog::install();
  ForeignOpenOptions options;
  auto table = openTableForWindow(path, options);
  if (!table) {
    offerTableCheck(path);
    return nullptr;
  }
  auto* window = new TableWindow(path, std::move(table), options);
  placeBesideMainWindow(window);
  window->show();
  return window;
}

void TableWindow::openQuery(const QString& path, const std::function<void(TableWindow*)>& opened) {
  QFile file(path);
  QString text;
  if (file.open(QIODevice::ReadOnly)) text = QString::fromLatin1(file.read(1 << 20));
  auto user = query::userQbeSettings();
  if (!user) {
    messages().stop(tr("Query %1").arg(QFileInfo(path).fileName()), user.status().message());
    return;
  }
  query::QbeSettings settings = *user;
  bool changes = false;
  bool finds = false;
  if (auto parsed = query::parseQbe(text.toLatin1()); parsed) {
    for (const QString& name : query::qbeVariables(*parsed)) {
      auto value = messages().value(tr("Query %1").arg(QFileInfo(path).fileName()),
                                    tr("A value for ~%1:").arg(name));
      if (!value) return;
      settings.variables.insert(name, *value);
    }
    changes = query::changesTables(*parsed);
    finds = query::findsRow(*parsed);
  }
  if (changes) {
    runChangingQuery(path, settings);
    return;
  }
  if (finds) {
    findFromQuery(path, settings, opened);
    return;
  }
  // The answer is shown, and written where the query names it (ANSWER:) as
  // the command line writes it.
  struct Answer {
    std::unique_ptr<ForeignTable> table;
    QString writtenTo;
    Status written;
  };
  auto answer = std::make_shared<Answer>();
  new ViewTask(
      QApplication::activeWindow(), tr("Running the query %1...").arg(QFileInfo(path).fileName()),
      [path, answer, settings](const TaskProgress& progress) -> Status {
        auto parsed = query::readQbeFile(path);
        if (!parsed) return parsed.status();
        const QString directory = QFileInfo(path).absolutePath();
        auto place = query::answerTablePath(*parsed, directory, settings, true);
        if (!place) return place.status();
        auto ran = query::runQbe(*parsed, directory, progress, {}, settings);
        if (!ran) return ran.status();
        answer->table = std::move(ran).value();
        if (place->isEmpty()) return Status::ok();
        answer->written =
            query::writeQueryAnswer(*answer->table, *parsed, directory, settings, *place, progress);
        if (answer->written.code() == Status::Code::Cancelled) return answer->written;
        answer->writtenTo = *place;
        return Status::ok();
      },
      [path, answer, text, opened, settings](const Status& status) {
        const QString title = tr("Query %1").arg(QFileInfo(path).fileName());
        if (!status) {
          if (status.code() != Status::Code::Cancelled) messages().stop(title, status.message());
          return;
        }
        auto* window = new TableWindow(path, std::move(answer->table), {}, text);
        window->m_querySettings = settings;
        placeBesideMainWindow(window);
        window->show();
        if (!answer->written) {
          messages().stop(title, answer->written.message());
        } else if (!answer->writtenTo.isEmpty()) {
          messages().status(tr("The answer is written to %1").arg(answer->writtenTo));
        }
        if (opened) opened(window);
      });
}

void TableWindow::findFromQuery(const QString& path, const query::QbeSettings& settings,
                                const std::function<void(TableWindow*)>& opened) {
  auto found = std::make_shared<query::QbeFound>();
  const QString title = tr("Query %1").arg(QFileInfo(path).fileName());
  new ViewTask(
      QApplication::activeWindow(), tr("Running the query %1...").arg(QFileInfo(path).fileName()),
      [path, settings, found](const TaskProgress& progress) -> Status {
        auto parsed = query::readQbeFile(path);
        if (!parsed) return parsed.status();
        auto ran = query::findQbe(*parsed, QFileInfo(path).absolutePath(), progress, {}, settings);
        if (!ran) return ran.status();
        *found = *ran;
        return Status::ok();
      },
      [title, found, opened](const Status& status) {
        if (!status) {
          if (status.code() != Status::Code::Cancelled) messages().stop(title, status.message());
          return;
        }
        TableWindow* window = TableWindow::open(found->table);
        if (!window) return;
        if (found->row >= 0) {
          window->goToRecord(found->row);
        } else {
          messages().status(tr("No record was found"));
        }
        if (opened) opened(window);
      });
}

TableWindow::Reader TableWindow::reader() const {
  if (isAnswer())
    return [path = m_path, settings = m_querySettings] {
      return query::runQbeFile(path, {}, {}, settings);
    };
  return [path = m_path, options = m_options] { return ForeignTable::open(path, options); };
}

void TableWindow::showQueryText() {
  auto* dock = new QDockWidget(tr("Query"), this);
  dock->setObjectName(QStringLiteral("queryDock"));
  auto* text = new QPlainTextEdit(m_queryText);
  text->setObjectName(QStringLiteral("queryText"));
  text->setReadOnly(true);
  text->setLineWrapMode(QPlainTextEdit::NoWrap);
  text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  dock->setWidget(text);
  addDockWidget(Qt::RightDockWidgetArea, dock);
}

TableWindow::TableWindow(const QString& path, std::unique_ptr<ForeignTable> table,
                         const ForeignOpenOptions& options, const QString& queryText)
    : m_path(path), m_options(options), m_queryText(queryText) {
  setAttribute(Qt::WA_DeleteOnClose);
  setObjectName(QStringLiteral("tableWindow"));
  setWindowTitle((isAnswer() ? tr("Answer: %1") : tr("Table: %1")).arg(QFileInfo(path).fileName()));

  m_grid = new QTableView;
  m_grid->setObjectName(QStringLiteral("grid"));
  m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
  m_grid->setWordWrap(false);
  m_grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  m_grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  connect(m_grid->horizontalHeader(), &QHeaderView::sectionResized, this,
          [this](int column, int, int width) {
            if (!m_sizing && m_model) draggedWidths().insert(widthKey(column), width);
          });
  connect(m_grid, &QTableView::doubleClicked, this, &TableWindow::openCellWhole);
  routeGridEndKeys(
      m_grid, [this] { goToRecord(0); }, [this] { goToRecord(m_model->tableRowCount() - 1); });
  // The grid's own bar (hidden) spans the window of rows: scrolled to an end
  // of it by the wheel, the window moves on (after the scroll has settled).
  connect(m_grid->verticalScrollBar(), &QScrollBar::actionTriggered, this,
          [this] { QTimer::singleShot(0, this, &TableWindow::moveWindowAtScrollEnd); });
  m_scrollBar = new TableScrollBar(m_grid, [this](qint64 top) { showTopRow(top); });

  auto* central = new QWidget;
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  setCentralWidget(central);

  m_record = new QLabel;
  m_record->setObjectName(QStringLiteral("recordLabel"));
  m_format = new QLabel;
  m_format->setObjectName(QStringLiteral("formatLabel"));
  statusBar()->addWidget(m_record, 1);
  statusBar()->addPermanentWidget(m_format);
  // A message the bar has to cut is whole in the bar's tooltip.
  connect(statusBar(), &QStatusBar::messageChanged, statusBar(), [bar = statusBar()](const QString& text) {
    bar->setToolTip(text);
  });

  m_editing = new TableEditing(this, m_grid, m_path, &m_options,
                               [this] { return reopenWithCodePage(m_options.codePage); });
  connect(m_editing, &TableEditing::wholeValueAsked, this, &TableWindow::openCellWhole);
  setTable(std::move(table));
  buildMenus();
  m_tools = new TableTools(this);
  addDbaseRecordActions();
  buildCodePageBar();
  auto* gridRow = new QHBoxLayout;
  gridRow->setSpacing(0);
  gridRow->addWidget(m_grid, 1);
  gridRow->addWidget(m_scrollBar);
  layout->addLayout(gridRow, 1);
  // The keys go to the rows first, not to the code page bar above them.
  m_grid->setFocus();
  if (isAnswer()) showQueryText();
  updateCodePageChoice();
  resize(760, 480);
}

const ForeignTable& TableWindow::table() const { return m_model->table(); }

void TableWindow::buildMenus() {
  QMenu* tableMenu = menuBar()->addMenu(tr("&Table"));
  if (!isAnswer()) buildTableFileMenu(tableMenu);
  tableMenu->addSeparator();
  QAction* close = tableMenu->addAction(tr("&Close"));
  close->setShortcut(QKeySequence::Close);
  connect(close, &QAction::triggered, this, &QWidget::close);
  // A query's answer is not the user's table: it is not edited here.
  if (!isAnswer()) menuBar()->addMenu(m_editing->menu());

  QMenu* recordMenu = menuBar()->addMenu(tr("&Record"));
  recordMenu->setObjectName(QStringLiteral("recordMenu"));
  QAction* first = recordMenu->addAction(tr("&First"));
  first->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Home));
  connect(first, &QAction::triggered, this, [this] { goToRecord(0); });
  QAction* last = recordMenu->addAction(tr("&Last"));
  last->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_End));
  connect(last, &QAction::triggered, this, [this] { goToRecord(m_model->tableRowCount() - 1); });
}

// dBASE keeps a deleted record until the table is packed; it shows on
// request. Last in the Record menu, after the moves every table has.
void TableWindow::addDbaseRecordActions() {
  if (table().info().format != QLatin1String("dBASE")) return;
  auto* recordMenu = menuBar()->findChild<QMenu*>(QStringLiteral("recordMenu"));
  recordMenu->addSeparator();
  QAction* deleted = recordMenu->addAction(tr("Show &Deleted Records"));
  deleted->setObjectName(QStringLiteral("showDeletedRecords"));
  deleted->setCheckable(true);
  deleted->setChecked(m_options.withDeleted);
  connect(deleted, &QAction::toggled, this, [this, deleted](bool shown) {
    ForeignOpenOptions options = m_options;
    options.withDeleted = shown;
    if (reopenWith(options)) return;
    const QSignalBlocker unchanged(deleted);
    deleted->setChecked(!shown);
  });
  QAction* pack = recordMenu->addAction(tr("&Pack Table..."));
  pack->setObjectName(QStringLiteral("packTable"));
  connect(pack, &QAction::triggered, this, &TableWindow::packTable);
}

// What acts on the table's own files: not offered for a query's answer.
void TableWindow::buildTableFileMenu(QMenu* tableMenu) {
  QMenu* encoding = tableMenu->addMenu(tr("Te&xt encoding"));
  encoding->setObjectName(QStringLiteral("encodingMenu"));
  m_codePageActions = new QActionGroup(this);
  auto addPage = [&](int number, const QString& name) {
    QAction* action = encoding->addAction(name);
    action->setCheckable(true);
    action->setData(number);
    m_codePageActions->addAction(action);
  };
  addPage(0, tr("As the table says"));
  encoding->addSeparator();
  for (const CodePage& page : codePages()) addPage(page.number, page.name);
  connect(m_codePageActions, &QActionGroup::triggered, this,
          [this](QAction* action) { reopenWithCodePage(action->data().toInt()); });
  encoding->addSeparator();
  QAction* other = encoding->addAction(tr("&Other..."));
  connect(other, &QAction::triggered, this, [this] {
    bool ok = false;
    const QString name = QInputDialog::getText(this, tr("Text encoding"), tr("Code page:"),
                                               QLineEdit::Normal, QString(), &ok);
    if (ok) reopenWithCodePageNamed(name);
  });

  QAction* restructure = tableMenu->addAction(tr("&Restructure..."));
  // The dialog reads the text as this window shows it.
  connect(restructure, &QAction::triggered, this,
          [this] { RestructureDialog::open(m_path, m_options); });
  addTableCheckActions(
      tableMenu, this, m_path, table().info(), [this] { return m_options.password; },
      [this] { reopenWithCodePage(m_options.codePage); });
}

void TableWindow::buildCodePageBar() {
  const ForeignTableInfo& info = table().info();
  // Offered when the header names no code page, or one the text was found
  // not to be in.
  if (info.format != QLatin1String("Paradox") ||
      (info.codePage != 0 && info.textCodePage == info.codePage))
    return;
  auto* bar = new QWidget;
  bar->setObjectName(QStringLiteral("codePageBar"));
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(8, 4, 8, 4);
  // The bar wraps and its choice elides, so the window can still be made
  // narrow enough to stand beside the main window.
  auto* question = new QLabel(
      info.codePage == 0 ? tr("This table does not say which code page its text is in. Show it as:")
                         : tr("This table says its text is in %1, but it reads as %2. Show it as:")
                               .arg(codePageName(info.codePage), codePageName(info.textCodePage)));
  question->setWordWrap(true);
  row->addWidget(question, 1);
  m_codePageChoice = new QComboBox;
  m_codePageChoice->setObjectName(QStringLiteral("codePageChoice"));
  m_codePageChoice->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  m_codePageChoice->setMinimumContentsLength(16);
  m_codePageChoice->addItem(tr("The reader's default"), 0);
  for (const CodePage& page : codePages()) m_codePageChoice->addItem(page.name, page.number);
  row->addWidget(m_codePageChoice);
  // A code page may be typed by a name the user knows as well as chosen.
  m_codePageChoice->setEditable(true);
  m_codePageChoice->setInsertPolicy(QComboBox::NoInsert);
  connect(m_codePageChoice, &QComboBox::activated, this,
          [this](int item) { reopenWithCodePage(m_codePageChoice->itemData(item).toInt()); });
  connect(m_codePageChoice->lineEdit(), &QLineEdit::returnPressed, this, [this] {
    const QString typed = m_codePageChoice->currentText();
    if (m_codePageChoice->findText(typed) < 0) reopenWithCodePageNamed(typed);
  });
  static_cast<QVBoxLayout*>(centralWidget()->layout())->addWidget(bar);
}

void TableWindow::setTable(std::unique_ptr<ForeignTable> table) {
  auto* previous = m_model;
  // Go to and the scroll bar jump anywhere.
  table->prepareFarJumps();
  auto view = std::make_unique<TableView>(std::move(table));
  m_view = view.get();
  m_model = new ForeignTableModel(std::move(view), this);
  // Before the model: afterwards the header would resize every row.
  m_grid->verticalHeader()->setDefaultSectionSize(m_model->hasGraphics()
                                                      ? ForeignTableModel::kThumbnailHeight + 4
                                                      : m_grid->fontMetrics().height() + 8);
  m_grid->setModel(m_editing->attach(m_model));
  m_editing->watchRows();
  m_scrollBar->setModel(m_model);
  connect(m_model, &ForeignTableModel::firstRowUnreadable, this, &TableWindow::offerVerifyFor);
  delete previous;
  sizeColumns();
  sizeRowNumbers();
  // A move is the user asking again for rows a cancelled read left unread.
  connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, m_model,
          &ForeignTableModel::readAgain);
  connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          &TableWindow::updateRecordText);
  // Moved on after the selection has settled, not inside its signal.
  connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current) {
            if (!current.isValid() || !m_model->atWindowEdge(current.row())) return;
            const qint64 row = m_model->tableRow(current.row());
            QTimer::singleShot(0, this, [this, row] { goToRecord(row); });
          });
  if (m_model->rowCount() > 0) m_grid->setCurrentIndex(m_grid->model()->index(0, 0));
  updateRecordText();
  if (m_tools) m_tools->tableReplaced();

  const ForeignTableInfo& info = m_model->table().info();
  QString format = info.format;
  if (!info.version.isEmpty()) format += QLatin1Char(' ') + info.version;
  const int shownPage = m_options.codePage ? m_options.codePage : info.codePage;
  // The status bar shows the short form; its tooltip the whole.
  QString whole = format;
  if (info.format == QLatin1String("Paradox")) {
    format += shownPage ? QStringLiteral(", CP%1").arg(shownPage) : tr(", no code page named");
    whole +=
        shownPage ? tr(", text as %1").arg(codePageName(shownPage)) : tr(", no code page named");
  }
  if (info.encrypted) {
    format += tr(", password-protected");
    whole += tr(", password-protected");
  }
  m_format->setText(format);
  m_format->setToolTip(whole);
  showNotice(statusBar(), info.notice);
}

void TableWindow::offerVerifyFor(qint64 tableRow, const QString& why) {
  if (m_offeredVerify || isAnswer()) return;
  m_offeredVerify = true;
  const ForeignTableInfo& info = table().info();
  if (info.format != QLatin1String("Paradox")) return;
  const QString name = QFileInfo(m_path).fileName();
  if (messages().question(tr("Verify %1").arg(name),
                          tr("%1 does not hold what its header says: record %2 of the %3 it "
                             "counts cannot be read (%4)\n\nVerify %1 now?")
                              .arg(name)
                              .arg(tableRow + 1)
                              .arg(info.rows)
                              .arg(why)) != QLatin1String("Yes"))
    return;
  TableCheckDialog::open(
      m_path, m_options.password, [this] { reopenWithCodePage(m_options.codePage); }, this);
}

QString TableWindow::widthKey(int column) const {
  return m_path + QLatin1Char('\n') + m_model->table().definition().fields[column].name;
}

// As wide as the rows on the first screen need, never wider than a value of
// the field can be (nor than a limit), never narrower than its name.
void TableWindow::sizeColumns() {
  const auto& fields = m_model->table().definition().fields;
  const QFontMetrics valueMetrics = m_grid->fontMetrics();
  const QFontMetrics headerMetrics(m_grid->horizontalHeader()->font());
  const int shownRows = std::min(m_model->rowCount(), kRowsSized);
  m_sizing = true;
  for (int column = 0; column < fields.size(); ++column) {
    if (const auto dragged = draggedWidths().find(widthKey(column));
        dragged != draggedWidths().end()) {
      m_grid->setColumnWidth(column, *dragged);
      continue;
    }
    const int most = valueMetrics.horizontalAdvance(widestText(fields[column])) + 8;
    int forValues = shownRows > 0 ? 0 : most;
    for (int row = 0; row < shownRows && forValues < most; ++row) {
      const QModelIndex index = m_model->index(row, column);
      int width = valueMetrics.horizontalAdvance(index.data(Qt::DisplayRole).toString()) + 8;
      if (index.data(Qt::DecorationRole).isValid()) width = std::max(width, most);
      forValues = std::max(forValues, width);
    }
    const int forName = headerMetrics.horizontalAdvance(fields[column].name) + 16;
    m_grid->setColumnWidth(column, std::max(std::min(forValues, most), forName) + 8);
  }
  m_sizing = false;
}

// Room for the number of the last record, however many digits it has.
void TableWindow::sizeRowNumbers() {
  const QString widest = QString::number(std::max<qint64>(1, m_model->tableRowCount()));
  m_grid->verticalHeader()->setMinimumWidth(
      m_grid->verticalHeader()->fontMetrics().horizontalAdvance(widest) + 12);
}

QString TableWindow::recordText() const {
  const qint64 count = m_model->tableRowCount();
  if (count == 0) return tr("No records");
  const QModelIndex current = m_grid->currentIndex();
  // A row being inserted stands after the table's rows until it is posted.
  if (current.isValid() && current.row() >= m_model->rowCount()) return tr("New record");
  const qint64 row = current.isValid() ? m_model->tableRow(current.row()) + 1 : 0;
  return tr("Record %1 of %2").arg(row).arg(count);
}

void TableWindow::updateRecordText() {
  QString text = recordText();
  const QModelIndex current = m_grid->currentIndex();
  if (current.isValid() && current.row() < m_model->rowCount()) {
    if (const QString error = m_model->rowError(current.row()); !error.isEmpty()) {
      text += QStringLiteral(" — ") + error;
    }
  }
  m_record->setText(text);
}

void TableWindow::updateCodePageChoice() {
  const int page = m_options.codePage;
  if (!m_codePageActions) return;
  for (QAction* action : m_codePageActions->actions()) {
    action->setChecked(action->data().toInt() == page);
  }
  if (m_codePageChoice) {
    const int item = m_codePageChoice->findData(page);
    if (item >= 0) m_codePageChoice->setCurrentIndex(item);
  }
}

void TableWindow::packTable() {
  const QString name = QFileInfo(m_path).fileName();
  const QString title = tr("Pack %1").arg(name);
  if (!m_editing->postRow()) return;
  if (messages().question(title, tr("Packing removes the records of %1 that are marked deleted, "
                                    "for good. The table as it is now is kept in a backup folder "
                                    "beside it. Pack it?")
                                     .arg(name)) != QLatin1String("Yes"))
    return;
  auto backup = packDbaseTable(m_path, m_options);
  if (!backup) {
    messages().stop(title, backup.status().message());
    return;
  }
  reopenWith(m_options);
  messages().information(title, tr("%1 is packed. The table as it was is in \"%2\".")
                                    .arg(name, QFileInfo(*backup).fileName()));
}

bool TableWindow::reopenWithCodePage(int codePage) {
  ForeignOpenOptions options = m_options;
  options.codePage = codePage;
  return reopenWith(options);
}

bool TableWindow::reopenWith(const ForeignOpenOptions& options) {
  auto reopened = ForeignTable::open(m_path, options);
  if (!reopened) {
    messages().stop(tr("Table %1").arg(QFileInfo(m_path).fileName()), reopened.status().message());
    updateCodePageChoice();
    return false;
  }
  const QModelIndex current = m_grid->currentIndex();
  const qint64 currentRow = current.isValid() ? m_model->tableRow(current.row()) : -1;
  m_options = options;
  setTable(std::move(reopened).value());
  if (currentRow >= 0) goToRecord(currentRow);
  updateCodePageChoice();
  return true;
}

bool TableWindow::reopenWithCodePageNamed(const QString& name) {
  const std::optional<int> page = paradox::codePageNamed(name);
  if (!page) {
    messages().stop(tr("Table %1").arg(QFileInfo(m_path).fileName()),
                    tr("There is no code page \"%1\". Give %2.")
                        .arg(name.trimmed(), paradox::acceptedCodePageNames()));
    updateCodePageChoice();
    return false;
  }
  return reopenWithCodePage(*page);
}

void TableWindow::goToRecord(qint64 row) {
  m_model->readAgain();
  // The window of rows moves under no edited row: it is posted first, as on
  // leaving it, and a row the post refuses stays.
  if (!m_model->holds(row) && !m_editing->postRow()) return;
  const int column = std::max(0, m_grid->currentIndex().column());
  const int windowRow = m_model->showRow(row);
  if (windowRow < 0) return;
  const QModelIndex target = m_grid->model()->index(windowRow, column);
  m_grid->setCurrentIndex(target);
  m_grid->scrollTo(target);
}

void TableWindow::moveWindowAtScrollEnd() {
  const QScrollBar* bar = m_grid->verticalScrollBar();
  const bool down = bar->value() == bar->maximum() &&
                    m_model->windowFirst() + m_model->rowCount() < m_model->tableRowCount();
  const bool up = bar->value() == bar->minimum() && m_model->windowFirst() > 0;
  if (down || up) showTopRow(m_model->tableRow(std::max(0, m_grid->rowAt(0))));
}

void TableWindow::showTopRow(qint64 top) {
  const qint64 last = m_model->tableRowCount() - 1;
  if (last < 0) return;
  top = std::clamp<qint64>(top, 0, last);
  const qint64 bottom = std::min(last, top + m_grid->verticalScrollBar()->pageStep());
  if (!m_model->holds(top) || !m_model->holds(bottom)) {
    if (!m_editing->postRow()) {  // as in goToRecord
      m_scrollBar->follow();
      return;
    }
    const QModelIndex current = m_grid->currentIndex();
    const qint64 currentRow = current.isValid() ? m_model->tableRow(current.row()) : -1;
    m_model->centreWindowOn(top);
    // A current record the window leaves gives way to the one at the top.
    qint64 shownCurrent = currentRow - m_model->windowFirst();
    if (shownCurrent < 0 || shownCurrent >= m_model->rowCount())
      shownCurrent = top - m_model->windowFirst();
    m_grid->selectionModel()->setCurrentIndex(
        m_grid->model()->index(int(shownCurrent), std::max(0, current.column())),
        QItemSelectionModel::ClearAndSelect);
  }
  m_grid->scrollTo(m_grid->model()->index(int(top - m_model->windowFirst()), 0),
                   QAbstractItemView::PositionAtTop);
}

void TableWindow::openCellWhole(const QModelIndex& index) {
  if (!index.isValid() || m_editing->editWhole(index)) return;
  if (m_editing->editing() && (index.flags() & Qt::ItemIsEditable)) return;
  showCellWhole(index);
}

void TableWindow::showCellWhole(const QModelIndex& index) {
  const FieldDef& field = m_model->table().definition().fields[index.column()];
  showValueViewer(tr("%1, record %2: %3")
                      .arg(QFileInfo(m_path).fileName())
                      .arg(m_model->tableRow(index.row()) + 1)
                      .arg(field.name),
                  // As edited, in Edit mode: what the viewer saves is what the row will hold.
                  field, index.data(Qt::EditRole), this, m_model->table().info().textCodePage);
}

}  // namespace host
