#include "host/windows/table_editing.h"

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLocale>
#include <QMainWindow>
#include <QMenu>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>

#include "host/messages/messages.h"
#include "host/tables/view/table_view.h"
#include "host/windows/code_page_delegate.h"
#include "host/windows/foreign_table_model.h"
#include "host/windows/memo_editor.h"
#include "host/windows/table_family.h"
#include "host/windows/value_viewer.h"
#include "host/tables/dbase/dbase_post.h"
#include "paradox/paradox_locks.h"
#include "paradox/paradox_post.h"
#include "paradox/validity_check.h"
#include "paradox/value_text.h"

namespace host {

namespace {

// Paradox lock files untouched for this long are taken as left behind.
constexpr int kStaleLockHours = 12;

// The types a grid cell edits in place; memos have an editor of their own,
// blobs and graphics are loaded from files.
bool editsInPlace(FieldType type) {
  switch (type) {
    case FieldType::Alpha:
    case FieldType::Number:
    case FieldType::Money:
    case FieldType::Short:
    case FieldType::Long:
    case FieldType::Bcd:
    case FieldType::Date:
    case FieldType::Time:
    case FieldType::Timestamp:
    case FieldType::Logical:
      return true;
    default:
      return false;
  }
}

// The table's own row number of the grid's row `row`: the grid shows a
// window of the rows, which a sort or a filter may have moved.
qint64 tableRowOf(const ForeignTableModel& rows, int row) {
  const qint64 shown = rows.tableRow(row);
  if (const auto* view = dynamic_cast<const TableView*>(&rows.table()))
    return view->tableRow(shown);
  return shown;
}

bool loadsFromFile(FieldType type) {
  return type == FieldType::Binary || type == FieldType::Graphic || type == FieldType::Ole ||
         type == FieldType::FormattedMemo;
}

// What a blob loaded from a file may weigh; the blob file holds far more,
// but memory stays bounded.
constexpr qint64 kMostLoaded = 256LL * 1024 * 1024;

// A row named by its number and its first few values, enough to tell it
// from its neighbours when the key is only a number.
QString rowName(qint64 row, const QVariantList& values, const QList<FieldDef>& fields) {
  constexpr int kValuesNamed = 3;
  constexpr int kLongestValue = 30;
  QStringList shown;
  for (int i = 0; i < values.size() && i < fields.size() && shown.size() < kValuesNamed; ++i) {
    const QString text = cellText(fields[i], values[i]).simplified();
    if (text.isEmpty() || fields[i].type == FieldType::Memo) continue;
    shown << (text.size() > kLongestValue ? text.left(kLongestValue - 1) + QChar(0x2026) : text);
  }
  return QCoreApplication::translate("TableEditing", "record %1 (%2)")
      .arg(row + 1)
      .arg(shown.join(QStringLiteral(", ")));
}

}  // namespace

const ForeignTableModel& EditedRowModel::rows() const {
  return *static_cast<const ForeignTableModel*>(sourceModel());
}

void EditedRowModel::forgetEdit() {
  // No edit is left while the grid hears of it, so leaving the row posts nothing.
  const int row = m_row;
  const int inserted = m_insertedRow;
  m_row = -1;
  m_values.clear();
  m_typed.clear();
  if (inserted >= 0) {
    beginRemoveRows({}, inserted, inserted);
    m_insertedRow = -1;
    endRemoveRows();
  } else if (row >= 0) {
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
  }
}

int EditedRowModel::insertRow() {
  forgetEdit();
  const int row = sourceRows();
  beginInsertRows({}, row, row);
  m_insertedRow = row;
  m_row = row;
  m_values = QVariantList(columnCount());
  m_typed = QStringList(columnCount());
  endInsertRows();
  return row;
}

int EditedRowModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  return sourceRows() + (m_insertedRow >= 0 ? 1 : 0);
}

