// The records that the DOS find services fill in, byte offsets from their
// start; numbers are little-endian (little_endian.h).
//
// 4Eh/4Fh fill the disk transfer area (set with 1Ah): 21 bytes that the
// services keep for themselves, then the entry found. 714Eh/714Fh fill the
// long-name find record at ES:DI: attributes, three file times (creation,
// last access, last write), the size in two halves, the long name and the
// short one.
#pragma once

#include <cstddef>

namespace FindAreaAt {
constexpr size_t Attributes = 0x15;  // one byte
constexpr size_t Time = 0x16;        // DOS packed time
constexpr size_t Date = 0x18;        // DOS packed date
constexpr size_t Size = 0x1A;        // 32 bits
constexpr size_t Name = 0x1E;        // 8.3 name and its NUL
constexpr size_t NameSize = 13;
}  // namespace FindAreaAt

namespace LongFindRecordAt {
constexpr size_t Attributes = 0x00;  // 32 bits
constexpr size_t Times = 0x04;       // three 8-byte times
constexpr size_t TimeSize = 8;       // a 64-bit file time, or DOS time and date (SI = 1)
constexpr size_t SizeHigh = 0x1C;
constexpr size_t SizeLow = 0x20;
constexpr size_t Name = 0x2C;        // the long name and its NUL
constexpr size_t NameSize = 260;
constexpr size_t ShortName = 0x130;  // the short name and its NUL
constexpr size_t ShortNameSize = 14;
constexpr size_t RecordSize = 318;
}  // namespace LongFindRecordAt
