// The back end's state: what linking keeps while it runs (call resolution and the patch
// list, the working candidate array, the temporal table, the relation areas, the group
// indexes, the first-argument chains, the flat expressions) and the term printer's
// column, in one instance (gBackEnd). Linking starts its own parts afresh; ResetEngine
// resets all of it with the other subsystems.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "backend/compiled_heads.h"
#include "backend/first_arg_chains.h"
#include "backend/flat_expr.h"
#include "backend/group_index.h"
#include "backend/temporal.h"
#include "model/records.h"

namespace vesk {

// ---- call resolution -----------------------------------------------------------------------
// A registered candidate list, shared by the calls that resolve to the same items.
struct RegistryEntry {
  uint64_t hash;    // of the list's items
  uint32_t count;   // items
  uint8_t options;  // the call options it was built for
  Addr list;        // the candidate list
  Addr index;       // its ArgIndex, 0 when none
};

// What a call's resolution depends on: its group, its options and, per argument, the
// kind and the part of the value that the compatibility test reads. Calls with equal
// signatures get equal candidate lists, so the second one need not collect again.
struct CallSignature {
  Addr group = 0;
  uint8_t options = 0;
  std::vector<uint64_t> args;
  bool operator==(const CallSignature&) const = default;
};

struct ResolvedSignature {
  CallSignature signature;
  uint32_t registryEntry;  // for lists of 10 or more items
  std::vector<Addr> defs;  // the collected definitions of a shorter list
};

struct CallResolution {
  uint32_t errors = 0;                // linking errors reported
  Addr patchHead = 0, patchTail = 0;  // the patch list (PatchRecords)
  uint32_t patchCount = 0;
  std::vector<RegistryEntry> registry;  // the shared lists
  std::unordered_multimap<uint64_t, uint32_t> registryByHash;
  std::vector<ResolvedSignature> resolved;  // the call-signature memo
  std::unordered_multimap<uint64_t, uint32_t> resolvedByHash;
  // WorkingAppendOnce: a definition is in the array when its stamp is the current one.
  std::unordered_map<Addr, uint32_t> workingStamp;
  uint32_t workingGeneration = 1;
  // The hash of the working array's items, kept until the array changes: finishing a
  // list looks it up and registering it files it under the same hash.
  uint64_t workingHash = 0;
  bool workingHashKnown = false;
  void Reset() { *this = CallResolution{}; }
};

// The candidates being collected for one call (or one successor list).
struct WorkingCandidates {
  Addr items = 0;  // 14-byte items in the address space, kept from one linking to the next
  uint32_t count = 0;
  uint32_t capacity = 0;
};

// ---- relation evaluation -------------------------------------------------------------------
// Cells of one definition's variables: where its places start and which table sizes them.
struct CellRegion {
  Addr start = 0;
  Addr vars = 0;
  uint32_t varCount = 0;
  uint32_t size = 0;
  bool contains(Addr cell) const { return start && cell >= start && cell < start + size; }
};

// A set of a relation's variables, a bit per variable in table order (a formula has at most
// 50); kAllVariables when a place could not be told.
using VariableSet = uint64_t;
constexpr VariableSet kAllVariables = ~VariableSet{0};

// What evaluation knows of one node of a relation's body: the variables that the node or
// anything after it in the same solution may read or bind (two arrivals at the node whose
// variables of that set hold the same values explore the same solutions), and the values
// of the latest arrival of an evaluation.
struct RelationNode {
  VariableSet live = 0;
  uint32_t evaluation = 0;  // 0: none yet
  std::string state;
};

struct RelationShape {
  std::vector<uint32_t> offsets;                 // each variable's cell in the relation's area
  std::unordered_map<Addr, RelationNode> nodes;  // by body node
};

// The definitions that one evaluation of a relation matched, in order of first match, and
// the same sorted for look-ups; evaluations that could read only equal values share it.
struct RelationOutcome {
  std::vector<Addr> defs;
  std::vector<Addr> sorted;
};

struct RelationState {
  // The three working areas, kept from one linking to the next.
  Addr relationArea = 0, definitionArea = 0, calleeArea = 0;
  uint32_t areaSize = 0;
  CellRegion relation, definition, callee;  // the variables placed in each area
  std::vector<Addr> trail;                  // the link trail: cells whose binding an undo clears
  bool recordingOff = false;
  Addr group = 0;      // the group whose successors are evaluated
  Addr excluded = 0;   // the definition a three-character arrow keeps out of the matches
  uint32_t steps = 0;  // unification work left for the current argument pair
  uint32_t depth = 0;
  // Where the fact searches of calls of other predicates stand, by call node (a node of
  // the relation being evaluated is active at most once at a time).
  std::unordered_map<Addr, GroupCursor> factCursors;

  // The evaluation under way: its number, its relation's shape, the definitions its state
  // terms matched and the facts and rules its group has (all of them matched: no solution
  // can add one).
  uint32_t evaluation = 0;
  RelationShape* shape = nullptr;
  std::vector<Addr> matches;
  std::unordered_set<Addr> matched;
  uint32_t groupStates = 0;
  std::string key;  // the state being looked up
  // Per linking: the shapes by relation, the facts and rules by group, the outcomes shared
  // between evaluations by the values they could read, and the successor lists shared
  // between definitions whose relations gave the same outcomes.
  std::unordered_map<Addr, RelationShape> shapes;
  std::unordered_map<Addr, uint32_t> statesByGroup;
  std::unordered_map<std::string, uint32_t> outcomeByKey;
  std::vector<RelationOutcome> outcomes;
  std::map<std::vector<uint32_t>, Addr> successorsByOutcomes;
  // The work of this linking's evaluations and of the one under way (body nodes visited
  // and unification steps); past a limit, evaluation stops for the rest of the linking.
  uint64_t work = 0;
  uint64_t evaluationWork = 0;
  bool stopped = false;
  // Forgets what the linking's evaluations found and shared (the shapes, counts, outcomes
  // and successor lists).
  void ForgetOutcomes();
  // Forgets the evaluation; the areas are kept.
  void Reset();
};

// ---- group indexes -------------------------------------------------------------------------
// The facts and rules of a group at one position, sorted out by the value they fix
// there; ordinals give the group order back.
struct GroupPositionIndex {
  std::vector<Addr> defs;  // facts and rules of the group, in group order
  std::unordered_map<uint64_t, std::vector<uint32_t>> byValue;
  std::vector<uint32_t> open;  // ordinals of the definitions that fix nothing there
};

struct BackEndState {
  CallResolution calls;       // registry, signature memo and the patch list
  WorkingCandidates working;  // the working candidate array
  TemporalTable temporal;     // one NextBox per predicate used with a temporal operator
  RelationState relations;    // the areas and the trail of relation evaluation
  // By group and position. Map nodes stay where they are, so cursors may point into them.
  std::unordered_map<uint64_t, GroupPositionIndex> groupIndexes;
  FirstArgChains chains;      // where a scan with a known first argument goes on
  FlatExpressions flatExprs;  // the rule bodies' expressions as flat sequences
  CompiledHeads heads;        // the heads' and calls' arguments as codes
  uint32_t printColumn = 0;   // column of the term printer's output (0 after a line end)
  // A fresh back end; the working array and the relation areas keep their memory.
  void Reset();
};

extern BackEndState gBackEnd;

}  // namespace vesk
