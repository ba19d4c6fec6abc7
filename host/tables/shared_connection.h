#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "host/tables/check_stamp.h"
#include "paradox/status.h"
#include "paradox/table_def.h"

struct sqlite3;

namespace host {

class CoordinatingFile;

// The one SQLite connection of the process, shared by every cursor, so that
// a row one cursor posts shows in all the others. Each table file is
// ATTACHed under a schema name of its own while cursors use it.
//
// The main database is a private empty file (not :memory:) beside the
// tables (CoordinatingFile), and every table keeps a rollback journal: only
// then does SQLite commit a transaction over several attached files as one
// (its super-journal), also after a crash or a power loss.
class SharedConnection {
 public:
  static SharedConnection& instance();
  ~SharedConnection();
  SharedConnection(const SharedConnection&) = delete;
  SharedConnection& operator=(const SharedConnection&) = delete;

  // A table file attached for as long as the handle lives; the file is
  // detached when its last handle goes (once no transaction is open).
  class Table {
   public:
    ~Table();
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;

    const QString& path() const { return m_path; }
    const QString& schema() const { return m_schema; }  // the attached schema's name
    const TableDef& definition() const { return m_def; }
    QString qualifiedName() const;  // "schema"."TABLE", quoted for SQL

    // Counts the writes to this table through this connection (and its
    // replacements), so a cursor knows when rows it read ahead are stale.
    quint64 writes() const { return m_counts->writes; }
    void noteWrite() { ++m_counts->writes; }
    // Runs SQLite's quick check on a table attached on the word of an
    // earlier one (unchanged since), before the first write to it.
    Status checkBeforeWrite() const;
    // Counts the times the file was replaced (a new listing): positions in
    // the old one mean nothing in the new.
    quint64 replacements() const { return m_counts->replacements; }

    struct Counts {
      quint64 writes = 0;
      quint64 replacements = 0;
    };

   private:
    friend class SharedConnection;
    Table(QString path, QString schema, TableDef def, std::shared_ptr<Counts> counts)
        : m_path(std::move(path)),
          m_schema(std::move(schema)),
          m_def(std::move(def)),
          m_counts(std::move(counts)) {}
    QString m_path;
    QString m_schema;
    TableDef m_def;
    std::shared_ptr<Counts> m_counts;
  };

  // Attaches the table file at `path` (absolute) or shares it when it is
  // attached already. Answers NotFound for a missing file and Damaged for
  // one that is not a table of ours or fails SQLite's quick check (run once
  // per file, for files up to 64 MiB, and only when the file changed since
  // it last passed; see checkBeforeWrite), naming the file; never creates a
  // table file.
  Result<std::unique_ptr<Table>> attach(const QString& path);

  // Detaches `path` for a moment so the file can be replaced, runs `replace`,
  // then attaches the new file under the same schema name, so open cursors
  // read the new table. Refused while a transaction is open.
  Status replaceFile(const QString& path, const std::function<Status()>& replace);

  sqlite3* db() const { return m_db; }

  // Transactions: the outer one is BEGIN IMMEDIATE, nested ones savepoints.
  Status begin();
  Status commit();
  void rollback();
  bool inTransaction() const { return m_depth > 0; }
  // Counts rollbacks, so a cursor knows that rows it holds may be gone.
  quint64 rollbacks() const { return m_rollbacks; }

 private:
  SharedConnection();
  struct Attached;
  Status openBeside(const QString& directory);
  void closeMain();
  void release(const QString& path);
  void detachUnused();
  Result<TableDef> attachAs(const QString& path, const QString& schema);
  Status quickCheck(const QString& path, const QString& schema);
  Status checkBeforeWrite(const QString& path, const QString& schema);
  Status runQuickCheck(const QString& path, const QString& schema,
                       const std::optional<CheckStamp>& stamp);
  Status detach(const QString& schema);

  sqlite3* m_db = nullptr;
  Status m_openStatus;
  std::unique_ptr<CoordinatingFile> m_main;
  int m_depth = 0;
  quint64 m_rollbacks = 0;
  int m_nextSchema = 1;
  std::unique_ptr<QHash<QString, Attached>> m_attached;  // by path
  QSet<QString> m_checked;                               // files that passed the quick check
  QSet<QString> m_unchanged;  // files attached unchecked: they passed it before, unchanged since
};

// The application id our table files carry in their header.
constexpr int kTableApplicationId = 0x56444b54;  // "VDKT"

}  // namespace host
