// The variables of the statement being parsed: their table, its records in the pool, and
// the checks of their usage that close every statement.
#pragma once
#include <cstdint>

#include "frontend/lexer.h"
#include "model/space.h"

namespace vesk {

constexpr uint32_t kMaxStmtVars = 50;

// Usage word bits of a statement variable.
enum VarUse : uint32_t {
  VU_SINGLE = 0x1,
  VU_LIST = 0x2,
  VU_BOUND_BY_ARG = 0x4,
  VU_ASSIGNED = 0x8,
  VU_IN_EXPR = 0x100,
  VU_IN_COND = 0x1000,
};

struct StmtVar {
  Addr name;
  uint32_t use;    // VarUse bits
  bool seenOnce;   // seen only once so far
  SourcePoint at;  // where it was first seen
};

struct StmtVarTable {
  StmtVar vars[kMaxStmtVars];  // in order of first sighting
  uint32_t count = 0;          // variables in the table
  void Reset() { count = 0; }
};

StmtVarTable& StmtVars();
void ClearStmtVars();
// The number of variable `name` in the table, adding it when new (a second sighting
// clears seenOnce). Reports "Number of variables in formula exceeds 50" and returns -1
// for a 51st variable.
int StmtVarIndex(Addr name);
// StmtVarIndex, then the VarUse bits use added to the variable's usage word; -1 as there.
int AddStmtVarUse(Addr name, uint32_t use);
// The table as 6-byte VarEntry records in the pool (usage byte: use & 3, bit 7 seen once).
Addr EmitVarTable();

// The variable checks after a statement; reports with ErrorNote; true when any was reported.
bool CheckStatementVariables(bool suppressOnceWarnings);

}  // namespace vesk
