#include "model/pool.h"

#include <vector>

namespace vesk {

namespace {

struct Block {
  Addr start;
  uint32_t size;
  bool free;
};

struct Region {
  Addr next = 0;
  uint32_t left = 0;
};

struct PoolState {
  std::vector<Block> blocks;
  Region regions[2];
};

PoolState& State() {
  static PoolState s;
  return s;
}

// A block of at least n bytes: a free one from the list, else a new one.
Block& TakeBlock(uint32_t n) {
  PoolState& s = State();
  for (Block& b : s.blocks)
    if (b.free && b.size >= n) {
      b.free = false;
      return b;
    }
  if (s.blocks.size() == s.blocks.capacity())
    s.blocks.reserve(s.blocks.empty() ? 20 : s.blocks.size() + 10);
  uint32_t size = n > kPoolBlockSize ? n : kPoolBlockSize;
  s.blocks.push_back({SpaceAlloc(size), size, false});
  return s.blocks.back();
}

}  // namespace

Addr PoolAlloc(uint32_t n) {
  if (n == 0) return 0;
  PoolState& s = State();
  Region* r = nullptr;
  if (s.regions[0].left >= n)
    r = &s.regions[0];
  else if (s.regions[1].left >= n)
    r = &s.regions[1];
  else {
    r = s.regions[0].left <= s.regions[1].left ? &s.regions[0] : &s.regions[1];
    Block& b = TakeBlock(n);
    r->next = b.start;
    r->left = b.size;
  }
  Addr a = r->next;
  r->next += n;
  r->left -= n;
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
  std::memcpy(HostPtr(a), text, length);
  Wr8(a + length, 0);
  return a;
}

void PoolReset() {
  PoolState& s = State();
  for (Block& b : s.blocks) b.free = true;
  s.regions[0] = s.regions[1] = Region{};
}

uint32_t PoolBlockCount() { return static_cast<uint32_t>(State().blocks.size()); }

uint64_t PoolBlockBytes() {
  uint64_t total = 0;
  for (const Block& b : State().blocks) total += b.size;
  return total;
}

}  // namespace vesk