QModelIndex EditedRowModel::index(int row, int column, const QModelIndex& parent) const {
  if (row >= 0 && row == m_insertedRow && !parent.isValid() && column >= 0 &&
      column < columnCount())
    return createIndex(row, column);
  return QIdentityProxyModel::index(row, column, parent);
}

QModelIndex EditedRowModel::mapToSource(const QModelIndex& proxyIndex) const {
  if (proxyIndex.isValid() && proxyIndex.row() == m_insertedRow) return {};
  return QIdentityProxyModel::mapToSource(proxyIndex);
}

QModelIndex EditedRowModel::buddy(const QModelIndex& index) const {
  if (index.isValid() && index.row() == m_insertedRow) return index;
  return QIdentityProxyModel::buddy(index);
}

Qt::ItemFlags EditedRowModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags flags = index.row() == m_insertedRow ? Qt::ItemIsEnabled | Qt::ItemIsSelectable
                                                     : QIdentityProxyModel::flags(index);
  if (m_editable && index.isValid() &&
      editsInPlace(rows().table().definition().fields[index.column()].type))
    flags |= Qt::ItemIsEditable;
  return flags;
}

QVariant EditedRowModel::data(const QModelIndex& index, int role) const {
  if (index.isValid() && index.row() == m_insertedRow && role != Qt::DisplayRole &&
      role != Qt::EditRole)
    return {};
  if (index.isValid() && role == Qt::EditRole)
    return index.row() == m_row ? m_values.value(index.column())
                                : QIdentityProxyModel::data(index, ForeignTableModel::kValueRole);
  if (index.isValid() && index.row() == m_row && role == Qt::DisplayRole)
    return cellText(rows().table().definition().fields[index.column()],
                    m_values.value(index.column()));
  return QIdentityProxyModel::data(index, role);
}

bool EditedRowModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role == CodePageDelegate::kTypedTextRole) {
    if (!index.isValid() || index.row() != m_row || index.column() >= m_typed.size()) return false;
    m_typed[index.column()] = value.toString();
    return true;
  }
  if (!m_editable || role != Qt::EditRole || !index.isValid()) return false;
  if (m_insertedRow >= 0 && index.row() != m_insertedRow) return false;
  if (m_row != index.row()) {
    m_row = index.row();
    m_values.clear();
    for (int c = 0; c < columnCount(); ++c)
      m_values << QIdentityProxyModel::data(this->index(m_row, c), ForeignTableModel::kValueRole);
    m_typed = QStringList(columnCount());
  }
  m_values[index.column()] = value;
  if (index.column() < m_typed.size()) m_typed[index.column()].clear();
  emit dataChanged(index, index);
  return true;
}

TableEditing::TableEditing(QMainWindow* window, QTableView* grid, QString path,
                           const ForeignOpenOptions* options, std::function<bool()> reopen)
    : QObject(window),
      m_window(window),
      m_grid(grid),
      m_path(std::move(path)),
      m_options(options),
      m_reopen(std::move(reopen)),
      m_lookups(QFileInfo(m_path).absolutePath()),
      m_checks(m_path) {
  m_mode = new QLabel;
  m_mode->setObjectName(QStringLiteral("modeLabel"));
  window->statusBar()->addPermanentWidget(m_mode);
  m_menu = new QMenu(tr("&Edit"), window);
  QMenu* menu = m_menu;
  auto add = [&](const QString& text, const QKeySequence& keys, auto slot) {
    QAction* action = menu->addAction(text);
    action->setShortcut(keys);
    action->setShortcutContext(Qt::WindowShortcut);
    connect(action, &QAction::triggered, this, slot);
    return action;
  };
  add(tr("&Edit mode"), QKeySequence(Qt::Key_F9), [this] { setEditing(!m_editing); });
  add(tr("&Post record"), QKeySequence(Qt::CTRL | Qt::Key_S), [this] { postRow(); });
  add(tr("Ca&ncel changes to the record"), QKeySequence(Qt::Key_Escape), [this] { cancelRow(); });
  add(tr("&Insert record"), QKeySequence(Qt::Key_Insert), [this] { insertRow(); });
  add(tr("&Delete record..."), QKeySequence(Qt::CTRL | Qt::Key_Delete), [this] { deleteRow(); });
  add(tr("&Undo last post"), QKeySequence(Qt::CTRL | Qt::Key_Z), [this] { undo(); });
  menu->addSeparator();
  add(tr("Show &whole value..."), QKeySequence(Qt::CTRL | Qt::Key_Return), [this] {
    if (!editWhole(m_grid->currentIndex())) emit wholeValueAsked(m_grid->currentIndex());
  });
  add(tr("&Load value from file..."), QKeySequence(), [this] { loadCurrentCell(); });
  add(tr("&Save value to file..."), QKeySequence(), [this] { saveCurrentCell(); });
  auto* delegate = new CodePageDelegate(
      this, [this] { return m_rows ? m_rows->table().info().textCodePage : 0; },
      [this](int column) {
        return m_rows ? m_rows->table().definition().fields.value(column) : FieldDef{};
      },
      [this](int column, const QString& text) {
        return m_checks.typedAsPictured(*m_options, column, text);
      });
  connect(delegate, &CodePageDelegate::refused, this, &TableEditing::refuseCharacter);
  connect(delegate, &CodePageDelegate::refusedEntry, this,
          [this](const QString& why) { m_window->statusBar()->showMessage(why); });
  grid->setItemDelegate(delegate);
  showMode();
}

