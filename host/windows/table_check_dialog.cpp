#include "host/windows/table_check_dialog.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include "host/messages/messages.h"
#include "host/windows/table_repair.h"
#include "host/windows/window_service.h"
#include "paradox/paradox_verify.h"
#include "paradox/plural.h"

namespace host {

namespace {

constexpr int kLinesInQuestion = 12;

// A wait cursor while a whole table is read, which on a large one takes a
// while.
struct WaitCursor {
  WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace

TableCheckDialog* TableCheckDialog::open(const QString& path, const QString& password,
                                         std::function<void()> swapped, QWidget* parent) {
  auto* dialog = new TableCheckDialog(path, std::move(swapped), parent);
  dialog->verify(password);
  dialog->QDialog::show();
  return dialog;
}

TableCheckDialog::TableCheckDialog(const QString& path, std::function<void()> swapped,
                                   QWidget* parent)
    : QDialog(parent), m_path(path), m_swapped(std::move(swapped)) {
  setAttribute(Qt::WA_DeleteOnClose);
  setModal(false);
  setObjectName(QStringLiteral("tableCheckDialog"));
  setWindowTitle(tr("Verify %1").arg(QFileInfo(path).fileName()));
  auto* layout = new QVBoxLayout(this);
  m_summary = new QLabel;
  m_summary->setObjectName(QStringLiteral("summary"));
  m_summary->setWordWrap(true);
  m_summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(m_summary);
  m_list = new QListWidget;
  m_list->setObjectName(QStringLiteral("findings"));
  layout->addWidget(m_list, 1);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
  m_repair = buttons->addButton(tr("&Repair..."), QDialogButtonBox::ActionRole);
  m_repair->setObjectName(QStringLiteral("repairButton"));
  connect(m_repair, &QPushButton::clicked, this, [this] { repair(); });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  resize(640, 400);
}

TableCheckDialog::~TableCheckDialog() = default;

void TableCheckDialog::show(const QString& summary, const QStringList& lines) {
  m_summary->setText(summary);
  m_list->clear();
  m_list->addItems(lines);
}

void TableCheckDialog::verify(const QString& password) {
  m_password = password;
  paradox::VerifyOptions options;
  options.password = password;
  const paradox::VerifyReport report = [&] {
    const WaitCursor waiting;
    return paradox::verifyTable(m_path, options);
  }();
  QStringList lines;
  for (const paradox::Finding& finding : report.findings.kept()) lines << finding.text();
  const qint64 more = report.findings.count() - report.findings.kept().size();
  if (more > 0)
    lines << tr("%1 more %2 not shown.")
                 .arg(paradox::counted(more, tr("finding"), tr("findings")),
                      paradox::byCount(more, tr("is"), tr("are")));
  show(report.summary(), lines);
  m_repair->setEnabled(report.readable && !report.sound());
}

QString TableCheckDialog::summaryText() const { return m_summary->text(); }

QStringList TableCheckDialog::lines() const {
  QStringList lines;
  for (int i = 0; i < m_list->count(); ++i) lines << m_list->item(i)->text();
  return lines;
}

bool TableCheckDialog::canRepair() const { return m_repair->isEnabled(); }

bool TableCheckDialog::repair() {
  const QString name = QFileInfo(m_path).fileName();
  const QString title = tr("Repair %1").arg(name);
  auto pending = [&] {
    const WaitCursor waiting;
    return prepareRepair(m_path, m_password);
  }();
  if (!pending) {
    messages().stop(title, pending.status().message());
    return false;
  }
  m_pending = std::move(pending).value();
  const paradox::RepairReport& report = m_pending->report;
  QStringList lines = report.lines;
  for (const QString& note : report.notKept) lines << tr("Not kept: %1").arg(note);
  show(report.summary(), lines);
  m_repair->setEnabled(false);

  QStringList shown = lines.mid(0, kLinesInQuestion);
  if (lines.size() > kLinesInQuestion) shown << tr("... (the whole report is in the list)");
  const QString question =
      report.summary() + QStringLiteral("\n\n") + shown.join(QLatin1Char('\n')) +
      tr("\n\nPut the repaired table in place of %1? The damaged table is kept in a backup "
         "folder.")
          .arg(name);
  if (messages().question(title, question) != QLatin1String("Yes")) {
    // The report lives in the repair dropped here: its summary is taken first.
    const QString summary = report.summary();
    m_pending.reset();
    m_summary->setText(summary + tr(" The repaired table was not kept."));
    return false;
  }
  auto backup = swapInRepair(m_path, *m_pending);
  m_pending.reset();
  if (!backup) {
    messages().stop(title, backup.status().message());
    return false;
  }
  messages().information(
      title, tr("%1 is repaired. The damaged table is kept in \"%2\".").arg(name, *backup));
  if (m_swapped) m_swapped();
  return true;
}

void offerTableCheck(const QString& path) {
  if (!QFileInfo(path).isFile()) return;
  const paradox::VerifyReport report = paradox::verifyTable(path);
  if (!report.readable || report.sound()) return;
  const QString name = QFileInfo(path).fileName();
  const QString question = TableCheckDialog::tr(
                               "%1 cannot be opened, but the verifier can read its structure: a "
                               "repair may recover its records.\n\nVerify %1 now?")
                               .arg(name);
  if (messages().question(TableCheckDialog::tr("Verify %1").arg(name), question) !=
      QLatin1String("Yes"))
    return;
  TableCheckDialog::open(path, QString(), [path] { windows().openTable(path); });
}

void addTableCheckActions(QMenu* menu, QWidget* window, const QString& path,
                          const ForeignTableInfo& info, const std::function<QString()>& password,
                          const std::function<void()>& swapped) {
  if (info.format != QLatin1String("Paradox")) return;
  QAction* verify = menu->addAction(TableCheckDialog::tr("&Verify..."));
  verify->setObjectName(QStringLiteral("verifyAction"));
  QObject::connect(verify, &QAction::triggered, window,
                   [=] { TableCheckDialog::open(path, password(), swapped, window); });
  QAction* repair = menu->addAction(TableCheckDialog::tr("Rep&air..."));
  repair->setObjectName(QStringLiteral("repairAction"));
  QObject::connect(repair, &QAction::triggered, window, [=] {
    auto* dialog = TableCheckDialog::open(path, password(), swapped, window);
    if (dialog->canRepair()) {
      dialog->repair();
    } else {
      messages().information(dialog->windowTitle(), dialog->summaryText());
    }
  });
}

}  // namespace host
