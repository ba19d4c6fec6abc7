#include "host/query/qbe_join_stream.h"

#include <algorithm>
#include <limits>
#include <queue>
#include <string>
#include <string_view>
#include <unordered_map>

#include "host/query/field_reader.h"
#include "host/query/qbe_match.h"

namespace host::query {

namespace {

bool isPlainNumber(const QVariant& v) {
  switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
      return true;
    default:
      return false;
  }
}

constexpr qint64 kLeastPart = qint64(1) << 18;

Status cancelled() {
  return Status::error(Status::Code::Cancelled, QStringLiteral("The query was cancelled"));
}

}  // namespace

namespace {

// The bytes a list of element values joins by: equal exactly where the
// values' texts are equal, numbers as their doubles, a missing value as a
// byte no row gives, so that it joins nothing.
void appendNumberKey(std::string& key, double d) {
  key += 'n';
  key.append(reinterpret_cast<const char*>(&d), sizeof d);
}

void appendKey(std::string& key, const QVariant& v, bool numeric) {
  if (!v.isValid() || isNullValue(v)) {
    key += '\x01';
  } else if (numeric && isPlainNumber(v)) {
    appendNumberKey(key, v.toDouble());
  } else {
    const QString text = keyText({v});
    key += 's';
    key.append(reinterpret_cast<const char*>(text.utf16()), size_t(text.size()) * 2);
  }
}

// One table joined on to the combinations so far.
class Step {
 public:
  Step(Plan& plan, const Layout& layout, int table, const QStringList& joinElements,
       bool keepUnmatched, qint64 budget, const TaskProgress& progress)
      : m_plan(plan),
        m_layout(layout),
        m_table(table),
        m_source(plan.tables[size_t(table)]),
        m_row(m_source.rows.first()),
        m_joinElements(joinElements),
        m_keepUnmatched(keepUnmatched),
        m_budget(budget),
        m_progress(progress) {
    // Conditions the stored records decide need no values.
    if (!FieldReader(*m_source.table, m_row.conditions).decided())
      for (const FieldCondition& c : m_row.conditions) m_filterFields << c.field;
    for (const auto& binding : m_row.bindings) m_filterFields << binding.first;
    for (const ElementCompare& c : m_row.compares) m_filterFields << c.field;
    std::sort(m_filterFields.begin(), m_filterFields.end());
    m_filterFields.erase(std::unique(m_filterFields.begin(), m_filterFields.end()),
                         m_filterFields.end());
    for (const int f : layout.fields(table))
      if (!m_filterFields.contains(f)) m_restFields << f;
    auto slotOf = [&](const QString& element) {
      const qsizetype at = m_ownNames.indexOf(element);
      if (at >= 0) return int(at);
      m_ownNames << element;
      return int(m_ownNames.size() - 1);
    };
    for (const auto& binding : m_row.bindings) m_bindingSlots << slotOf(binding.second);
    for (const ElementCompare& c : m_row.compares)
      m_compareSlots << (m_plan.boundHere[table].contains(c.element)
                             ? int(m_ownNames.indexOf(c.element))
                             : kNotCompared);
    for (const QString& e : m_joinElements) {
      m_joinSlots << int(m_ownNames.indexOf(e));
      m_joinNumeric << layout.numeric(e);
      m_joinPlaces << layout.places(e);
      for (const auto& [field, element] : m_row.bindings) {
        if (element != e) continue;
        m_joinFields << field;  // the first that binds it
        break;
      }
    }
  }

  Result<std::unique_ptr<SpilledRows>> run(SpilledRows& before) {
    auto out = newRows(m_budget / 4);
    if (before.rowCount() == 0) return out;  // nothing to join to
    if (m_joinElements.isEmpty() && before.rowCount() == 1) {
      // The first table: its rows are the combinations.
      auto only = before.row(0);
      if (!only) return only.status();
      Status read = readRows(Wanted(), [&](const std::string&, const QVariantList& piece) {
        return out->append(withPiece(*only, piece));
      });
      if (!read) return read;
    } else if (m_joinElements.isEmpty()) {
      if (Status crossed = cross(before, *out); !crossed) return crossed;
    } else {
      auto merged = mergeJoin(before, *out);
      if (!merged) return merged.status();
      if (!*merged) {
        out = newRows(m_budget / 4);
        auto done = joinOnCombinations(before, *out);
        if (!done) return done.status();
        if (!*done) {
          out = newRows(m_budget / 4);
          if (Status hashed = hashJoin(before, *out); !hashed) return hashed;
        }
      }
    }
    if (Status finished = out->finish(); !finished) return finished;
    return out;
  }

