#include "forms/builder/project_builder.h"

#include <QHash>
#include <QSet>
#include <functional>
#include <initializer_list>
#include <optional>

#include "data/project_tables.h"
#include "forms/builder/builder_layout.h"
#include "host/files/file_list.h"
#include "host/messages/messages.h"
#include "host/tables/cursor.h"
#include "host/text.h"

namespace kilnset {
namespace {

using host::Status;
using host::TableCursor;

const QString kError = "Error";
const QString kNoKind = "Invalid";

struct Entries {
  QString directory;
  QString projectName;
  QString creator;
  QString projectDesc;
};

// The kind of a listed file by the last three characters of its name.
QString objectKind(const QString& ending) {
  const QString kind = data::objectKind(ending);
  return kind.isEmpty() ? kNoKind : kind;
}

// The last three characters of the pattern go, whatever they are; a value
// shorter than that leaves no directory.
QString cutDirectory(const QString& pattern) {
  const int size = host::size(pattern);
  return host::substr(pattern, 1, size - 3);
}

// A post refused for a key the table already holds is the one failure the
// build passes over: that object is catalogued already. Any other ends it.
bool endsBuild(const Status& status) {
  return !status && status.code() != Status::Code::KeyViolation;
}

// Runs `steps` in order up to the first failure that ends the build.
Status firstFailure(std::initializer_list<std::function<Status()>> steps) {
  for (const auto& step : steps) {
    if (Status status = step(); endsBuild(status)) return status;
  }
  return Status::ok();
}

struct Cursors {
  TableCursor tcENUM;
  TableCursor tcOBJ;
  TableCursor tcPICS;
  TableCursor tcLIST;
};

// Opens the four cursors in their order; false as soon as one fails.
bool openCursors(Cursors& c) {
  return c.tcENUM.open("FILES.DB") && c.tcOBJ.open("OBJTBL.DB") && c.tcPICS.open("PICS.DB") &&
         c.tcLIST.open("PROJLIST.DB");
}

Status registerProject(TableCursor& tcLIST, const Entries& entries, const QString& strippedDir) {
  return firstFailure({
      [&] { return tcLIST.edit(); },
      [&] { return tcLIST.end(); },
      [&] { return tcLIST.insertAfterRecord(); },
      [&] { return tcLIST.setField("Project", entries.projectName); },
      [&] { return tcLIST.setField("ProjectDesc", entries.projectDesc); },
      [&] { return tcLIST.setField("ProjDirectory", strippedDir); },
      [&] { return tcLIST.setField("UserName", entries.creator); },
      [&] { return tcLIST.setField("Date", host::today()); },
      [&] { return tcLIST.setField("Time", host::time()); },
      [&] { return tcLIST.endEdit(); },
  });
}

// The picture of each kind, as a search of PICS.DB for it would leave the
// cursor: read once per kind for the whole build, not once per object. A
// failed search leaves the cursor, and so the picture, where the last
// successful one put it (the first row before any).
class KindPictures {
 public:
  explicit KindPictures(TableCursor& pics) : m_pics(pics) {}

  const QVariant& of(const QString& kind) {
    const auto known = m_found.constFind(kind);
    if (known != m_found.cend()) {
      m_current = *known;
    } else if (!m_missing.contains(kind)) {
      if (m_pics.locate("Extension", kind)) {
        m_current = m_pics.field("Picture");
        m_found.insert(kind, *m_current);
      } else {
        m_missing.insert(kind);
      }
    }
    if (!m_current) m_current = m_pics.field("Picture");
    return *m_current;
  }

