/*
 * Carves byte-packed records off the front of two open regions, each the unused rest of a block.
 * When neither has room, one region moves on to a free or newly allocated block. Single records
 * are not returned; a reset frees all blocks together and empties both regions.
 */
#include "model/pool.h"

#include "model/tables.h"
#include "model/toolkit.h"

namespace vesk {

namespace {

PoolState& gPool = gTables.pool;

// A block of at least n bytes: a free one from the list, else a new one.
PoolBlock& TakeBlock(uint32_t n) {
  PoolState& s = gPool;
  for (PoolBlock& b : s.blocks)
    if (b.free && b.size >= n) {
      b.free = false;
      return b;
    }
  if (s.blocks.size() == s.blocks.capacity())
    s.blocks.reserve(s.blocks.empty() ? 20 : s.blocks.size() + 10);
  uint32_t size = n > kPoolBlockSize ? n : kPoolBlockSize;
  s.blocks.push_back({SpaceAlloc(size), size, false});
  SpaceMarkDead(s.blocks.back().start, size);  // live record by record
  return s.blocks.back();
}

}  // namespace

Addr PoolAlloc(uint32_t n) {
  if (n == 0) return 0;
  PoolState& s = gPool;
  uint32_t record = n;
  // The sum is taken in 64 bits because a wrapped 32-bit one would pass as a small request.
  if (uint64_t{n} + kPoolRedZone > UINT32_MAX) OutOfMemory();
  n += kPoolRedZone;
  PoolRegion* r = nullptr;
  if (s.regions[0].left >= n)
    r = &s.regions[0];
  else if (s.regions[1].left >= n)
    r = &s.regions[1];
  else {
    // The region with less left is given up, its rest unused until the reset: with 100 and 40
    // bytes left, a request for 200 replaces the second and loses 40.
    r = s.regions[0].left <= s.regions[1].left ? &s.regions[0] : &s.regions[1];
    PoolBlock& b = TakeBlock(n);
    r->next = b.start;
    r->left = b.size;
  }
  Addr a = r->next;
  r->next += n;
  r->left -= n;
  SpaceMarkLive(a, record);
  return a;
}

Addr PoolAllocZeroed(uint32_t n) {
  Addr a = PoolAlloc(n);
  if (a) Fill(a, 0, n);
  return a;
}

Addr PoolCopy(Addr src, uint32_t n) {
  Addr a = PoolAlloc(n);
  if (a) CopyBytes(a, src, n);
  return a;
}

Addr PoolString(const char* text, uint32_t length) {
  Addr a = PoolAlloc(length + 1);
  std::memcpy(HostPtr(a, length), text, length);
  Wr8(a + length, 0);
  return a;
}

void PoolState::Reset() {
  for (PoolBlock& b : blocks) {
    b.free = true;
    SpaceMarkDead(b.start, b.size);
  }
  regions[0] = regions[1] = PoolRegion{};
}

uint32_t PoolBlockCount() { return static_cast<uint32_t>(gPool.blocks.size()); }

uint64_t PoolBlockBytes() {
  uint64_t total = 0;
  for (const PoolBlock& b : gPool.blocks) total += b.size;
  return total;
}

}  // namespace vesk