 private:
  using Take = std::function<Status(const std::string& key, const QVariantList& piece)>;
  using Wanted = std::function<bool(const std::string& key)>;

  static std::unique_ptr<SpilledRows> newRows(qint64 budget) {
    return std::make_unique<SpilledRows>(TableDef{}, ForeignTableInfo{}, budget);
  }

  std::string keyOfCombination(const QVariantList& flat) const {
    std::string key;
    for (int k = 0; k < m_joinElements.size(); ++k)
      appendKey(key, Layout::elementAt(flat, m_joinPlaces[k]), m_joinNumeric[k]);
    return key;
  }

  // A combination with this table's row (its number, then its kept fields),
  // made anew rather than copied and overwritten: one pass over the values.
  QVariantList withPiece(const QVariantList& flat, const QVariantList& piece) const {
    const qsizetype base = m_layout.base(m_table);
    const qsizetype after = base + piece.size();
    QVariantList next;
    next.reserve(flat.size());
    for (qsizetype i = 0; i < base; ++i) next.append(flat[i]);
    next.append(piece);
    for (qsizetype i = after; i < flat.size(); ++i) next.append(flat[i]);
    return next;
  }

  // The table's rows that meet its own row of the query and, with `wanted`,
  // whose elements some combination holds, each given to `take`.
  Status readRows(const Wanted& wanted, const Take& take) {
    ForeignTable& table = *m_source.table;
    const TableDef& def = table.definition();
    FieldReader reader(table, m_row.conditions);
    QVariantList values(def.fields.size());
    QVariantList own(m_ownNames.size());
    const QList<int>& kept = m_layout.fields(m_table);
    QVariantList piece;
    const bool wholeNumbers = wanted && wholeNumberKeys(reader);
    std::string key;
    while (true) {
      auto more = reader.next(kProgressEvery);
      if (!more) return more.status();
      if (!*more) return Status::ok();
      const qint64 i = reader.index();
      if (m_progress && i % kProgressEvery == 0 && !m_progress(i, reader.total()))
        return cancelled();
      if (!reader.mayMeetHere()) continue;
      // A key of whole numbers is looked up from the stored bytes first:
      // most rows join nothing and are passed over undecoded.
      if (wholeNumbers) {
        key.clear();
        bool blank = false;
        for (int k = 0; k < m_joinFields.size() && !blank; ++k) {
          const std::optional<qint32> v = reader.wholeNumber(m_joinFields[k]);
          blank = !v;
          if (v) appendNumberKey(key, double(*v));
        }
        if (blank || !wanted(key)) continue;
      }
      reader.read(m_filterFields, values);
      if (!meets(reader, values, def, own)) continue;
      // The key the stored bytes gave is the one the values give.
      if (!wholeNumbers) {
        key.clear();
        for (int k = 0; k < m_joinSlots.size(); ++k)
          appendKey(key, own.value(m_joinSlots[k]), m_joinNumeric[k]);
        if (wanted && !wanted(key)) continue;
      }
      reader.read(m_restFields, values);
      piece.clear();
      piece.reserve(kept.size() + 1);
      piece << i;
      for (const int f : kept) piece << values[f];
      if (Status taken = take(key, piece); !taken) return taken;
    }
  }

