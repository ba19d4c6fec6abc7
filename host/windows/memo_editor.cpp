#include "host/windows/memo_editor.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "host/messages/messages.h"
#include "paradox/code_page.h"

namespace host {

namespace {

QString tr(const char* text) { return QCoreApplication::translate("MemoEditor", text); }

// Tab and Enter belong to the memo's text; Ctrl+Enter, which opened the
// editor, presses `button`. The text edit would take it as a new line.
class CtrlEnterPresses : public QObject {
 public:
  explicit CtrlEnterPresses(QPushButton* button) : QObject(button), m_button(button) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) {
      const auto* key = static_cast<QKeyEvent*>(event);
      if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
          key->modifiers().testFlag(Qt::ControlModifier)) {
        if (event->type() == QEvent::KeyPress) m_button->click();
        event->accept();
        return true;
      }
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  QPushButton* m_button;
};

}  // namespace

QDialog* openMemoEditor(QWidget* parent, const QString& title, const QString& text, int codePage,
                        std::function<void(const QString&)> done) {
  auto* dialog = new QDialog(parent);
  dialog->setObjectName(QStringLiteral("memoEditor"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowTitle(title);
  auto* layout = new QVBoxLayout(dialog);
  auto* edit = new QPlainTextEdit(text);
  edit->setObjectName(QStringLiteral("memoText"));
  layout->addWidget(edit, 1);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  layout->addWidget(buttons);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
  ok->setToolTip(tr("Ctrl+Enter"));
  edit->installEventFilter(new CtrlEnterPresses(ok));
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog,
                   [dialog, edit, title, codePage, done = std::move(done)] {
                     const QString typed = edit->toPlainText();
                     QChar missing;
                     const auto& page = paradox::sharedCodePage(codePage);
                     if (codePage > 0 && page.ok() && !page.encodeExactly(typed, &missing)) {
                       messages().stop(
                           title, tr("\"%1\" (U+%2) is not in code page %3, the table's: the memo "
                                     "cannot hold it.")
                                      .arg(QString(missing))
                                      .arg(missing.unicode(), 4, 16, QLatin1Char('0'))
                                      .arg(codePage));
                       return;
                     }
                     done(typed);
                     dialog->accept();
                   });
  dialog->resize(560, 400);
  dialog->setWindowModality(Qt::WindowModal);
  dialog->show();
  return dialog;
}

}  // namespace host