void TableEditing::refuseCharacter(QChar character, int codePage) {
  m_window->statusBar()->showMessage(
      tr("\"%1\" (U+%2) is not in code page %3, the table's: it cannot be typed here.")
          .arg(QString(character))
          .arg(character.unicode(), 4, 16, QLatin1Char('0'))
          .arg(codePage));
}

QAbstractItemModel* TableEditing::attach(ForeignTableModel* rows) {
  m_rows = rows;
  if (!m_edited) m_edited = new EditedRowModel(this);
  m_edited->forgetEdit();
  m_edited->setSourceModel(rows);
  m_edited->setEditable(m_editing);
  return m_edited;
}

void TableEditing::watchRows() {
  connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          &TableEditing::rowLeft, Qt::UniqueConnection);
}

bool TableEditing::othersLetGo() {
  const ParadoxLocks locks = paradoxLocks(m_path);
  if (!locks.present()) return true;
  QStringList names;
  for (const QString& file : locks.files) names << QFileInfo(file).fileName();
  const QString who =
      locks.holders.isEmpty()
          ? tr("The files do not say who.")
          : tr("They name: %1.").arg(locks.holders.mid(0, 8).join(QStringLiteral(", ")));
  const QString title = tr("View mode only");
  const QString held = tr("%1 may be in use by a Paradox application: its folder holds %2, last "
                          "written %3. %4")
                           .arg(QFileInfo(m_path).fileName(), names.join(QStringLiteral(", ")),
                                QLocale().toString(locks.newest, QLocale::ShortFormat), who);
  if (!locks.staleAfter(kStaleLockHours)) {
    messages().information(title, held + tr(" The table stays in View mode."));
    return false;
  }
  if (messages().question(title, held + tr(" These look left behind by a program that ended. "
                                           "Remove them and edit the table?")) !=
      QLatin1String("Yes"))
    return false;
  for (const QString& file : locks.files) {
    if (!QFile::remove(file)) {
      messages().stop(title, tr("%1 cannot be removed.").arg(QFileInfo(file).fileName()));
      return false;
    }
  }
  return true;
}

bool TableEditing::isDbase() const {
  return m_rows && m_rows->table().info().format == QLatin1String("dBASE");
}

