#include "tools/setup/demo_project.h"

#include <QBuffer>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSet>
#include <QTime>
#include <functional>

#include "data/project_tables.h"
#include "host/tables/cursor.h"
#include "paradox/paradox_writer.h"
#include "paradox/plural.h"

namespace setup {

const char* const kDemoProject = "Vardeck Demo";

namespace {

using host::FieldDef;
using host::FieldType;
using host::Result;
using host::Status;
using host::TableDef;

constexpr char kFolder[] = "demo";
constexpr char kDescription[] = "A small project to try Vardeck with: customers and their notes";
constexpr char kCreator[] = "vardeck-setup";

// Cursors name tables in the working directory: it is made current for the
// work and put back after.
class CurrentDir {
 public:
  explicit CurrentDir(const QString& dir) : m_previous(QDir::currentPath()) {
    m_ok = QDir::setCurrent(dir);
  }
  ~CurrentDir() { QDir::setCurrent(m_previous); }
  bool ok() const { return m_ok; }

 private:
  QString m_previous;
  bool m_ok = false;
};

QByteArray picture(int seed) {
  QImage image(48, 32, QImage::Format_RGB32);
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const int dx = x - 24, dy = y - 16;
      const bool inside = dx * dx + dy * dy * 2 < 180 + seed * 40;
      image.setPixel(
          x, y, inside ? qRgb(200 - seed * 50, 40 + seed * 60, 60) : qRgb(230, 230, 200 - y * 2));
    }
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "BMP");
  return bytes;
}

TableDef customers() {
  return {QStringLiteral("CUSTOMER.DB"),
          {{QStringLiteral("Cust No"), FieldType::Long, 0},
           {QStringLiteral("Name"), FieldType::Alpha, 30},
           {QStringLiteral("City"), FieldType::Alpha, 20},
           {QStringLiteral("Since"), FieldType::Date, 0},
           {QStringLiteral("Balance"), FieldType::Money, 0}},
          1};
}

QList<QVariantList> customerRows() {
  return {
      {1001, QStringLiteral("Alder & Finch"), QStringLiteral("Bristol"), QDate(1994, 3, 14),
       1250.5},
      {1002, QStringLiteral("Brook Hardware"), QStringLiteral("Leeds"), QDate(1995, 7, 2), 80.0},
      {1003, QStringLiteral("Corrie Books"), QStringLiteral("York"), QDate(1996, 1, 30), 0.0},
      {1004, QStringLiteral("Dunmore Florists"), QStringLiteral("Bath"), QDate(1997, 11, 5),
       312.75},
      {1005, QStringLiteral("Elm Street Café"), QStringLiteral("Exeter"), QVariant(), QVariant()},
  };
}

TableDef notes() {
  return {QStringLiteral("NOTES.DB"),
          {{QStringLiteral("Note No"), FieldType::Short, 0},
           {QStringLiteral("Cust No"), FieldType::Long, 0},
           {QStringLiteral("Subject"), FieldType::Alpha, 40},
           {QStringLiteral("Text"), FieldType::Memo, 0},
           {QStringLiteral("Sketch"), FieldType::Graphic, 0}},
          0};
}

QList<QVariantList> noteRows() {
  return {
      {1, 1001, QStringLiteral("Opening order"),
       QStringLiteral("First order by telephone.\nDelivery on Tuesdays only."), picture(0)},
      {2, 1003, QStringLiteral("Shop front"),
       QStringLiteral("The shop moved to the corner of the market square; the old address "
                      "still reaches them for a while."),
       picture(1)},
      {3, 1004, QStringLiteral("No picture yet"), QStringLiteral("Short note."), QVariant()},
  };
}

struct TextFile {
  const char* name;
  const char* text;
};

