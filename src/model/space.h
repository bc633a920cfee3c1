// The one 32-bit address space: every compiled record, pool block, stack and
// static area lives here and is named by a uint32_t address (0 is null).
#pragma once
#include <cstdint>
#include <cstring>

namespace vesk {

using Addr = uint32_t;

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "records are little-endian");

namespace space_detail {
extern uint8_t* base;
}

// Host pointer of an address; valid until the process ends (the range never moves).
inline uint8_t* HostPtr(Addr a) { return space_detail::base + a; }
inline const char* HostStr(Addr a) { return reinterpret_cast<const char*>(space_detail::base + a); }

inline uint8_t Rd8(Addr a) { return space_detail::base[a]; }
inline uint16_t Rd16(Addr a) {
  uint16_t v;
  std::memcpy(&v, space_detail::base + a, 2);
  return v;
}
inline uint32_t Rd32(Addr a) {
  uint32_t v;
  std::memcpy(&v, space_detail::base + a, 4);
  return v;
}
inline int32_t RdI32(Addr a) { return static_cast<int32_t>(Rd32(a)); }
inline void Wr8(Addr a, uint8_t v) { space_detail::base[a] = v; }
inline void Wr16(Addr a, uint16_t v) { std::memcpy(space_detail::base + a, &v, 2); }
inline void Wr32(Addr a, uint32_t v) { std::memcpy(space_detail::base + a, &v, 4); }
inline void Fill(Addr a, uint8_t v, uint32_t n) {
  uint8_t* p = space_detail::base + a;
  // Frames and cells are small: eight bytes a store beats the call for them.
  if (n <= 64) {
    uint64_t word = 0x0101010101010101ull * v;
    for (; n >= 8; n -= 8, p += 8) std::memcpy(p, &word, 8);
    for (; n > 0; --n) *p++ = v;
    return;
  }
  std::memset(p, v, n);
}
inline void CopyBytes(Addr dst, Addr src, uint32_t n) {
  std::memmove(space_detail::base + dst, space_detail::base + src, n);
}
inline bool SameBytes(Addr x, Addr y, uint32_t n) {
  return std::memcmp(space_detail::base + x, space_detail::base + y, n) == 0;
}

// Reserves the range on first use. Returns the address of n fresh bytes (not zeroed),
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
// True when [a, a+n) lies inside the committed part of the space.
bool SpaceContains(Addr a, uint32_t n);
// Lowers the ceiling of the space (tests use it to reach OutOfMemory); 0 restores the default.
void SpaceSetLimitForTest(uint64_t bytes);

}  // namespace vesk