QString TableEditing::whyReadOnly() const {
  if (isDbase()) {
    if (m_options->withDeleted) return tr("Hide the deleted records to edit it.");
    if (const QString why = dbase::whyNotEditable(m_path, *m_options); !why.isEmpty())
      return why + QLatin1Char('.');
  } else if (m_rows && m_rows->table().info().format != QLatin1String("Paradox")) {
    return tr("Only Paradox and dBASE tables can be edited here.");
  }
  for (const QString& file : tableFamily(m_path)) {
    // A file marked read-only is, even to a user (root) who could write it.
    const QFileInfo info(file);
    if (!info.isWritable() || !(info.permissions() & QFileDevice::WriteOwner))
      return tr("%1 is read-only.").arg(info.fileName());
  }
  if (!QFileInfo(QFileInfo(m_path).absolutePath()).isWritable())
    return tr("Its folder cannot be written to.");
  return {};
}

bool TableEditing::setEditing(bool on) {
  if (on == m_editing) return true;
  if (on && !othersLetGo()) return false;
  if (on) {
    if (const QString why = whyReadOnly(); !why.isEmpty()) {
      messages().information(
          tr("View mode only"),
          tr("%1 opens in View mode only: %2").arg(QFileInfo(m_path).fileName(), why));
      return false;
    }
  } else if (!postRow()) {
    return false;
  }
  m_editing = on;
  if (m_edited) m_edited->setEditable(on);
  showMode();
  return true;
}

void TableEditing::showMode() {
  m_mode->setText(m_editing ? tr("Edit") : tr("View"));
  // Read as what it shows; what it is comes with it.
  m_mode->setAccessibleName(m_mode->text());
  m_mode->setAccessibleDescription(tr("Mode"));
  // A screen reader tells the mode with the rows, where the keys go.
  m_grid->setAccessibleDescription(
      m_editing ? tr("Edit mode: typing changes the current cell; F9 for View mode")
                : tr("View mode: F9 for Edit mode"));
  // Typing or F2 opens a cell; moving the cursor does not, so Escape and
  // the window's keys reach the window.
  m_grid->setEditTriggers(m_editing ? QAbstractItemView::DoubleClicked |
                                          QAbstractItemView::EditKeyPressed |
                                          QAbstractItemView::AnyKeyPressed
                                    : QAbstractItemView::NoEditTriggers);
}

bool TableEditing::post(const paradox::RowChange& change, const QString& title) {
  m_posting = true;
  const Status posted = isDbase() ? dbase::postChange(m_path, *m_options, change)
                                  : paradox::postChange(m_path, *m_options, change);
  if (!posted) {
    m_posting = false;
    messages().stop(title, posted.message());
    return false;
  }
  const int row = std::max(0, m_grid->currentIndex().row());
  const int column = std::max(0, m_grid->currentIndex().column());
  m_reopen();
  m_posting = false;
  if (m_grid->model()->rowCount() > 0) {
    m_grid->setCurrentIndex(
        m_grid->model()->index(std::min(row, m_grid->model()->rowCount() - 1), column));
  }
  return true;
}

// Insert and Ctrl+Delete in View mode: said, not silently ignored.
void TableEditing::sayViewMode() {
  const QString why = whyReadOnly();
  m_window->statusBar()->showMessage(
      why.isEmpty() ? tr("Press F9 to edit") : tr("View mode only: %1").arg(why));
}

bool TableEditing::insertRow() {
  if (!m_editing) {
    sayViewMode();
    return false;
  }
  if (!m_edited || !postRow()) return false;
  const int row = m_edited->insertRow();
  m_grid->setCurrentIndex(m_grid->model()->index(row, 0));
  m_grid->scrollTo(m_grid->currentIndex());
  return true;
}

void TableEditing::commitOpenCell() {
  // The grid answers a cell's open editor as its index widget.
  QWidget* editor = m_grid->indexWidget(m_grid->currentIndex());
  if (!editor) return;
  QAbstractItemDelegate* delegate = m_grid->itemDelegateForIndex(m_grid->currentIndex());
  emit delegate->commitData(editor);
  emit delegate->closeEditor(editor);
}

