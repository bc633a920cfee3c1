#include "backend/temporal.h"

#include <vector>

#include "backend/back_end.h"
#include "backend/link.h"
#include "backend/relations.h"
#include "model/pool.h"
#include "model/program.h"

namespace vesk {

namespace {

TemporalTable& gTable = gBackEnd.temporal;

bool Before(NextBox e, Addr name, uint32_t argc) {
  return e.name() < name || (e.name() == name && e.argc() < argc);
}

// The index of the first entry not before (name, argc).
uint32_t LowerBound(Addr name, uint32_t argc) {
  uint32_t lo = 0, hi = gTable.count;
  while (lo < hi) {
    uint32_t mid = lo + (hi - lo) / 2;
    if (Before(gTable.at(mid), name, argc))
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

// Inserts a new entry for (name, argc) at its sorted place and returns its address.
Addr InsertEntry(Addr name, uint32_t argc) {
  if (gTable.count == gTable.capacity) {
    uint32_t capacity =
        gTable.capacity ? gTable.capacity + kTemporalGrowth : kTemporalInitialEntries;
    Addr entries = PoolAlloc(capacity * NextBox::kSize);
    if (gTable.count) CopyBytes(entries, gTable.entries, gTable.count * NextBox::kSize);
    gTable.entries = entries;
    gTable.capacity = capacity;
  }
  uint32_t at = LowerBound(name, argc);
  Addr slot = gTable.at(at).a;
  CopyBytes(slot + NextBox::kSize, slot, (gTable.count - at) * NextBox::kSize);
  ++gTable.count;
  NextBox box{slot};
  box.set_current(0);
  box.set_trailKind(0);
  box.set_name(name);
  box.set_argc(argc);
  return slot;
}

std::vector<Addr> RelationsOf(Addr group) {
  std::vector<Addr> relations;
  ForEachInGroup(group, [&](PredDef r) {
    if (r.isRelation()) relations.push_back(r.a);
  });
  return relations;
}

void SetSuccessors(PredDef def, Addr list) {
  if (def.isFact())
    FactDef{def}.set_successors(list);
  else
    RuleDef{def}.set_successors(list);
}

// The outcome of one relation for a definition: shared with other evaluations, or a copy
// of this evaluation's own.
struct RelationPart {
  RelationDef relation;
  uint32_t outcome;
  std::vector<Addr> own;
};

// The successors of def from the group's relations, found once for the whole group.
// Definitions whose relations all gave the same shared outcomes (none of them holding def
// where a three-character arrow leaves it out) get the same list; a list of 10 or more
// items is then the registered one that collecting it again would find.
void SuccessorsFrom(PredDef def, Addr group, const std::vector<Addr>& relations) {
  std::vector<RelationPart> parts;
  std::vector<uint32_t> outcomes;
  bool shareable = true;
  for (Addr a : relations) {
    RelationDef r{PredDef{a}};
    uint32_t outcome = EvaluateRelation(def, r, group);
    parts.push_back({r, outcome, {}});
    if (outcome == kOwnOutcome) parts.back().own = OutcomeDefs(outcome);
    shareable =
        shareable && outcome != kOwnOutcome && !(r.doubleArrow() && OutcomeHolds(outcome, def.a));
    outcomes.push_back(outcome);
  }
  auto& shared = gBackEnd.relations.successorsByOutcomes;
  if (shareable) {
    auto known = shared.find(outcomes);
    if (known != shared.end()) return SetSuccessors(def, known->second);
  }
  WorkingClear();
  for (const RelationPart& p : parts)
    for (Addr d : p.outcome == kOwnOutcome ? p.own : OutcomeDefs(p.outcome))
      if (!p.relation.doubleArrow() || d != def.a) WorkingAppendOnce(d);
  FinishedList finished = FinishWorkingList(0);
  if (!finished.shared) RegisterWorkingList(finished.list, 0, 0);
  SetSuccessors(def, finished.list);
  if (shareable && gBackEnd.working.count >= kShareThreshold)
    shared.emplace(std::move(outcomes), finished.list);
}

void ComputeGroupSuccessors(Addr group) {
  std::vector<Addr> relations = RelationsOf(group);
  ForEachInGroup(group, [&](PredDef d) {
    if (d.isFact() || d.isRule()) SuccessorsFrom(d, group, relations);
  });
}

void FirstPassCall(FormulaNode call) {
  if (call.temporal() == kTempNone) return;
  if (Addr box = FindNextBox(call.name(), call.argc())) {
    call.set_nextBox(box);
    return;
  }
  Addr box = InsertEntry(call.name(), call.argc());
  if (gTable.count > kMaxTemporalEntries) LinkError(kTooManyTemporal);
  call.set_nextBox(box);
  ComputeGroupSuccessors(FindGroup(call.name(), call.argc()));
}

void SecondPassCall(FormulaNode call) {
  if (Addr box = FindNextBox(call.name(), call.argc())) call.set_nextBox(box);
}

template <class Fn>
void ForEachCallOfGoalAndRules(Fn fn) {
  if (Program().goal) ForEachCall(GoalRecord{Program().goal}.body(), fn);
  ForEachRule([&](RuleDef r) { ForEachCall(r.body(), fn); });
}

}  // namespace

TemporalTable& Temporal() { return gTable; }

void ResetTemporalTable() { gTable = TemporalTable{}; }

Addr FindNextBox(Addr name, uint32_t argc) {
  uint32_t at = LowerBound(name, argc);
  if (at == gTable.count) return 0;
  NextBox e = gTable.at(at);
  return e.name() == name && e.argc() == argc ? e.a : 0;
}

void ResolveTemporal() {
  PrepareRelationAreas();
  ForEachCallOfGoalAndRules(FirstPassCall);
  EndRelationEvaluation();
  if (gTable.count == 0) return;
  for (uint32_t i = 0; i < gTable.count; ++i)
    gTable.at(i).set_trailKind(static_cast<uint8_t>(kFirstTemporalTrailKind + i));
  ForEachCallOfGoalAndRules(SecondPassCall);
}

}  // namespace vesk