// Placeholders: their real formats are binary and drawn by no window here.
constexpr TextFile kTextFiles[] = {
    {"CUSTOMER.FSL",
     "Vardeck demo form: one customer a page\r\nTable: CUSTOMER.DB\r\nFields: Cust No, Name, "
     "City, Since, Balance\r\n"},
    {"CUSTLIST.RSL",
     "Vardeck demo report: customers by city\r\nTable: CUSTOMER.DB\r\nGroup: City\r\n"},
    {"BALANCE.QBE",
     "Query\r\n\r\nCUSTOMER.DB | Cust No | Name  | Balance |\r\n            | Check   | Check | "
     "> 100   |\r\n\r\nEndQuery\r\n"},
};

// The builder's kinds, by the last three characters of a file's name.

Status writeFiles(const QDir& folder, QStringList* said) {
  int written = 0;
  const QList<std::pair<TableDef, QList<QVariantList>>> tables = {{customers(), customerRows()},
                                                                  {notes(), noteRows()}};
  for (const auto& [def, rows] : tables) {
    const QString path = folder.filePath(def.name);
    if (QFileInfo::exists(path)) continue;
    if (Status made = host::paradox::writeTable(path, def, rows); !made) return made;
    ++written;
  }
  for (const TextFile& file : kTextFiles) {
    QFile out(folder.filePath(QString::fromLatin1(file.name)));
    if (out.exists()) continue;
    if (!out.open(QIODevice::WriteOnly) || out.write(file.text) < 0 || !out.flush()) {
      return Status::error(
          Status::Code::IoError,
          QStringLiteral("%1 cannot be written: %2").arg(out.fileName(), out.errorString()));
    }
    ++written;
  }
  if (written > 0)
    *said << QStringLiteral("Wrote %1 demo files in %2").arg(written).arg(folder.path());
  return Status::ok();
}

// Runs `visit` on each row of the cursor's range, from the top; answers
// false at once when `visit` does, and the failure of any move or read.
Result<bool> walk(host::TableCursor& cursor, const std::function<bool()>& visit) {
  for (Status moved = cursor.home();; moved = cursor.nextRecord()) {
    if (!moved) return moved;
    if (cursor.eot()) break;
    if (!visit()) return false;
  }
  if (Status read = cursor.status(); !read) return read;
  return true;
}

Result<bool> isRegistered(host::TableCursor& projects, const QString& name) {
  auto walked =
      walk(projects, [&] { return projects.field(QStringLiteral("Project")).toString() != name; });
  if (!walked) return walked.status();
  return !*walked;
}

Status insertRow(host::TableCursor& cursor, const QList<std::pair<QString, QVariant>>& values) {
  if (Status inserted = cursor.insertAfterRecord(); !inserted) return inserted;
  for (const auto& [field, value] : values) {
    if (Status set = cursor.setField(field, value); !set) return set;
  }
  return cursor.endEdit();
}

Status withEdit(host::TableCursor& cursor) {
  return cursor.isEditing() ? Status::ok() : cursor.edit();
}

Status catalogue(host::TableCursor& objects, host::TableCursor& pictures, const QDir& folder,
                 const QString& project, int* added) {
  QSet<QString> held;
  if (Status ranged = objects.setRange(project); !ranged) return ranged;
  auto walked = walk(objects, [&] {
    held.insert(objects.field(QStringLiteral("ObjType")).toString() + QLatin1Char('/') +
                objects.field(QStringLiteral("ObjName")).toString());
    return true;
  });
  if (!walked) return walked.status();
  for (const QString& name : folder.entryList(QDir::Files, QDir::Name)) {
    // Catalogued as the builder would catalogue them.
    const QString kind = data::objectKind(name.right(3));
    if (kind.isEmpty() || held.contains(kind + QLatin1Char('/') + name)) continue;
    if (Status top = pictures.home(); !top) return top;
    const QVariant picture = pictures.locate(QStringLiteral("Extension"), kind)
                                 ? pictures.field(QStringLiteral("Picture"))
                                 : QVariant();
    if (Status read = pictures.status(); !read) return read;
    if (Status editing = withEdit(objects); !editing) return editing;
    if (Status row = insertRow(objects, {{QStringLiteral("Project"), project},
                                         {QStringLiteral("ObjType"), kind},
                                         {QStringLiteral("ObjName"), name},
                                         {QStringLiteral("ObjDesc"), QString()},
                                         {QStringLiteral("ObjPic"), picture}});
        !row) {
      return row;
    }
    ++*added;
  }
  return Status::ok();
}

