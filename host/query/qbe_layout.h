#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QVariantList>

#include "host/query/qbe_plan.h"

namespace host::query {

// One combination of rows, a row of each table, that meets the query: the
// rows, their numbers in their tables (-1 for an insert's image, which reads
// none, or a table an outer join left blank) and the example elements they
// bind.
struct Tuple {
  QList<QVariantList> rows;
  QList<qint64> indices;
  Elements elements;
};

// Where a combination keeps what it holds: one flat row with, for each
// table, its row's number and then the fields read from it (those the query
// links, shows, compares or groups by), no others.
class Layout {
 public:
  // Every field of every table when `allFields` (a query that changes
  // them), else only those the query and `shownBy` (whose columns the
  // answer takes) use.
  Layout(const Plan& plan, const Plan& shownBy, bool allFields);

  int width() const { return m_width; }
  // The empty combination: every table blank.
  QVariantList start() const;
  qint64 index(const QVariantList& flat, int table) const {
    return flat[m_base[table]].toLongLong();
  }
  QVariant value(const QVariantList& flat, int table, int field) const {
    const int at = m_at[table].value(field, -1);
    return at < 0 ? QVariant() : flat[at];
  }
  // Example element `element`'s value: where a table joined first binds it.
  QVariant element(const QVariantList& flat, const QString& element) const {
    return elementAt(flat, places(element));
  }
  // Where an element's value may be in a combination (each table that binds
  // it, in join order), and its value from them.
  struct Place {
    int base;  // the table's row number's
    int at;    // the value's
  };
  QList<Place> places(const QString& element) const;
  static QVariant elementAt(const QVariantList& flat, const QList<Place>& places) {
    for (const Place& place : places)
      if (flat[place.base].toLongLong() >= 0) return flat[place.at];
    return {};
  }
  Elements elements(const QVariantList& flat) const;
  Tuple tuple(const QVariantList& flat) const;

  // The fields kept of table `table`, and where its number goes.
  const QList<int>& fields(int table) const { return m_fields[table]; }
  int base(int table) const { return m_base[table]; }
  // The tables in the order they are joined: those an outer join keeps
  // whole first.
  const QList<int>& order() const { return m_order; }
  // Whether every field `element` binds holds numbers, so that its values
  // join as numbers.
  bool numeric(const QString& element) const { return m_numeric.value(element); }

 private:
  QList<int> m_order;
  QList<int> m_base;
  QList<QList<int>> m_fields;
  QList<QList<int>> m_at;                            // per table, per field: its place, or -1
  QHash<QString, QList<QPair<int, int>>> m_sources;  // table, field, in join order
  QHash<QString, bool> m_numeric;
  QList<int> m_tableFieldCounts;
  int m_width = 0;
};

// Whether a row of a query selects rows to join: an insert's rows are to
// come, not read, and a set's are read on their own.
bool joinsRows(const RowSpec& row);

}  // namespace host::query
