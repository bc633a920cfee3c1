// Linking: completes the records of a compiled program and goal so that the machine
// can run them, in the fixed order of the steps in Link().
#pragma once
#include <cstdint>
#include <string>

#include "model/records.h"

namespace vesk {

// Runs every linking step; errors go to the compile error list. Returns the number of
// linking errors (0 on success).
uint32_t Link();

// Linking's step: allocates the data area and, when a goal was compiled, sets the goal's
// varAreaSize from its variable table and places its varArea at the top of the area.
void AllocDataArea();

// Appends a linking error text to the compile error list and counts it.
void LinkError(const std::string& text);

// ---- call resolution ----------------------------------------------------------------------
// Lists of at least this many items are registered and shared between calls.
constexpr uint32_t kShareThreshold = 10;
// Lists of at least this many items get an argument index; a position is indexed when at
// least this many candidate facts fix it to an atom or integer.
constexpr uint32_t kIndexThreshold = 20;

// Empties the patch list, the registry, the call-signature memo and the first-argument
// chains (linking's step 1).
void ResetCallResolution();
// Resolves the calls of a body into candidate lists and indexes. Ends in FatalFailure
// "PredUnify - Illegal type or argument" at a node tag no body may hold.
void ResolveCalls(FormulaNode body);
// Resolution of the goal's body (when there is a goal), then of each rule's body.
void ResolveAllCalls();
// Whether definition def may unify with call (the compile-time kind test).
bool CompatibleWithCall(PredDef def, FormulaNode call);
// Whether two list constants hold the same items, up to and including the end item.
bool ListConstantsEqual(Addr x, Addr y);

// ---- the working candidate array (process-wide, kept between compiles) -------------------
constexpr uint32_t kWorkingInitialItems = 100;
constexpr uint32_t kWorkingGrowth = 50;

// Empties the array (created with room for 100 items on first use).
void WorkingClear();
// Appends {mark 1, dirMode 0, def} and keeps a terminator after the last item.
void WorkingAppend(Addr def);
// Appends def unless it is already in the array (constant time: the array keeps a set of
// its definitions).
void WorkingAppendOnce(Addr def);

// Turns the working array into a finished list: an empty array gives a fresh empty list;
// a list of 10 or more items equal to a registered one with the same options shares it
// and its index; otherwise the items are copied into the pool with the last one marked
// (the caller registers the copy with RegisterList once its index is built).
struct FinishedList {
  Addr list = 0;
  Addr index = 0;
  bool shared = false;  // list and index are a registered entry's
};
FinishedList FinishWorkingList(uint8_t options);
// Registers the list just finished from the working array (10 or more items) with its
// options and index, under the working array's items.
void RegisterWorkingList(Addr list, uint8_t options, Addr index);
// Number of registered lists.
uint32_t RegistrySize();

// ---- patch list ---------------------------------------------------------------------------
// Stores value in the candidates word at field and records the pair for the run start.
void StoreCandidates(Addr field, uint32_t value);
// Puts every recorded value back at its address, in recording order (run start).
void ApplyPatchList();
uint32_t PatchCount();

}  // namespace vesk
