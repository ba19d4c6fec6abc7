#include "host/windows/object_window.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QFormLayout>
#include <QFrame>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "host/forms/window_placement.h"
#include "host/messages/messages.h"
#include "host/windows/object_file_info.h"
#include "paradox/plural.h"

namespace host {

namespace {

QLabel* wrappingLabel(const QString& text, const QString& name = {}) {
  auto* label = new QLabel(text);
  label->setWordWrap(true);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  if (!name.isEmpty()) label->setObjectName(name);
  return label;
}

}  // namespace

QString kindName(ObjectWindow::Kind kind) {
  return kind == ObjectWindow::Kind::Form ? ObjectWindow::tr("Form") : ObjectWindow::tr("Report");
}

QString modeName(ObjectWindow::Mode mode) {
  switch (mode) {
    case ObjectWindow::Mode::Run:
      return ObjectWindow::tr("run");
    case ObjectWindow::Mode::View:
      return ObjectWindow::tr("view");
    case ObjectWindow::Mode::Design:
      return ObjectWindow::tr("design");
  }
  return {};
}

ObjectWindow* ObjectWindow::open(Kind kind, Mode mode, const QString& path) {
  auto* window = new ObjectWindow(kind, mode, path);
  window->buildForFile();
  placeBesideMainWindow(window);
  window->show();
  return window;
}

ObjectWindow* ObjectWindow::openNew(Kind kind) {
  auto* window = new ObjectWindow(kind, Mode::Design, QString());
  window->buildNewPage();
  placeBesideMainWindow(window);
  window->show();
  return window;
}

ObjectWindow::ObjectWindow(Kind kind, Mode mode, const QString& path)
    : m_kind(kind), m_mode(mode), m_path(path) {
  setAttribute(Qt::WA_DeleteOnClose);
  setObjectName(QStringLiteral("objectWindow"));
}

void ObjectWindow::buildForFile() {
  const QString name = QFileInfo(m_path).fileName();
  setWindowTitle(tr("%1 %2: %3").arg(kindName(m_kind), name, modeName(m_mode)));
  auto* layout = new QVBoxLayout(this);
  auto* heading =
      wrappingLabel(tr("%1 %2, opened to %3").arg(kindName(m_kind), name, modeName(m_mode)),
                    QStringLiteral("heading"));
  QFont bold = heading->font();
  bold.setBold(true);
  heading->setFont(bold);
  layout->addWidget(heading);

  const ObjectFileInfo info = describeObjectFile(m_path);
  auto* details = new QFormLayout;
  details->addRow(tr("File:"), wrappingLabel(m_path));
  if (info.exists) {
    const QLocale locale;
    details->addRow(tr("Size:"), wrappingLabel(paradox::counted(info.size, tr("byte"), tr("bytes"))));
    details->addRow(tr("Modified:"),
                    wrappingLabel(locale.toString(info.modified, QLocale::ShortFormat)));
  }
  if (info.readable) details->addRow(tr("Format:"), wrappingLabel(info.format));
  layout->addLayout(details);

  if (!info.problem.isEmpty()) {
    layout->addWidget(wrappingLabel(info.problem, QStringLiteral("problem")));
  } else {
    layout->addWidget(wrappingLabel(
        tr("%1s of this format cannot be drawn here. The desktop's own application for this "
           "file type may open it.")
            .arg(kindName(m_kind))));
    auto* openWith = new QPushButton(tr("Open with the desktop's application"));
    openWith->setObjectName(QStringLiteral("openWithDesktop"));
    connect(openWith, &QPushButton::clicked, this, &ObjectWindow::openWithDesktop);
    layout->addWidget(openWith, 0, Qt::AlignLeft);
  }
  layout->addStretch(1);
  auto* close = new QPushButton(tr("Close"));
  connect(close, &QPushButton::clicked, this, &QWidget::close);
  layout->addWidget(close, 0, Qt::AlignRight);
  resize(520, 280);
}

void ObjectWindow::buildNewPage() {
  setWindowTitle(tr("Untitled %1: design").arg(kindName(m_kind).toLower()));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(wrappingLabel(
      tr("New %1: an empty page. Nothing is saved from this page.").arg(kindName(m_kind).toLower()),
      QStringLiteral("heading")));
  auto* page = new QFrame;
  page->setObjectName(QStringLiteral("page"));
  page->setFrameShape(QFrame::Box);
  page->setAutoFillBackground(true);
  QPalette palette = page->palette();
  palette.setColor(QPalette::Window, m_kind == Kind::Form ? QColor(192, 192, 192) : Qt::white);
  page->setPalette(palette);
  page->setMinimumSize(480, 320);
  layout->addWidget(page, 1);
  resize(560, 420);
}

void ObjectWindow::openWithDesktop() {
  if (!QDesktopServices::openUrl(QUrl::fromLocalFile(m_path))) {
    messages().stop(tr("Open with the desktop's application"),
                    tr("No application of this desktop opened \"%1\".").arg(m_path));
  }
}

QString ObjectWindow::shownText() const {
  QStringList lines;
  for (const QLabel* label : findChildren<QLabel*>()) lines << label->text();
  return lines.join(QLatin1Char('\n'));
}

}  // namespace host
