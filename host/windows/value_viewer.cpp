#include "host/windows/value_viewer.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

#include "host/messages/messages.h"
#include "paradox/code_page.h"
#include "paradox/formatted_memo.h"
#include "paradox/plural.h"

namespace host {

namespace {

QString tr(const char* text) { return QCoreApplication::translate("ValueViewer", text); }

constexpr qsizetype kMostHexShown = 64 * 1024;

QString hexDump(const QByteArray& bytes) {
  QString text;
  const qsizetype shown = qMin(bytes.size(), kMostHexShown);
  for (qsizetype at = 0; at < shown; at += 16) {
    const QByteArray line = bytes.mid(at, qMin<qsizetype>(16, shown - at));
    QString printable;
    for (char c : line) printable += c >= 0x20 && c < 0x7F ? QLatin1Char(c) : QLatin1Char('.');
    text += QStringLiteral("%1  %2  %3\n")
                .arg(at, 8, 16, QLatin1Char('0'))
                .arg(QString::fromLatin1(line.toHex(' ')).toUpper(), -47)
                .arg(printable);
  }
  return text;
}

QString decoded(const QByteArray& bytes, int codePage) {
  return paradox::sharedCodePage(codePage > 0 ? codePage : 1252).decode(bytes);
}

QWidget* viewOf(const ShownValue& shown) {
  if (shown.kind == ShownValue::Kind::Picture) {
    auto* label = new QLabel;
    label->setPixmap(QPixmap::fromImage(shown.picture));
    auto* scroll = new QScrollArea;
    scroll->setWidget(label);
    return scroll;
  }
  auto* text = new QPlainTextEdit(shown.text);
  text->setObjectName(QStringLiteral("valueText"));
  text->setReadOnly(true);
  if (shown.kind == ShownValue::Kind::Hex) {
    text->setLineWrapMode(QPlainTextEdit::NoWrap);
    text->setFont(QFont(QStringLiteral("monospace")));
  }
  return text;
}

}  // namespace

ShownValue shownValue(const FieldDef& field, const QVariant& value, int codePage) {
  ShownValue shown;
  if (field.type == FieldType::Memo || field.type == FieldType::Alpha) {
    shown.kind = ShownValue::Kind::Text;
    shown.text = value.toString();
    shown.bytes = value.toString().toUtf8();
    return shown;
  }
  shown.bytes = value.toByteArray();
  shown.note = paradox::counted(shown.bytes.size(), tr("byte"), tr("bytes"));
  if (field.type == FieldType::FormattedMemo) {
    if (const auto text = paradox::formattedMemoText(shown.bytes)) {
      shown.kind = ShownValue::Kind::Text;
      shown.text = decoded(*text, codePage);
      shown.note = tr("Formatted memo: its text is shown, its formatting is not.");
      return shown;
    }
  }
  if (const QImage image = QImage::fromData(shown.bytes); !image.isNull()) {
    shown.kind = ShownValue::Kind::Picture;
    shown.picture = image;
    shown.note =
        tr("Picture of %1 × %2 pixels, %3").arg(image.width()).arg(image.height()).arg(shown.note);
    return shown;
  }
  shown.kind = ShownValue::Kind::Hex;
  shown.text = hexDump(shown.bytes);
  if (shown.bytes.size() > kMostHexShown)
    shown.note += tr("; the first %1 are shown").arg(kMostHexShown);
  return shown;
}

QString formattedMemoLine(const QVariant& value, int codePage) {
  const auto text = paradox::formattedMemoText(value.toByteArray());
  if (!text) return {};
  QString line = decoded(*text, codePage);
  line.replace(QLatin1String("\r\n"), QLatin1String(" "));
  line.replace(QLatin1Char('\n'), QLatin1Char(' '));
  return line;
}

Status saveValue(const QByteArray& bytes, const QString& path) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
    return Status::error(
        Status::Code::IoError,
        tr("The value cannot be saved to \"%1\": %2.").arg(path, file.errorString()));
  }
  return Status::ok();
}

Result<QByteArray> loadValue(const QString& path, qint64 most) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return Status::error(Status::Code::IoError,
                         tr("\"%1\" cannot be read: %2.").arg(path, file.errorString()));
  if (file.size() > most)
    return Status::error(Status::Code::Invalid,
                         tr("\"%1\" holds %2 bytes, more than the %3 a value here may hold.")
                             .arg(path)
                             .arg(file.size())
                             .arg(most));
  QByteArray bytes = file.readAll();
  if (bytes.size() != file.size())
    return Status::error(Status::Code::IoError,
                         tr("\"%1\" cannot be read whole: %2.").arg(path, file.errorString()));
  return bytes;
}

QWidget* showValueViewer(const QString& title, const FieldDef& field, const QVariant& value,
                         QWidget* beside, int codePage) {
  if (!value.isValid() || value.isNull()) return nullptr;
  const ShownValue shown = shownValue(field, value, codePage);
  auto* window = new QWidget;
  window->setObjectName(QStringLiteral("valueViewer"));
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->setWindowTitle(title);
  auto* layout = new QVBoxLayout(window);
  layout->addWidget(viewOf(shown), 1);
  auto* row = new QHBoxLayout;
  auto* note = new QLabel(shown.note);
  note->setObjectName(QStringLiteral("valueNote"));
  row->addWidget(note, 1);
  auto* save = new QPushButton(tr("&Save to file..."));
  save->setObjectName(QStringLiteral("saveValue"));
  row->addWidget(save);
  // Closed from the keyboard and by a button of its own, so no window
  // manager is needed to close it.
  auto* close = new QPushButton(tr("Close"));
  close->setObjectName(QStringLiteral("closeValue"));
  row->addWidget(close);
  layout->addLayout(row);
  QObject::connect(close, &QPushButton::clicked, window, &QWidget::close);
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), window);
  QObject::connect(escape, &QShortcut::activated, window, &QWidget::close);
  QObject::connect(save, &QPushButton::clicked, window, [window, title, bytes = shown.bytes] {
    const QString path = QFileDialog::getSaveFileName(window, tr("Save the value"));
    if (path.isEmpty()) return;
    if (Status saved = saveValue(bytes, path); !saved) {
      messages().stop(title, saved.message());
    } else {
      messages().status(
          tr("Saved %1 to %2.").arg(paradox::counted(bytes.size(), tr("byte"), tr("bytes")), path));
    }
  });
  const QSize picture = shown.picture.size();
  window->resize(shown.kind == ShownValue::Kind::Picture
                     ? QSize(qMin(picture.width() + 40, 1000), qMin(picture.height() + 80, 800))
                     : QSize(640, 440));
  if (beside) window->move(beside->pos() + QPoint(40, 40));
  window->show();
  // Without a window manager nothing else gives it the keyboard, nor gives
  // it back to the window it stood beside when it closes.
  window->activateWindow();
  if (beside) {
    QObject::connect(window, &QObject::destroyed, beside, [back = QPointer<QWidget>(beside)] {
      if (back && back->isVisible()) back->window()->activateWindow();
    });
  }
  return window;
}

}  // namespace host
