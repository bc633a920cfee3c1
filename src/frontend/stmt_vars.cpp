// The variables of the statement being parsed, their records, and the checks of their
// usage that close every statement.
#include "frontend/stmt_vars.h"

#include <string>

#include "frontend/errors.h"
#include "frontend/front_end.h"
#include "frontend/messages.h"
#include "model/pool.h"
#include "model/program.h"
#include "model/records.h"
#include "model/symbols.h"

namespace vesk {

namespace {
// State shared by the whole statement: entries pile up here until ClearStmtVars sets the count
// back to 0. Old slots keep their contents, so only those below count may be read.
StmtVarTable& gVars = gFrontEnd.stmtVars;
// A variable's usage byte in the emitted table is the low bits of its usage word.
static_assert(uint32_t{VU_SINGLE} == kUsageSingle && uint32_t{VU_LIST} == kUsageList);

// "Variable NAME" followed by suffix, as the variable checks report it.
std::string VariableText(const StmtVar& v, const char* suffix) {
  std::string text = msg::kVariablePrefix;
  text += NameText(v.name);
  text += suffix;
  return text;
}

}  // namespace

StmtVarTable& StmtVars() { return gVars; }

void ClearStmtVars() { gVars.Reset(); }

// Every lookup of a known name counts as another sighting, so call this once per occurrence in the
// source, not merely to fetch an index.
int StmtVarIndex(Addr name) {
  for (uint32_t i = 0; i < gVars.count; ++i)
    if (gVars.vars[i].name == name) {
      gVars.vars[i].seenOnce = false;
      return static_cast<int>(i);
    }
  // Tested after the search, so names already in a full table still resolve; only a new one fails,
  // before it could write past the array.
  if (gVars.count == kMaxStmtVars) {
    ErrorAtNum(msg::kTooManyVariables, kMaxStmtVars);
    return -1;
  }
  // The position comes from the current token, so the variable must still be current when it is
  // first added.
  gVars.vars[gVars.count] = StmtVar{name, 0, true, CurToken().start};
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
    // The mask drops the binding and context bits: a use of 0x105 seen once is stored as 0x81.
    e.set_usage(static_cast<uint8_t>((v.use & (kUsageSingle | kUsageList)) |
                                     (v.seenOnce ? kUsageSeenOnce : 0)));
  }
  return table;
}

bool CheckStatementVariables(bool suppressOnceWarnings) {
  bool reported = false;
  auto report = [&](const StmtVar& v, const char* suffix) {
    ErrorNote(VariableText(v, suffix), !reported, &v.at);
    reported = true;
  };
  StmtVarTable& table = StmtVars();
  for (uint32_t i = 0; i < table.count; ++i) {
    const StmtVar& v = table.vars[i];
    bool bound = (v.use & (VU_BOUND_BY_ARG | VU_ASSIGNED)) != 0;
    // The tests are independent, so one variable can be reported several times: a use of 0x1103
    // fails all four.
    if ((v.use & VU_IN_COND) && !bound) report(v, msg::kUnboundInCondition);
    if ((v.use & VU_IN_COND) && (v.use & VU_LIST)) report(v, msg::kListInCondition);
    if ((v.use & VU_IN_EXPR) && !bound) report(v, msg::kUnboundInExpression);
    if ((v.use & VU_SINGLE) && (v.use & VU_LIST)) report(v, msg::kSingleAndList);
    // A warning leaves reported unchanged, so it does not fail the statement.
    if (v.seenOnce && !suppressOnceWarnings)
      WarnAt(&WarningCounters::oddVariables, v.at,
             msg::kWarnOddVariable + std::string(NameText(v.name)));
  }
  return reported;
}

}  // namespace vesk