bool TableEditing::postRow() {
  commitOpenCell();
  if (!m_edited || m_edited->editedRow() < 0) return true;
  const int row = m_edited->editedRow();
  QVariantList before;
  if (!m_edited->inserting()) {
    for (int c = 0; c < m_rows->columnCount(); ++c)
      before << m_rows->data(m_rows->index(row, c), ForeignTableModel::kValueRole);
  }
  // What the table's .VAL declares is checked before anything is written;
  // a refused row stays as edited.
  const auto checked = m_checks.check(*m_options, m_edited->editedValues(), before, m_lookups,
                                      m_edited->typedTexts());
  if (!checked) {
    messages().stop(tr("Post record"), checked.status().message());
    return false;
  }
  const QVariantList& values = *checked;
  if (m_edited->inserting()) {
    paradox::RowChange change;
    change.kind = paradox::RowChange::Kind::Insert;
    change.values = values;
    if (!post(change, tr("Post record"))) return false;
    m_undo = paradox::RowChange{paradox::RowChange::Kind::Delete, -1, {}, values};
    m_undoFinds = values;
    return true;
  }
  paradox::RowChange change;
  change.kind = paradox::RowChange::Kind::Update;
  change.row = tableRowOf(*m_rows, row);
  change.values = values;
  change.expected = before;
  if (!post(change, tr("Post record"))) return false;
  m_undo = paradox::RowChange{paradox::RowChange::Kind::Update, -1, before, values};
  m_undoFinds = values;
  return true;
}

void TableEditing::cancelRow() {
  if (m_edited) m_edited->forgetEdit();
}

bool TableEditing::deleteRow() {
  if (!m_editing) {
    sayViewMode();
    return false;
  }
  if (!m_rows || !m_grid->currentIndex().isValid()) return false;
  const int row = m_grid->currentIndex().row();
  QVariantList values;
  for (int c = 0; c < m_rows->columnCount(); ++c)
    values << m_rows->data(m_rows->index(row, c), ForeignTableModel::kValueRole);
  if (messages().question(
          tr("Delete record"),
          tr("Delete %1?")
              .arg(rowName(m_rows->tableRow(row), values, m_rows->table().definition().fields))) !=
      QLatin1String("Yes"))
    return false;
  cancelRow();
  paradox::RowChange change;
  change.kind = paradox::RowChange::Kind::Delete;
  change.row = tableRowOf(*m_rows, row);
  change.expected = values;
  if (!post(change, tr("Delete record"))) return false;
  m_undo = paradox::RowChange{paradox::RowChange::Kind::Insert, -1, values, {}};
  m_undoFinds.clear();
  return true;
}

bool TableEditing::undo() {
  if (!m_undo || !m_rows) return false;
  cancelRow();
  paradox::RowChange change = *m_undo;
  if (change.kind != paradox::RowChange::Kind::Insert) {
    // The row may have moved with its key: it is the one with the posted
    // values. A new row's blank AutoInc was numbered by the post, after the
    // numbers before it, so the search runs from the end.
    const auto& fields = m_rows->table().definition().fields;
    for (int r = m_rows->rowCount() - 1; r >= 0 && change.row < 0; --r) {
      bool same = true;
      for (int c = 0; c < m_rows->columnCount() && same; ++c) {
        const QVariant& posted = m_undoFinds.value(c);
        same = (fields[c].type == FieldType::AutoInc && posted.isNull()) ||
               m_rows->data(m_rows->index(r, c), ForeignTableModel::kValueRole) == posted;
      }
      if (!same) continue;
      change.row = tableRowOf(*m_rows, r);
      if (change.kind == paradox::RowChange::Kind::Delete) {
        change.expected.clear();
        for (int c = 0; c < m_rows->columnCount(); ++c)
          change.expected << m_rows->data(m_rows->index(r, c), ForeignTableModel::kValueRole);
      }
    }
    if (change.row < 0) {
      messages().stop(tr("Undo"), tr("The record posted last is not in the table any more."));
      return false;
    }
  }
  if (!post(change, tr("Undo"))) return false;
  m_undo.reset();
  return true;
}