  // Whether the row's values meet its row of the query, as rowMeets tells,
  // its elements' values into `own` by their places: compares with elements
  // bound in another table wait.
  bool meets(const FieldReader& reader, const QVariantList& values, const TableDef& def,
             QVariantList& own) const {
    if (!reader.decided())
      for (const FieldCondition& c : m_row.conditions)
        if (!c.condition.matches(values.value(c.field))) return false;
    for (QVariant& v : own) v.clear();
    for (int b = 0; b < m_row.bindings.size(); ++b) {
      const int field = m_row.bindings[b].first;
      const QVariant& value = values[field];
      if (isNullValue(value)) return false;  // a blank joins nothing
      QVariant& bound = own[m_bindingSlots[b]];
      if (!bound.isValid())
        bound = value;
      else if (compareForSort(def.fields[field].type, bound, value) != 0)
        return false;
    }
    for (int k = 0; k < m_row.compares.size(); ++k) {
      if (m_compareSlots[k] == kNotCompared) continue;
      const ElementCompare& c = m_row.compares[k];
      const QVariant& value = values[c.field];
      if (isNullValue(value)) return false;
      const QVariant other = m_compareSlots[k] >= 0 ? own[m_compareSlots[k]] : QVariant();
      if (!compareOp(c.op, compareForSort(def.fields[c.field].type, value, other))) return false;
    }
    return true;
  }

  bool wholeNumberKeys(const FieldReader& reader) const {
    for (int k = 0; k < m_joinFields.size(); ++k)
      if (!m_joinNumeric[k] || !reader.holdsWholeNumbers(m_joinFields[k])) return false;
    return true;
  }

  // No element links the table to those before: every pair.
  Status cross(SpilledRows& before, SpilledRows& out) {
    auto rows = newRows(m_budget / 4);
    Status read = readRows(Wanted(), [&](const std::string&, const QVariantList& piece) {
      return rows->append(piece);
    });
    if (!read) return read;
    if (Status finished = rows->finish(); !finished) return finished;
    for (qint64 b = 0; b < before.rowCount(); ++b) {
      auto flat = before.row(b);
      if (!flat) return flat.status();
      for (qint64 r = 0; r < rows->rowCount(); ++r) {
        auto piece = rows->row(r);
        if (!piece) return piece.status();
        if (Status added = out.append(withPiece(*flat, *piece)); !added) return added;
      }
    }
    return Status::ok();
  }

  // A merge join, where the table is keyed on the one element that links it,
  // a whole number, and the combinations come in that element's order: both
  // are walked in key order, the table's stored keys read straight from its
  // records, and nothing is held but one key's rows. False, having written
  // what the caller drops, where the table or the combinations turn out not
  // to be in that order (or one key's rows pass a share of the budget).
  Result<bool> mergeJoin(SpilledRows& before, SpilledRows& out) {
    ForeignTable& table = *m_source.table;
    const TableDef& def = table.definition();
    if (m_joinElements.size() != 1 || !m_joinNumeric[0] || m_joinFields[0] != 0 ||
        def.keyFields < 1)
      return false;
    FieldReader reader(table, m_row.conditions);
    if (!reader.holdsWholeNumbers(0)) return false;
    const bool keyIsAll =
        m_row.bindings.size() == 1 && m_row.compares.isEmpty() && reader.decided();
    QVariantList values(def.fields.size());
    QVariantList own(m_ownNames.size());
    const QList<int>& kept = m_layout.fields(m_table);
    bool pending = false;  // a row of the table at hand, its key read
    bool ended = false;
    double key = 0;
    double lastKey = -std::numeric_limits<double>::infinity();
    bool unordered = false;
    // The next row of the table with a key.
    auto advance = [&]() -> Status {
      pending = false;
      while (true) {
        auto more = reader.next(kProgressEvery);
        if (!more) return more.status();
        if (!*more) {
          ended = true;
          return Status::ok();
        }
        const qint64 i = reader.index();
        if (m_progress && i % kProgressEvery == 0 && !m_progress(i, reader.total()))
          return cancelled();
        if (!reader.mayMeetHere()) continue;
        const std::optional<qint32> v = reader.wholeNumber(0);
        if (!v) continue;  // a blank joins nothing
        key = double(*v);
        if (key < lastKey) unordered = true;
        lastKey = key;
        pending = true;
        return Status::ok();
      }
    };
    QList<QVariantList> group;  // the table's rows of the key at hand that meet its row
    qint64 groupBytes = 0;
    bool grouped = false;
    double groupKey = 0;
    double lastCombination = -std::numeric_limits<double>::infinity();
    for (qint64 c = 0; c < before.rowCount(); ++c) {
      auto flat = before.row(c);
      if (!flat) return flat.status();
      const QVariant element = Layout::elementAt(*flat, m_joinPlaces[0]);
      if (!isPlainNumber(element)) return false;
      const double wanted = element.toDouble();
      if (wanted < lastCombination) return false;
      lastCombination = wanted;
      if (!grouped || groupKey != wanted) {
        group.clear();
        groupBytes = 0;
        grouped = true;
        groupKey = wanted;
        while (!ended && (!pending || key < wanted))
          if (Status moved = advance(); !moved) return moved;
        while (pending && key == wanted) {
          // A row whose only test is the key its stored bytes hold meets it.
          bool met = keyIsAll;
          if (keyIsAll) {
            reader.read(kept, values);
          } else {
            reader.read(m_filterFields, values);
            met = meets(reader, values, def, own);
            if (met) reader.read(m_restFields, values);
          }
          if (met) {
            QVariantList piece;
            piece.reserve(kept.size() + 1);
            piece << reader.index();
            for (const int f : kept) piece << values[f];
            groupBytes += bytesOf(piece);
            group << piece;
            if (groupBytes > std::max(m_budget / 4, kLeastPart)) return false;
          }
          if (Status moved = advance(); !moved) return moved;
        }
        if (unordered) return false;
      }
      if (group.isEmpty()) {
        if (m_keepUnmatched) {
          if (Status added = out.append(*flat); !added) return added;
        }
        continue;
      }
      for (const QVariantList& piece : group)
        if (Status added = out.append(withPiece(*flat, piece)); !added) return added;
    }
    // The rest of the table too must be in order, or a row out of it could
    // have joined one of the combinations.
    while (!ended && !unordered)
      if (Status moved = advance(); !moved) return moved;
    return !unordered;
  }

