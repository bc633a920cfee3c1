// Linking: completes the records of a compiled program and goal so that the machine
// can run them, in the fixed order of the steps below.
#pragma once
#include <cstdint>

#include "model/records.h"

namespace vesk {

// Runs every linking step; errors go to the compile error list. Returns the number of
// linking errors (0 on success).
uint32_t Link();

// ---- call resolution (link.cpp) ---------------------------------------------------------
// Resolves the calls of a body into candidate lists and indexes.
void ResolveCalls(FormulaNode body);
// Whether definition def may unify with call (the compile-time kind test).
bool CompatibleWithCall(PredDef def, FormulaNode call);
// The working candidate array (process-wide, kept between compiles).
struct WorkingCandidates {
  Addr items = 0;       // 14-byte items
  uint32_t count = 0;
  uint32_t capacity = 0;
};
WorkingCandidates& Working();
void WorkingClear();
void WorkingAppend(Addr def);
bool WorkingContains(Addr def);
// Copies the working array into a finished candidate list: shares a registered equal
// list of 10 or more items (same options), else copies it into the pool and registers it.
// An empty array gives a fresh empty list. indexOut receives the shared index (or 0).
Addr FinishCandidateList(uint8_t options, bool buildIndexes, Addr* indexOut);
// Records a store of a call's candidates word for the run start.
void RecordPatch(Addr field, uint32_t value);


}  // namespace vesk