QString TableEditing::cellTitle(const QModelIndex& index) const {
  return tr("%1, record %2: %3")
      .arg(QFileInfo(m_path).fileName())
      .arg(m_rows->tableRow(index.row()) + 1)
      .arg(m_rows->table().definition().fields[index.column()].name);
}

bool TableEditing::editWhole(const QModelIndex& index) {
  if (!m_editing || !m_rows || !index.isValid() ||
      m_rows->table().definition().fields[index.column()].type != FieldType::Memo)
    return false;
  const QPersistentModelIndex cell(index);
  openMemoEditor(m_window, cellTitle(index), index.data(Qt::EditRole).toString(),
                 m_rows->table().info().textCodePage, [this, cell](const QString& text) {
                   if (!cell.isValid() || !m_edited->setData(cell, text, Qt::EditRole))
                     messages().stop(tr("Edit memo"),
                                     tr("The memo cannot be changed while another record is "
                                        "being inserted."));
                 });
  return true;
}

Status TableEditing::loadCell(const QModelIndex& index, const QString& path) {
  if (!m_editing || !m_rows || !index.isValid())
    return Status::error(Status::Code::Refused, tr("Values are loaded in Edit mode only."));
  const FieldDef& field = m_rows->table().definition().fields[index.column()];
  if (!loadsFromFile(field.type))
    return Status::error(Status::Code::Refused,
                         tr("%1 is not a blob or graphic field.").arg(field.name));
  Result<QByteArray> bytes = loadValue(path, kMostLoaded);
  if (!bytes) return bytes.status();
  if (field.type == FieldType::Graphic && QImage::fromData(*bytes).isNull())
    return Status::error(Status::Code::Invalid, tr("\"%1\" is not a picture, so %2 cannot hold it.")
                                                    .arg(QFileInfo(path).fileName(), field.name));
  if (!m_edited->setData(index, *bytes, Qt::EditRole))
    return Status::error(Status::Code::Refused,
                         tr("The value cannot be changed while another record is being "
                            "inserted."));
  return Status::ok();
}

Status TableEditing::saveCell(const QModelIndex& index, const QString& path) {
  if (!m_rows || !index.isValid())
    return Status::error(Status::Code::Refused, tr("There is no value to save."));
  const FieldDef& field = m_rows->table().definition().fields[index.column()];
  const QVariant value = index.data(Qt::EditRole);
  if (!value.isValid() || value.isNull())
    return Status::error(Status::Code::Refused, tr("%1 is empty here.").arg(field.name));
  return saveValue(shownValue(field, value, m_rows->table().info().textCodePage).bytes, path);
}

void TableEditing::loadCurrentCell() {
  const QModelIndex index = m_grid->currentIndex();
  if (!index.isValid()) return;
  const QString path = QFileDialog::getOpenFileName(m_window, tr("Load the value"));
  if (path.isEmpty()) return;
  if (const Status loaded = loadCell(index, path); !loaded)
    messages().stop(tr("Load value"), loaded.message());
}

void TableEditing::saveCurrentCell() {
  const QModelIndex index = m_grid->currentIndex();
  if (!index.isValid()) return;
  const QString path = QFileDialog::getSaveFileName(m_window, tr("Save the value"));
  if (path.isEmpty()) return;
  if (const Status saved = saveCell(index, path); !saved)
    messages().stop(tr("Save value"), saved.message());
  else
    messages().status(tr("Saved %1 to %2.").arg(cellTitle(index), path));
}

void TableEditing::rowLeft(const QModelIndex& current, const QModelIndex& previous) {
  if (m_posting || !m_edited || m_edited->editedRow() < 0) return;
  if (!previous.isValid() || previous.row() != m_edited->editedRow()) return;
  if (current.isValid() && current.row() == previous.row()) return;
  if (!postRow()) {
    // The row stays the one being edited, as it was refused.
    QTimer::singleShot(0, this, [this, previous] {
      if (m_edited->editedRow() >= 0)
        m_grid->setCurrentIndex(m_grid->model()->index(m_edited->editedRow(), previous.column()));
    });
  }
}

}  // namespace host