  // The combinations so far, when memory holds them, hashed by their keys,
  // and the table's rows looked up among them as they are read: the rows
  // that join are then put in the combinations' order. False, having written
  // nothing, when those rows pass a share of the budget: the table's rows
  // are then the side that is built, and spilled.
  Result<bool> joinOnCombinations(SpilledRows& before, SpilledRows& out) {
    if (before.spilled() || before.rowCount() >= (qint64(1) << 30)) return false;
    const qint32 count = qint32(before.rowCount());
    // Open addressing, each key's combinations chained in their order.
    struct Slot {
      size_t hash = 0;
      qint32 first = -1;
      qint32 last = -1;
    };
    size_t size = 16;
    while (size < size_t(count) * 2) size *= 2;
    const size_t mask = size - 1;
    std::vector<Slot> buckets(size);
    std::vector<std::string> keys(static_cast<size_t>(count));
    const std::vector<qint32>::size_type combinations = size_t(count);
    std::vector<qint32> nextSame(combinations, -1);
    const std::hash<std::string_view> hashOf;
    auto find = [&](const std::string& key, size_t hash) -> Slot& {
      size_t at = hash & mask;
      while (buckets[at].first >= 0 &&
             (buckets[at].hash != hash || keys[size_t(buckets[at].first)] != key))
        at = (at + 1) & mask;
      return buckets[at];
    };
    for (qint32 c = 0; c < count; ++c) {
      auto flat = before.row(c);
      if (!flat) return flat.status();
      keys[size_t(c)] = keyOfCombination(*flat);
      const size_t hash = hashOf(keys[size_t(c)]);
      Slot& slot = find(keys[size_t(c)], hash);
      if (slot.first < 0) {
        slot = Slot{hash, c, c};
      } else {
        nextSame[size_t(slot.last)] = c;
        slot.last = c;
      }
    }
    QList<QVariantList> pieces;
    std::vector<std::pair<qint32, qint32>> matches;  // combination, piece
    qint64 bytes = 0;
    bool tooMany = false;
    // One bit per hash, small enough to stay in the cache, tells most keys
    // no combination holds without a look into the table.
    size_t bits = 1 << 12;
    while (bits < size_t(count) * 16 && bits < (size_t(1) << 24)) bits *= 2;
    std::vector<quint64> present(bits / 64);
    auto bitOf = [&](size_t hash) { return (hash >> 24 ^ hash) & (bits - 1); };
    for (const Slot& slot : buckets)
      if (slot.first >= 0) present[bitOf(slot.hash) / 64] |= quint64(1) << (bitOf(slot.hash) % 64);
    const Slot* last = nullptr;  // the slot of the row at hand
    auto joins = [&](const std::string& key) {
      const size_t hash = hashOf(key);
      const size_t bit = bitOf(hash);
      if (!(present[bit / 64] >> (bit % 64) & 1)) return false;
      last = &find(key, hash);
      return last->first >= 0;
    };
    Status read = readRows(joins, [&](const std::string&, const QVariantList& piece) {
      const Slot& slot = *last;
      const qint32 p = qint32(pieces.size());
      pieces << piece;
      bytes += bytesOf(piece);
      for (qint32 c = slot.first; c >= 0; c = nextSame[size_t(c)]) {
        matches.emplace_back(c, p);
        bytes += qint64(sizeof(matches.back()));
      }
      if (bytes > m_budget / 2 || pieces.size() >= (qint64(1) << 30)) {
        tooMany = true;
        return Status::error(Status::Code::Cancelled, QString());
      }
      return Status::ok();
    });
    if (tooMany) return false;
    if (!read) return read;
    // The matches by combination, each combination's in row order.
    std::vector<qint32> from(size_t(count) + 1, 0);
    for (const auto& m : matches) ++from[size_t(m.first) + 1];
    for (qint32 c = 0; c < count; ++c) from[size_t(c) + 1] += from[size_t(c)];
    std::vector<qint32> placed(matches.size());
    std::vector<qint32> at(from.begin(), from.end() - 1);
    for (const auto& m : matches) placed[size_t(at[size_t(m.first)]++)] = m.second;
    for (qint32 c = 0; c < count; ++c) {
      auto flat = before.row(c);
      if (!flat) return flat.status();
      if (from[size_t(c)] == from[size_t(c) + 1]) {
        if (m_keepUnmatched) {
          if (Status added = out.append(*flat); !added) return added;
        }
        continue;
      }
      for (qint32 k = from[size_t(c)]; k < from[size_t(c) + 1]; ++k)
        if (Status added = out.append(withPiece(*flat, pieces[placed[size_t(k)]])); !added)
          return added;
    }
    return true;
  }

