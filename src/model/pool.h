// The compile-time pool: byte-packed allocation from blocks of the address space,
// reset as a whole at each compilation and reused by the next one.
#pragma once
#include <cstdint>

#include "model/space.h"

namespace vesk {

constexpr uint32_t kPoolBlockSize = 32768;
// Dead bytes after every record in the checked space: each record is a block of its own
// there, and an access that runs past it is reported. None otherwise (records are packed).
constexpr uint32_t kPoolRedZone = kCheckedSpace ? 8 : 0;

// n bytes from the pool (no alignment); 0 for n == 0. Ends in OutOfMemory on failure.
// Records are live until the pool is reset.
Addr PoolAlloc(uint32_t n);
// As PoolAlloc, the bytes zeroed.
Addr PoolAllocZeroed(uint32_t n);
// A pool copy of n bytes at src.
Addr PoolCopy(Addr src, uint32_t n);
// A NUL-terminated pool copy of text.
Addr PoolString(const char* text, uint32_t length);
// Number of blocks the pool holds (in use or free) and their total size, for tests.
uint32_t PoolBlockCount();
uint64_t PoolBlockBytes();

}  // namespace vesk