 private:
  TableCursor& m_pics;
  QHash<QString, QVariant> m_found;
  QSet<QString> m_missing;
  std::optional<QVariant> m_current;  // unread until a search fails first
};

// The most characters an object's name can have in the catalogue.
int longestName(const TableCursor& tcOBJ) {
  const int field = tcOBJ.definition().indexOf("ObjName");
  return field < 0 ? 0 : tcOBJ.definition().fields[field].width;
}

// Names the catalogue cannot hold are skipped and kept in `tooLong`, so one
// long name does not keep a whole directory out. The listing is walked in
// one read and each object's row stored at once; a row whose key the
// catalogue holds already is passed over.
Status catalogueObjects(Cursors& c, const QString& projectName, QStringList& tooLong) {
  const int longest = longestName(c.tcOBJ);
  KindPictures pictures(c.tcPICS);
  if (Status status = c.tcOBJ.edit(); !status) return status;
  // Project, ObjType, ObjName, ObjDesc, ObjPic; the kind, name and picture change per object.
  QVariantList object{projectName, QVariant(), QVariant(), QString(""), QVariant()};
  const Status walked = c.tcENUM.forEachRow({"Name"}, [&](const QVariantList& listed) {
    const QString fileName = listed[0].toString();
    const int size = host::size(fileName);
    const QString fType = size >= 3 ? objectKind(host::substr(fileName, size - 2, 3)) : kNoKind;
    if (fType == kNoKind) return Status::ok();
    if (longest > 0 && size > longest) {
      tooLong << fileName;
      return Status::ok();
    }
    object[1] = fType;
    object[2] = fileName;
    object[4] = pictures.of(fType);
    const Status appended = c.tcOBJ.appendRow(object);
    return endsBuild(appended) ? appended : Status::ok();
  });
  if (!walked) return walked;
  return c.tcOBJ.endEdit();
}

// Step 3, then steps 5 to 8, as one whole. Prevents a project registered
// without its catalogue when a build stops part way, even by the process
// dying; the listing is made under the same lock, so another process's
// build cannot list between this listing and its reading.
Status buildAsOneWhole(Cursors& c, const Entries& entries, QStringList& tooLong,
                       QStringList& unreadable) {
  host::Transaction transaction;
  if (!transaction.status()) return transaction.status();
  if (Status listed = host::enumFileList(entries.directory, "FILES.DB", &unreadable); !listed)
    return listed;
  const QString strippedDir = cutDirectory(entries.directory);
  if (Status status = registerProject(c.tcLIST, entries, strippedDir); !status) return status;
  if (Status status = catalogueObjects(c, entries.projectName, tooLong); !status) return status;
  return transaction.commit();
}

// Prevents a listing that cannot be made from leaving the last build's files
// in FILES.DB, to be catalogued under this project.
Status listingCanBeMade() { return host::prepareFileListing("FILES.DB"); }

// One box for the names skipped for one reason, listing a bounded number of them.
void tellSkipped(const QString& why, const QStringList& names) {
  constexpr int kNamesListed = 20;
  QString text = QString("These files were not catalogued: %1\n").arg(why);
  text += names.mid(0, kNamesListed).join('\n');
  if (names.size() > kNamesListed)
    text += QString("\n... and %1 more").arg(names.size() - kNamesListed);
  host::msgInfo("Warning", text);
}

}  // namespace

ProjectBuilder::ProjectBuilder() : Form(kilnset::page(), objects()) {
  on("butBuild", host::Event::PushButton, [this](host::EventInfo&) { buildProject(); });
  on("butCancel", host::Event::PushButton, [this](host::EventInfo&) { formReturn("Cancel"); });
}

void ProjectBuilder::buildProject() {
  const Entries entries{
      object("fDirectory").value().toString(),
      object("fProjectName").value().toString(),
      object("fCreator").value().toString(),
      object("fProjectDesc").value().toString(),
  };
  if (entries.directory.isEmpty() || entries.projectName.isEmpty()) {
    host::msgStop(kError, "You must enter a Directory and a Project Name");
    return;
  }
  if (host::search(entries.directory, "*") == 0) {
    host::msgStop(kError, "Directory MUST end with WILDCARDS (*.*)");
    return;
  }
  if (Status ready = listingCanBeMade(); !ready) {
    host::msgStop(kError, ready.message());
    return;
  }
  // Step 4; step 3 is made within the whole build.
  Cursors c;
  if (!openCursors(c)) {
    host::msgStop(kError, "Could not open table, aborting...");
    return;
  }
  QStringList tooLong;
  QStringList unreadable;
  if (Status built = buildAsOneWhole(c, entries, tooLong, unreadable); !built) {
    host::msgStop(kError, built.message());
    return;
  }
  const int longest = longestName(c.tcOBJ);
  // The build is committed: the cursors hold no row left to post.
  (void)c.tcENUM.close();
  (void)c.tcOBJ.close();
  (void)c.tcPICS.close();
  (void)c.tcLIST.close();
  if (!tooLong.isEmpty()) {
    tellSkipped(QString("their names are longer than the %1 characters a catalogue name holds.")
                    .arg(longest),
                tooLong);
  }
  if (!unreadable.isEmpty()) {
    tellSkipped(
        "their names are not valid text, so they could not be opened again by name "
        "(odd bytes shown as \\x and their value).",
        unreadable);
  }
  formReturn("Complete");
}

}  // namespace kilnset
