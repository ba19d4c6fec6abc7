#pragma once

#include <QString>

// Makes or grows the SQLite table file of our format at `path`: `create`
// makes its table when the file is new, then the rows i = `from` + 1 ..
// `to` go in, each as `values` (SQL over the number i) give it.
void writeSqliteRows(const QString& path, const QString& create, const QString& values, qint64 from,
                     qint64 to);
