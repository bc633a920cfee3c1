// Candidate selection, the candidate scan with direct access into array facts, and the
// unification of call arguments with head arguments, shared by goal and rule calls.
#pragma once
#include <cstdint>

#include "machine/state.h"
#include "model/records.h"

namespace vesk {

// Where a formula's variables live: a variable argument's cell is cellBase + its place and
// a list pattern's instance has the base patternBase. In the goal and in static facts the
// places are absolute (cellBase 0); in rules and dynamic facts both bases are the frame.
struct VarContext {
  Addr cellBase;
  Addr patternBase;
};

// The first candidate item of call (its NextBox slot, an index bucket or its own list);
// sets NodeMark and ArgCount. ownList tells whether the position is the call's own list.
Addr SelectCandidates(MachineState& m, FormulaNode call, VarContext callSide, bool& ownList);

enum class Attempt : uint8_t {
  kMatch,           // CurClause unified; NewData prepared; bindings above NodeMark
  kMismatch,        // the caller traces it, then calls NextCandidate
  kSilentMismatch,  // direct access arrived at a consumed fact: no trace line
  kNoMore,          // the terminator: no (more) candidates
  kAbort,           // AbortRequested was set
  kOverflow,        // a stack has no room; m.fault holds the result
};

// Tries the candidates of call from pos on (pos is updated to the item tried): passes over
// consumed ones (counting them in *skipped when it is not null), polls the abort flag,
// prepares the clause's cells and unifies. See Attempt for the outcomes.
Attempt TryCandidate(MachineState& m, FormulaNode call, VarContext callSide, Addr& pos,
                     uint32_t* skipped);

// The mismatch step: undoes to NodeMark and moves pos to the next item.
void NextCandidate(MachineState& m, Addr& pos);

// The head context of definition d for the attempt now prepared.
VarContext HeadContext(const MachineState& m, PredDef d);

// The consumption of an available Lin definition: it is available again when the trail is
// undone past this point.
void ConsumeDefinition(MachineState& m, PredDef d);
// Moves the NextBox slot of a temporal call to pos, trailing the old position.
void MoveNextBox(MachineState& m, FormulaNode call, Addr pos);

// ---- unification of values -----------------------------------------------------------
// Each returns true on a match; bindings go on the trail.

// Unifies two cells (each dereferenced here): the value-level unification used by
// assignments, pattern elements and member's Rest.
bool UnifyCells(MachineState& m, Addr x, Addr y);
// A list constant with the list-pattern instance (item, base).
bool UnifyListWithPattern(MachineState& m, Addr list, Addr item, Addr base);
// Two list-pattern instances.
bool UnifyPatterns(MachineState& m, Addr p, Addr pBase, Addr q, Addr qBase);
// Two list constants item by item (the comparison linking uses).
bool ListsEqual(const MachineState& m, Addr x, Addr y);

}  // namespace vesk
