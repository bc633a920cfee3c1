// Stack blocks of the address space, sized from the directives and the options.
#include "model/stacks.h"

#include "model/records.h"

#include "model/options.h"
#include "model/program.h"
#include "model/toolkit.h"

namespace vesk {

namespace {

StackBlock gMainStack;
StackBlock gDataArea;

// A reported failure of a stack allocation: the process cannot go on without it.
[[noreturn]] void StackAllocationFailed() {
  StopWithBox("Memory allocation", "Failed to allocate memory for stack", kExitOutOfMemory);
}

uint32_t UnitsFrom(uint32_t directive, bool checked, uint32_t option, uint32_t fallback) {
  if (directive) return directive;
  if (checked && option) return option;
  return fallback;
}

}  // namespace

StackBlock& MainStackBlock() { return gMainStack; }
StackBlock& DataAreaBlock() { return gDataArea; }

void AllocStack(StackBlock& block, uint64_t newSize) {
  if (block.base && block.size == newSize) return;
  SpaceFree(block.base);
  block.base = 0;
  block.size = 0;
  if (newSize == 0 || newSize > UINT32_MAX - ValueCell::kAreaSlack) StackAllocationFailed();
  // The data area's last cells are the goal's: the slack keeps a wide write inside the block.
  Addr base = SpaceTryAlloc(static_cast<uint32_t>(newSize) + ValueCell::kAreaSlack);
  if (!base) StackAllocationFailed();
  block.base = base;
  block.size = static_cast<uint32_t>(newSize);
}

uint32_t MainStackUnits() {
  const Options& o = CurrentOptions();
  return UnitsFrom(Program().mainDirective, o.mainChecked, o.mainSize, kDefaultMainUnits);
}

uint32_t DataAreaUnits() {
  const Options& o = CurrentOptions();
  return UnitsFrom(Program().dataDirective, o.dataChecked, o.dataSize, kDefaultDataUnits);
}

}  // namespace vesk
