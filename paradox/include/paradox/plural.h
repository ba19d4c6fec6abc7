#pragma once

#include <QString>

namespace host::paradox {

// The one plural rule of every message: a count of one takes the word for
// one ("1 record"), any other count the word for many ("0 records", "5
// records").
inline QString byCount(qint64 count, const QString& one, const QString& many) {
  return count == 1 ? one : many;
}

inline QString counted(qint64 count, const QString& one, const QString& many) {
  return QStringLiteral("%1 %2").arg(count).arg(byCount(count, one, many));
}

}  // namespace host::paradox
