#include "paradox/formatted_memo.h"

#include "paradox/paradox_format.h"

namespace host::paradox {

namespace {

constexpr int kLengthAt = 4;
constexpr int kFirstTextAt = 8;
// The runs before the text are few; the text starts within this many bytes.
constexpr int kLatestTextStart = 512;

}  // namespace

std::optional<QByteArray> formattedMemoText(const QByteArray& value) {
  if (value.size() < kFirstTextAt + 1) return std::nullopt;
  const qint64 length = le32(value.constData() + kLengthAt);  // with its NUL
  if (length < 1 || length > value.size() - kFirstTextAt) return std::nullopt;
  // The text is the one run of `length - 1` bytes without a NUL that ends in one.
  const qint64 latest = qMin<qint64>(kLatestTextStart, value.size() - length);
  for (qint64 start = kFirstTextAt; start <= latest; ++start) {
    if (value[start + length - 1] != '\0') continue;
    const QByteArray text = value.mid(start, length - 1);
    if (!text.contains('\0')) return text;
  }
  return std::nullopt;
}

}  // namespace host::paradox
