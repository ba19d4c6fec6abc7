#pragma once

#include <QImage>
#include <QSize>
#include <QVariant>

#include "paradox/status.h"
#include "paradox/table_def.h"

namespace host {

// What a grid keeps of a row: a memo longer than a cell can show is cut to
// its first characters, so the rows a window holds cost about the same
// whatever the memos in them hold. The whole value is read again when the
// user opens it.
constexpr int kMemoPreviewChars = 500;
Result<QVariantList> previewRow(const TableDef& def, Result<QVariantList> row);

// A picture decoded at thumbnail size, straight from its bytes: one that
// would have to be decoded whole first and claims more pixels than
// `maxPixels` is not decoded at all (a null image), so no picture costs a
// grid more than a bounded time and memory.
QImage decodeThumbnail(const QByteArray& bytes, int height, qint64 maxPixels = 16LL << 20);

}  // namespace host