  // The rows of the build side, by their key, in row order.
  struct Built {
    std::unordered_map<std::string, std::vector<qsizetype>> byKey;
    QList<QVariantList> pieces;
    std::vector<std::string> keys;
    qint64 bytes = 0;
    void add(const std::string& key, const QVariantList& piece) {
      byKey[key].push_back(pieces.size());
      pieces << piece;
      keys.push_back(key);
      bytes += bytesOf(piece) + qint64(key.size()) + 64;
    }
  };

  // A bit for each combination's key hash, in a share of the budget: the
  // rows whose keys' bits are not set join nothing and are not held. (A row
  // whose bit another key set is held and joins nothing.)
  Result<std::vector<quint64>> keyBits(SpilledRows& before) {
    size_t bits = 1 << 12;
    const size_t most = size_t(std::max<qint64>(m_budget / 8, 512)) * 8;
    while (bits < size_t(before.rowCount()) * 16 && bits * 2 <= most) bits *= 2;
    std::vector<quint64> set(bits / 64);
    for (qint64 b = 0; b < before.rowCount(); ++b) {
      auto flat = before.row(b);
      if (!flat) return flat.status();
      const size_t bit = std::hash<std::string>{}(keyOfCombination(*flat)) & (bits - 1);
      set[bit / 64] |= quint64(1) << (bit % 64);
    }
    return set;
  }

  // Each combination in turn with the rows of its key, or alone (this
  // table blank) where an outer join keeps it.
  Status probe(const QVariantList& flat, const std::string& key, const Built& built,
               const std::function<Status(const QVariantList&)>& give) {
    const auto found = built.byKey.find(key);
    if (found == built.byKey.end()) return m_keepUnmatched ? give(flat) : Status::ok();
    for (const qsizetype p : found->second)
      if (Status given = give(withPiece(flat, built.pieces[p])); !given) return given;
    return Status::ok();
  }

