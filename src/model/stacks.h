// The two big blocks of the machine: the main stack and the data area (trail, data
// stack and the goal's variable area). Both live in the address space and are kept
// from one compile or run to the next while their size stays the same.
#pragma once
#include <cstdint>

#include "model/space.h"

namespace vesk {

constexpr uint32_t kMainStackUnit = 0x20000;  // bytes per unit of the main directive
constexpr uint32_t kDataAreaUnit = 0x40000;   // bytes per unit of the data directive
constexpr uint32_t kDefaultMainUnits = 2;
constexpr uint32_t kDefaultDataUnits = 3;

struct StackBlock {
  Addr base = 0;      // first byte, 0 while nothing is allocated
  uint32_t size = 0;  // bytes
  Addr last() const { return base + size - 1; }
};

StackBlock& MainStackBlock();
StackBlock& DataAreaBlock();

// Gives block newSize bytes: keeps it when it already has that size, else frees it and
// allocates the new size. A failed allocation (a size that does not fit the address
// space included) shows "Failed to allocate memory for stack" titled "Memory
// allocation" and ends the process with the out-of-memory exit code; never returns then.
void AllocStack(StackBlock& block, uint64_t newSize);

// Units of the main stack: the main directive, else the Main option when its check box
// is on and its value is not 0, else 2.
uint32_t MainStackUnits();
// Units of the data area, by the same rule with the data directive and the Data option.
uint32_t DataAreaUnits();

}  // namespace vesk
