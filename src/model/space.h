// The one 32-bit address space: every compiled record, pool block, stack and
// static area lives here and is named by a uint32_t address (0 is null).
#pragma once
#include <cstdint>
#include <cstring>

namespace vesk {

using Addr = uint32_t;

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "records are little-endian");

#ifndef VESK_CHECKED_SPACE
#define VESK_CHECKED_SPACE 0
#endif

// The checked space (the sanitizer build): every block is tracked, with red zones between
// blocks, and every accessor below checks that its bytes lie inside one live block; a
// violation ends in the failure box naming the address. Without it the checks compile away.
inline constexpr bool kCheckedSpace = VESK_CHECKED_SPACE != 0;

namespace space_detail {
extern uint8_t* const base;
// Checked space only: one byte for each byte of the space, 1 inside a live block, else 0.
extern uint8_t* const live;
// Checked space only: the failure box for an access of n bytes at a; never returns.
[[noreturn]] void Violation(Addr a, uint64_t n);
// Checked space only: one byte for each byte of the space, the width of the value cell
// that starts there when its variable area was last laid out, else 0.
extern uint8_t* const cells;
// Checked space only: the failure box for a write of n bytes into the cell at a, which
// holds width bytes; never returns.
[[noreturn]] void CellViolation(Addr a, uint32_t n, uint32_t width);
}  // namespace space_detail

// Checked space only: ends in the failure box unless [a, a+n) lies inside one live block
// (red zones keep any two blocks apart, so "every byte is live" is the same thing).
// Otherwise it does nothing.
inline void CheckLive(Addr a, uint64_t n) {
  if constexpr (kCheckedSpace) {
    const uint8_t* live = space_detail::live + a;
    if (n <= 8) {
      for (uint64_t i = 0; i < n; ++i)
        if (!live[i]) space_detail::Violation(a, n);
    } else if (uint64_t{a} + n > (uint64_t{1} << 32) || std::memchr(live, 0, n)) {
      space_detail::Violation(a, n);
    }
  }
}

// Host pointer of an address; valid until the process ends (the range never moves).
// The checked space requires a to lie in a live block, and the text of HostStr (its NUL
// included) to end inside it.
inline uint8_t* HostPtr(Addr a) {
  CheckLive(a, 1);
  return space_detail::base + a;
}
// The address of a host pointer into the range (the inverse of HostPtr; nothing checked).
inline Addr AddrOfHost(const uint8_t* p) { return static_cast<Addr>(p - space_detail::base); }
// As HostPtr, for n bytes at a (n may be 0).
inline uint8_t* HostPtr(Addr a, uint32_t n) {
  CheckLive(a, n);
  return space_detail::base + a;
}
const char* CheckedHostStr(Addr a);
inline const char* HostStr(Addr a) {
  if constexpr (kCheckedSpace) return CheckedHostStr(a);
  return reinterpret_cast<const char*>(space_detail::base + a);
}

