#pragma once

#include <QByteArray>
#include <QFile>
#include <list>
#include <memory>

#include "host/export/export_target.h"
#include "host/export/staged_file.h"

namespace host::exporting {

// A target that writes each table as one text file: at the destination for
// one table, or as NAME + extension inside a destination folder, or to
// standard output. Subclasses turn a table's header and rows into bytes.
class TextFileTarget : public ExportTarget {
 public:
  TextFileTarget(QString destination, bool oneTable, QString extension, OutputRules rules);
  ~TextFileTarget() override;

  Status beginTable(const TableShape& shape) final;
  Status writeRow(const QVariantList& row) final;
  Status endTable() final;
  void abandonTable() final;
  bool canAbandon() const final { return !m_toStandardOutput; }
  Status commit() final;
  bool formatsRowsApart() const final { return rowsApart(); }
  Status formatRow(const QVariantList& values, QByteArray& out) const final {
    return row(values, out);
  }
  Status writeFormatted(const QByteArray& bytes) final;

 protected:
  virtual Status header(const TableShape& shape, QByteArray& out) = 0;
  // Called from several threads at once when rowsApart().
  virtual Status row(const QVariantList& row, QByteArray& out) const = 0;
  virtual bool rowsApart() const { return true; }
  const TableShape& shape() const { return m_shape; }

 private:
  Status flush(bool always);

  QString m_destination;
  bool m_oneTable;
  bool m_toStandardOutput;
  QString m_extension;
  OutputRules m_rules;
  TableShape m_shape;
  QStringList m_usedNames;
  std::unique_ptr<StagedFile> m_current;
  QFile m_file;
  QByteArray m_buffer;
  std::list<std::unique_ptr<StagedFile>> m_written;
};

// `name` made fit for a file or sheet name and unlike every name in `used`
// (compared without regard to case), which it joins.
QString uniqueName(QString name, QStringList& used, int mostChars = 200);

}  // namespace host::exporting