  Status hashJoin(SpilledRows& before, SpilledRows& out) {
    const auto bits = keyBits(before);
    if (!bits) return bits.status();
    const size_t mask = bits->size() * 64 - 1;
    Built built;
    std::vector<std::unique_ptr<SpilledRows>> parts;  // once the build side spills
    const qint64 buildBudget = m_budget / 2;
    auto partOf = [&](const std::string& key) {
      return std::hash<std::string>{}(key) % parts.size();
    };
    auto toPart = [&](const std::string& key, const QVariantList& piece) {
      QVariantList row{QByteArray(key.data(), qsizetype(key.size()))};
      row << piece;
      return parts[partOf(key)]->append(row);
    };
    const Wanted isWanted = [&](const std::string& key) {
      const size_t bit = std::hash<std::string>{}(key)&mask;
      return ((*bits)[bit / 64] >> (bit % 64) & 1) != 0;
    };
    Status read =
        readRows(isWanted, [&](const std::string& key, const QVariantList& piece) -> Status {
          if (!parts.empty()) return toPart(key, piece);
          built.add(key, piece);
          if (built.bytes <= buildBudget) return Status::ok();
          // Enough parts that each, read back, fits the share.
          const qint64 rows = std::max<qint64>(1, built.pieces.size());
          const qint64 expected =
              built.bytes * std::max<qint64>(1, m_source.table->rowCount()) / rows;
          // Parts too small to be worth a file are none.
          const int count =
              int(std::clamp<qint64>(2 * expected / std::max(buildBudget, kLeastPart) + 1, 2, 256));
          for (int p = 0; p < count; ++p) parts.push_back(newRows(0));
          for (qsizetype i = 0; i < built.pieces.size(); ++i)
            if (Status moved = toPart(built.keys[size_t(i)], built.pieces[i]); !moved) return moved;
          built = Built{};
          return Status::ok();
        });
    if (!read) return read;
    auto give = [&](const QVariantList& flat) { return out.append(flat); };
    if (parts.empty()) {
      for (qint64 b = 0; b < before.rowCount(); ++b) {
        auto flat = before.row(b);
        if (!flat) return flat.status();
        if (Status probed = probe(*flat, keyOfCombination(*flat), built, give); !probed)
          return probed;
      }
      return Status::ok();
    }
    return partitionedJoin(before, parts, out);
  }

  // Each part of the build side with the combinations whose keys fall in
  // it, numbered; the parts' answers then merged back into that order.
  Status partitionedJoin(SpilledRows& before, std::vector<std::unique_ptr<SpilledRows>>& parts,
                         SpilledRows& out) {
    const size_t count = parts.size();
    // The parts go straight to their files, many of them open at once.
    std::vector<std::unique_ptr<SpilledRows>> probes;
    for (size_t p = 0; p < count; ++p) {
      if (Status finished = parts[p]->finish(); !finished) return finished;
      probes.push_back(newRows(0));
    }
    for (qint64 b = 0; b < before.rowCount(); ++b) {
      auto flat = before.row(b);
      if (!flat) return flat.status();
      const std::string key = keyOfCombination(*flat);
      QVariantList numbered{b, QByteArray(key.data(), qsizetype(key.size()))};
      numbered << *flat;
      if (Status added = probes[std::hash<std::string>{}(key) % count]->append(numbered); !added)
        return added;
    }
    std::vector<std::unique_ptr<SpilledRows>> answers;
    for (size_t p = 0; p < count; ++p) {
      if (Status finished = probes[p]->finish(); !finished) return finished;
      Built built;
      for (qint64 r = 0; r < parts[p]->rowCount(); ++r) {
        auto row = parts[p]->row(r);
        if (!row) return row.status();
        const QByteArray key = row->takeFirst().toByteArray();
        built.add(std::string(key.constData(), size_t(key.size())), *row);
      }
      parts[p].reset();
      auto answer = newRows(0);
      for (qint64 r = 0; r < probes[p]->rowCount(); ++r) {
        auto row = probes[p]->row(r);
        if (!row) return row.status();
        const QVariant number = row->takeFirst();
        const QByteArray key = row->takeFirst().toByteArray();
        Status probed = probe(*row, std::string(key.constData(), size_t(key.size())), built,
                              [&](const QVariantList& flat) {
                                QVariantList numbered{number};
                                numbered << flat;
                                return answer->append(numbered);
                              });
        if (!probed) return probed;
      }
      probes[p].reset();
      if (Status finished = answer->finish(); !finished) return finished;
      answers.push_back(std::move(answer));
    }
    return mergeByNumber(answers, out);
  }

