// The compiler's tables: the pool, the interned names, the atoms, the constants and the
// domains. One instance (gTables) holds them; Reset empties them at each compilation.
#pragma once
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "model/space.h"
#include "model/symbols.h"

namespace vesk {

// The name table starts with this many buckets and doubles whenever the names outnumber
// them, so chains stay short however many distinct names a program has.
constexpr uint32_t kFirstNameBuckets = 1u << 14;

struct PoolBlock {
  Addr start;     // first byte in the address space
  uint32_t size;  // bytes
  bool free;      // not handed out since the last reset
};

// Allocation goes on in one of two open regions, so that a large request does not waste
// the rest of the block being used.
struct PoolRegion {
  Addr next = 0;      // next free byte
  uint32_t left = 0;  // bytes left in the region
};

struct PoolState {
  std::vector<PoolBlock> blocks;  // every block ever taken, kept for reuse
  PoolRegion regions[2];          // the two regions being filled
  // Marks every block free and empties both regions; the memory is kept.
  void Reset();
};

struct TablesState {
  PoolState pool;                                                           // compile-time pool
  std::vector<Addr> nameBuckets = std::vector<Addr>(kFirstNameBuckets, 0);  // power of two
  uint32_t nameCount = 0;                                                   // interned names
  std::vector<Addr> atoms;                         // interned name of each atom number
  std::unordered_map<Addr, ConstEntry> constants;  // by interned name
  std::vector<DomainEntry> domains;                // by domain index
  // What each atom constant followed so far finally stands for (0: a cycle). A new
  // definition can only lengthen a chain at its end, where resolution goes on; one that
  // replaces a constant empties the map.
  std::unordered_map<Addr, Addr> constantTargets;
  // Empties names, atoms, constants and domains and resets the pool (the program store,
  // which points into the pool, is reset beside it by ResetEngine).
  void Reset();
};

extern TablesState gTables;

}  // namespace vesk
