#pragma once

#include <QtGlobal>

namespace host::paradox {

// Of eight bytes read as a little-endian word (the first byte lowest), the
// mask of those before the first zero byte; all ones when none is zero.
// Text in a record ends at its first zero byte, found so a word at a time.
inline quint64 bytesBeforeZero(quint64 w) {
  constexpr quint64 kOnes = 0x0101010101010101ull;
  constexpr quint64 kHighs = 0x8080808080808080ull;
  // The lowest bit set marks the first zero byte exactly.
  const quint64 zeros = (w - kOnes) & ~w & kHighs;
  return zeros == 0 ? ~quint64(0) : ((zeros & -zeros) >> 7) - 1;
}

}  // namespace host::paradox