  // Each part's answer is in the combinations' order; so is the merge.
  static Status mergeByNumber(std::vector<std::unique_ptr<SpilledRows>>& answers,
                              SpilledRows& out) {
    struct Head {
      qint64 number;
      size_t part;
      qint64 at;
      QVariantList row;
    };
    auto after = [](const Head& a, const Head& b) {
      return a.number != b.number ? a.number > b.number : a.part > b.part;
    };
    std::priority_queue<Head, std::vector<Head>, decltype(after)> heads(after);
    auto push = [&](size_t part, qint64 at) -> Status {
      if (at >= answers[part]->rowCount()) return Status::ok();
      auto row = answers[part]->row(at);
      if (!row) return row.status();
      const qint64 number = row->takeFirst().toLongLong();
      heads.push(Head{number, part, at, std::move(row).value()});
      return Status::ok();
    };
    for (size_t p = 0; p < answers.size(); ++p)
      if (Status pushed = push(p, 0); !pushed) return pushed;
    while (!heads.empty()) {
      Head head = heads.top();
      heads.pop();
      if (Status added = out.append(head.row); !added) return added;
      if (Status pushed = push(head.part, head.at + 1); !pushed) return pushed;
    }
    return Status::ok();
  }

  Plan& m_plan;
  const Layout& m_layout;
  int m_table;
  TableSpec& m_source;
  const RowSpec& m_row;
  QStringList m_joinElements;
  bool m_keepUnmatched;
  qint64 m_budget;
  const TaskProgress& m_progress;
  QList<int> m_filterFields;
  QList<int> m_restFields;
  // The elements the table's row binds, each once, and each binding's,
  // compare's (kNotCompared: bound in another table) and join element's
  // place among them.
  static constexpr int kNotCompared = -2;
  QStringList m_ownNames;
  QList<int> m_bindingSlots;
  QList<int> m_compareSlots;
  QList<int> m_joinSlots;
  QList<int> m_joinFields;  // the field that binds each join element
  QList<bool> m_joinNumeric;
  QList<QList<Layout::Place>> m_joinPlaces;
};

}  // namespace

Result<std::unique_ptr<SpilledRows>> joinedRows(Plan& plan, const Layout& layout,
                                                qint64 memoryBudget, const TaskProgress& progress) {
  auto combinations =
      std::make_unique<SpilledRows>(TableDef{}, ForeignTableInfo{}, memoryBudget / 4);
  if (Status added = combinations->append(layout.start()); !added) return added;
  if (Status finished = combinations->finish(); !finished) return finished;
  QSet<QString> bound;     // by the tables joined so far
  bool inclusive = false;  // whether one of them keeps every row
  for (const int t : layout.order()) {
    const RowSpec& row = plan.tables[size_t(t)].rows.first();
    // An insert's rows are to come, not read; a set's are read on their own.
    if (!joinsRows(row)) continue;
    QStringList joinElements;
    for (const auto& binding : row.bindings)
      if (bound.contains(binding.second) && !joinElements.contains(binding.second))
        joinElements << binding.second;
    Step step(plan, layout, t, joinElements, inclusive && !joinElements.isEmpty(), memoryBudget,
              progress);
    auto next = step.run(*combinations);
    if (!next) return next.status();
    combinations = std::move(next).value();
    for (const auto& binding : row.bindings) bound.insert(binding.second);
    inclusive = inclusive || row.inclusive;
  }
  return combinations;
}

}  // namespace host::query