inline uint8_t Rd8(Addr a) {
  CheckLive(a, 1);
  return space_detail::base[a];
}
inline uint16_t Rd16(Addr a) {
  uint16_t v;
  CheckLive(a, 2);
  std::memcpy(&v, space_detail::base + a, 2);
  return v;
}
inline uint32_t Rd32(Addr a) {
  uint32_t v;
  CheckLive(a, 4);
  std::memcpy(&v, space_detail::base + a, 4);
  return v;
}
inline int32_t RdI32(Addr a) { return static_cast<int32_t>(Rd32(a)); }
inline void Wr8(Addr a, uint8_t v) {
  CheckLive(a, 1);
  space_detail::base[a] = v;
}
inline void Wr16(Addr a, uint16_t v) {
  CheckLive(a, 2);
  std::memcpy(space_detail::base + a, &v, 2);
}
inline void Wr32(Addr a, uint32_t v) {
  CheckLive(a, 4);
  std::memcpy(space_detail::base + a, &v, 4);
}
inline void Fill(Addr a, uint8_t v, uint32_t n) {
  CheckLive(a, n);
  uint8_t* p = space_detail::base + a;
  if (n > 64) {
    std::memset(p, v, n);
    return;
  }
  // Frames and cells are small. Overlapping stores from both ends cover them without a
  // loop, which the compiler would turn into a string instruction slow to start.
  uint64_t w8 = 0x0101010101010101ull * v;
  uint32_t w4 = static_cast<uint32_t>(w8);
  if (n >= 8) {
    std::memcpy(p, &w8, 8);
    std::memcpy(p + n - 8, &w8, 8);
    if (n <= 16) return;
    std::memcpy(p + 8, &w8, 8);
    std::memcpy(p + n - 16, &w8, 8);
    if (n <= 32) return;
    std::memcpy(p + 16, &w8, 8);
    std::memcpy(p + 24, &w8, 8);
    std::memcpy(p + n - 32, &w8, 8);
    std::memcpy(p + n - 24, &w8, 8);
    return;
  }
  if (n >= 4) {
    std::memcpy(p, &w4, 4);
    std::memcpy(p + n - 4, &w4, 4);
    return;
  }
  for (uint32_t i = 0; i < n; ++i) p[i] = v;
}
inline void CopyBytes(Addr dst, Addr src, uint32_t n) {
  CheckLive(dst, n);
  CheckLive(src, n);
  std::memmove(space_detail::base + dst, space_detail::base + src, n);
}
inline bool SameBytes(Addr x, Addr y, uint32_t n) {
  CheckLive(x, n);
  CheckLive(y, n);
  return std::memcmp(space_detail::base + x, space_detail::base + y, n) == 0;
}

// Returns the address of n fresh bytes (not zeroed),
// reusing a freed block of at least n bytes when one exists; ends in OutOfMemory when
// the space cannot hold n more bytes. n == 0 returns 0.
Addr SpaceAlloc(uint32_t n);
// As SpaceAlloc, but returns 0 instead of ending in OutOfMemory when the space cannot
// hold n more bytes (callers with their own failure box use it).
Addr SpaceTryAlloc(uint32_t n);
// Same as SpaceAlloc but the bytes are zero.
Addr SpaceAllocZeroed(uint32_t n);
// Gives a block back for later SpaceAlloc calls; a null address is ignored.
void SpaceFree(Addr a);
// Bytes committed so far (the high-water mark of the space, in bytes).
uint64_t SpaceCommitted();
// True when [a, a+n) lies inside the committed part of the space (in the checked space:
// inside one live block, so that reading it passes the checks).
bool SpaceContains(Addr a, uint32_t n);
// Checked space only: marks [a, a+n) live, or dead, inside a block that its owner carves
// into blocks of its own (the pool's records); no effect otherwise.
inline void SpaceMarkLive(Addr a, uint32_t n) {
  if constexpr (kCheckedSpace) std::memset(space_detail::live + a, 1, n);
}
inline void SpaceMarkDead(Addr a, uint32_t n) {
  if constexpr (kCheckedSpace) std::memset(space_detail::live + a, 0, n);
}
// Checked space only: [a, a+n) is laid out afresh as a variable area; its cells are then
// marked one by one with SpaceMarkCell. No effect otherwise.
inline void SpaceClearCells(Addr a, uint32_t n) {
  if constexpr (kCheckedSpace) std::memset(space_detail::cells + a, 0, n);
}
inline void SpaceMarkCell(Addr a, uint8_t width) {
  if constexpr (kCheckedSpace) space_detail::cells[a] = width;
}
// Checked space only: ends in the failure box unless a cell of at least n bytes starts at
// a (a nine-byte list value never lands in a five-byte cell). No effect otherwise.
inline void CheckCellWrite(Addr a, uint32_t n) {
  if constexpr (kCheckedSpace) {
    uint8_t width = space_detail::cells[a];
    if (width < n) space_detail::CellViolation(a, n, width);
  }
}

// The end of the highest block handed out so far, red zone included: the ceiling at which
// no block handed out so far would have failed.
uint64_t SpaceTop();
// Lowers the ceiling of the space (tests use it to reach OutOfMemory); 0 restores the default.
void SpaceSetLimitForTest(uint64_t bytes);

}  // namespace vesk
