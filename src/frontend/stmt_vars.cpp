#include "frontend/errors.h"
#include "frontend/messages.h"
#include "frontend/parser.h"
#include "model/pool.h"

namespace vesk {

namespace {
StmtVarTable gVars;
// A variable's usage byte in the emitted table is the low bits of its usage word.
static_assert(uint32_t{VU_SINGLE} == kUsageSingle && uint32_t{VU_LIST} == kUsageList);
}  // namespace

StmtVarTable& StmtVars() { return gVars; }

void ClearStmtVars() { gVars.count = 0; }

int StmtVarIndex(Addr name) {
  for (uint32_t i = 0; i < gVars.count; ++i)
    if (gVars.vars[i].name == name) {
      gVars.vars[i].seenOnce = false;
      return static_cast<int>(i);
    }
  if (gVars.count == kMaxStmtVars) {
    ErrorAtNum(msg::kTooManyVariables, kMaxStmtVars);
    return -1;
  }
  gVars.vars[gVars.count] = StmtVar{name, 0, true};
  return static_cast<int>(gVars.count++);
}

int AddStmtVarUse(Addr name, uint32_t use) {
  int index = StmtVarIndex(name);
  if (index >= 0) gVars.vars[index].use |= use;
  return index;
}

Addr EmitVarTable() {
  if (gVars.count == 0) return 0;
  Addr table = PoolAllocZeroed(gVars.count * VarEntry::kSize);
  for (uint32_t i = 0; i < gVars.count; ++i) {
    const StmtVar& v = gVars.vars[i];
    VarEntry e = VarEntry{table}.at(i);
    e.set_name(v.name);
    e.set_usage(static_cast<uint8_t>((v.use & (kUsageSingle | kUsageList)) |
                                     (v.seenOnce ? kUsageSeenOnce : 0)));
  }
  return table;
}

}  // namespace vesk