Status registerProject(const QString& directory, QStringList* said) {
  const QString project = QString::fromLatin1(kDemoProject);
  host::TableCursor projects, objects, pictures, current;
  for (auto [cursor, name] : {std::pair{&projects, "PROJLIST.DB"},
                              {&objects, "OBJTBL.DB"},
                              {&pictures, "PICS.DB"},
                              {&current, "PROINI.DB"}}) {
    if (Status opened = cursor->open(QString::fromLatin1(name)); !opened) return opened;
  }
  host::Transaction transaction;
  if (!transaction.status()) return transaction.status();

  auto registered = isRegistered(projects, project);
  if (!registered) return registered.status();
  if (!*registered) {
    if (Status last = projects.end(); !last) return last;
    if (Status editing = projects.edit(); !editing) return editing;
    if (Status row =
            insertRow(projects, {{QStringLiteral("Project"), project},
                                 {QStringLiteral("ProjectDesc"), QString::fromLatin1(kDescription)},
                                 {QStringLiteral("ProjDirectory"), directory},
                                 {QStringLiteral("UserName"), QString::fromLatin1(kCreator)},
                                 {QStringLiteral("Date"), QDate::currentDate()},
                                 {QStringLiteral("Time"), QTime::currentTime()}});
        !row) {
      return row;
    }
    *said << QStringLiteral("Registered the project \"%1\" in PROJLIST.DB").arg(project);
  }
  int added = 0;
  if (Status catalogued = catalogue(objects, pictures, QDir(directory), project, &added);
      !catalogued) {
    return catalogued;
  }
  if (objects.isEditing()) {
    if (Status posted = objects.endEdit(); !posted) return posted;
  }
  if (added > 0) *said << QStringLiteral("Catalogued %1 in OBJTBL.DB")
                                  .arg(host::paradox::counted(added, QStringLiteral("object"),
                                                              QStringLiteral("objects")));

  if (!*registered) {
    if (Status top = current.home(); !top) return top;
    if (Status editing = current.edit(); !editing) return editing;
    for (const auto& [field, value] : QList<std::pair<QString, QString>>{
             {QStringLiteral("CurrentProject"), project},
             {QStringLiteral("ProjectDesc"), QString::fromLatin1(kDescription)},
             {QStringLiteral("ProjDirectory"), directory}}) {
      if (Status set = current.setField(field, value); !set) return set;
    }
    if (Status posted = current.endEdit(); !posted) return posted;
    *said << QStringLiteral("Made \"%1\" the current project in PROINI.DB").arg(project);
  }
  for (auto* cursor : {&projects, &objects, &pictures, &current}) {
    if (Status closed = cursor->close(); !closed) return closed;
  }
  return transaction.commit();
}

}  // namespace

Status writeDemoProject(const QString& workDir, QStringList* said) {
  QStringList lines;
  const QDir work(workDir);
  if (!work.exists(QString::fromLatin1(kFolder)) && !work.mkpath(QString::fromLatin1(kFolder))) {
    return Status::error(
        Status::Code::IoError,
        QStringLiteral("The folder %1 cannot be made").arg(work.filePath(kFolder)));
  }
  const QDir folder(work.absoluteFilePath(QString::fromLatin1(kFolder)));
  if (Status files = writeFiles(folder, &lines); !files) return files;

  const CurrentDir inWork(work.absolutePath());
  if (!inWork.ok()) {
    return Status::error(Status::Code::IoError,
                         QStringLiteral("%1 cannot be made the working directory").arg(workDir));
  }
  if (Status registered = registerProject(folder.absolutePath() + QLatin1Char('/'), &lines);
      !registered) {
    return registered;
  }
  if (lines.isEmpty()) {
    lines << QStringLiteral("The demo project is there already in %1; nothing was changed")
                 .arg(folder.path());
  }
  if (said) *said << lines;
  return Status::ok();
}

}  // namespace setup
