#include "forms/main/main_form.h"

#include <QKeySequence>
#include <string>

#include "forms/main/main_layout.h"
#include "forms/main/startup_checks.h"
#include "host/forms/after_first_frame.h"
#include "host/messages/messages.h"
#include "host/tables/cursor.h"

namespace mainform {

using host::Event;
using host::EventInfo;

namespace {

constexpr int kSunken = int(host::Frame::Sunken);
constexpr int kRaised = int(host::Frame::Raised);

// The list's action for an arrival in a picture cell: move to the current
// row's first field, so the row stays current and the focus rests on it.

}  // namespace

MainForm::MainForm() : Form(mainPage(), mainLayout()) {
  on("thePage", Event::Open, [this](EventInfo& info) { startUp(info); });
  on("thePage", Event::Close, [this](EventInfo&) { closing(); });
  on("AccessForm", Event::MouseRightDown, [this](EventInfo& info) { popUpMenu(info.globalPos()); });
  on("ObjPic", Event::Arrive,
     [this](EventInfo&) { object("OBJTBL").action(host::kMoveToFirstField); });
  for (const Category& category : categories()) {
    on(category.box, Event::MouseClick, [this, category](EventInfo&) {
      ChangeObj(QString::fromUtf8(category.box), QString::fromUtf8(category.up),
                QString::fromUtf8(category.down), QString::fromUtf8(category.type));
    });
  }
  on("butNew", Event::PushButton, [this](EventInfo&) { objectCommand(ObjectButton::New); });
  on("butOpen", Event::PushButton, [this](EventInfo&) { objectCommand(ObjectButton::Open); });
  on("butDesign", Event::PushButton, [this](EventInfo&) { objectCommand(ObjectButton::Design); });
  on("ObjName", Event::MouseDouble,
     [this](EventInfo&) { object("butOpen").run(Event::PushButton); });
  registerKeyboard();
}

// Ctrl+1 to Ctrl+6 select the categories from the top of the column down,
// each exactly as a click on its box; F2 renames the current project.
void MainForm::registerKeyboard() {
  int digit = 1;
  for (const Category& category : categories()) {
    const std::string box(category.box);
    onShortcut(categoryKeys(digit++), [this, box] { object(box).run(Event::MouseClick); });
  }
  onShortcut(QKeySequence(Qt::Key_F2), [this] { ModifyProject(); });
}

QKeySequence MainForm::categoryKeys(int digit) {
  return QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_0 + digit));
}

// The tooltips name the keys, and those of the pop-up menu.
void MainForm::describeKeys() {
  int digit = 1;
  for (const Category& category : categories()) {
    object(category.box)
        .setToolTip(QStringLiteral("%1 (%2)").arg(
            QString::fromUtf8(category.type),
            categoryKeys(digit++).toString(QKeySequence::NativeText)));
  }
  object("OBJTBL").setToolTip(
      QStringLiteral("Enter opens the object. Menu key or Shift+F10: the project menu. "
                     "F2: rename the current project."));
}

void MainForm::startUp(EventInfo& info) {
  info.doDefault();
  describeKeys();
  m_CurrentObj = QStringLiteral("butTable");
  m_CurrentType = QStringLiteral("Tables");
  host::TableCursor ini;
  const host::Status iniOpened = ini.open(QStringLiteral("PROINI.DB"));
  if (!iniOpened) {
    warnIniNotOpened();
  } else {
    m_CurrentProj = ini.field(QStringLiteral("CurrentProject")).toString();
    m_CurrentDir = ini.field(QStringLiteral("ProjDirectory")).toString();
  }
  restrictList(m_CurrentProj, QStringLiteral("Tables"));
  // The keyboard starts on the current object, where Enter opens it.
  object("OBJTBL").moveTo();
  (void)ini.close();  // read only: nothing to post
  // The first frame needs none of the other tables: they are checked, and
  // any that cannot be used told, as soon as it is on the screen.
  host::afterFirstFrame(window(), [iniOpened] {
    if (const QString unusable = unusableTables(iniOpened); !unusable.isEmpty()) {
      host::msgInfo(QStringLiteral("Warning"),
                    QStringLiteral("These tables cannot be used:\n") + unusable);
    }
  });
}

void MainForm::closing() {
  object("butTable").run(Event::MouseClick);
  host::TableCursor ini;
  if (!ini.open(QStringLiteral("PROINI.DB"))) {
    warnIniNotOpened();
  }
}

void MainForm::warnIniNotOpened() {
  host::msgInfo(QStringLiteral("Warning"), QStringLiteral("Initialization database not opened!"));
}

void MainForm::restrictList(const QString& project, const QString& category) {
  // A list whose table cannot range shows no rows, as an empty project does.
  host::FormObject list = object("OBJTBL");
  (void)list.setRange(project, category, category);
  // A newcomer's first sight: where the first command is.
  list.setEmptyText(project.isEmpty() ? QStringLiteral("No project yet: right-click or press "
                                                       "Shift+F10, then Build Project")
                                      : QString());
  // Heard as what it shows: its rows' kind, of which project.
  list.setAccessibleName(project.isEmpty() ? category
                                           : QStringLiteral("%1 of %2").arg(category, project));
  for (const Category& each : categories()) {
    if (category == QLatin1String(each.type))
      object("ObjPic").setAccessibleName(QString::fromUtf8(each.word));
  }
}

void MainForm::ChangeObj(const QString& Name, const QString& Pic1, const QString& Pic2,
                         const QString& aType) {
  if (!object("OBJTBL").isValid()) host::message(QStringLiteral("Did not attach to table"));
  host::FormObject box = object(Name.toStdString());
  if (box.name() == m_CurrentObj) return;
  host::FormObject up = object(Pic1.toStdString());
  host::FormObject down = object(Pic2.toStdString());
  if (box.frameStyle() == kRaised) {
    up.setVisible(false);
    box.setFrameStyle(kSunken);
    down.setVisible(true);
    object("textCurrent").setText(aType);
    const QString oldBox = m_CurrentObj;
    m_CurrentObj = box.name();
    m_CurrentType = aType;
    // The old box's own handler releases it: it no longer matches CurrentObj.
    object(oldBox.toStdString()).run(Event::MouseClick);
    restrictList(m_CurrentProj, aType);
  } else {
    down.setVisible(false);
    box.setFrameStyle(kRaised);
    up.setVisible(true);
  }
}

}  // namespace mainform
