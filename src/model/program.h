// The program store: the process-wide lists, counters and flags that one
// compilation fills and linking, listing and the machine read.
#pragma once
#include <cstdint>
#include <vector>

#include "model/records.h"

namespace vesk {

// Enough buckets that a hundred thousand predicates keep short chains.
constexpr uint32_t kPredHashBuckets = 1u << 16;

struct WarningCounters {
  uint32_t wrongArraySize = 0;
  uint32_t constantConditions = 0;
  uint32_t unresolvableCalls = 0;
  uint32_t oddVariables = 0;
  uint32_t total = 0;
};

struct ProgramStore {
  Addr firstFact = 0, lastFact = 0;          // facts in definition order (next)
  Addr firstRule = 0, lastRule = 0;          // rules likewise
  Addr firstRelation = 0, lastRelation = 0;  // relations likewise
  Addr firstLin = 0, lastLin = 0;            // definitions marked lin (linNext)
  Addr firstCom = 0, lastCom = 0;            // facts marked com (comNext)
  uint32_t factCount = 0, ruleCount = 0, relationCount = 0;
  uint32_t factGroups = 0;  // next fact declaration number
  // The PredGroups by name and arity; on the heap, so that a fresh store is no large
  // temporary on the stack.
  std::vector<Addr> predHash = std::vector<Addr>(kPredHashBuckets, 0);
  Addr goal = 0;        // the GoalRecord, 0 when no goal formula was compiled
  Addr emptyList = 0;   // the shared end item of [] (created at each compile)
  Addr sourceText = 0;  // the text of `source = '...'`, 0 when none
  uint32_t sourceLength = 0;
  bool usesTemporal = false;    // init, next or anext somewhere
  bool usesWith = false;        // "&" somewhere (only the goal admits it)
  bool goalUsesPlus = false;    // "+" in the goal
  bool goalUsesDelete = false;  // delete in the goal
  uint32_t mainDirective = 0;   // requested stack sizes, 0 = none
  uint32_t dataDirective = 0;
  WarningCounters warnings;  // the counts the warnings text reports
  // Empties everything, the goal included (start of a compilation). The program pass
  // itself only clears the warning counters, since the goal pass, which runs first, may
  // already have stored negated facts.
  void Reset();
};

ProgramStore& Program();

// Appends a definition to its kind's list, its group in the PredHash and, when marked,
// to the Lin list; facts with com go to the Com list.
void StoreDefinition(PredDef def);

// The group of name (an interned name address) and arity, or 0 when there is none.
Addr FindGroup(Addr name, uint32_t argc);

// Calls fn(def) for each definition of the group in order: first, then the others.
template <class Fn>
void ForEachInGroup(Addr group, Fn fn) {
  if (!group) return;
  PredGroup g{group};
  fn(PredDef{g.first()});
  for (Addr l = g.others(); l; l = GroupLink{l}.next()) fn(PredDef{GroupLink{l}.def()});
}

// Iteration over one kind's list, in definition order.
template <class Fn>
void ForEachFact(Fn fn) {
  for (Addr d = Program().firstFact; d; d = PredDef{d}.next()) fn(FactDef{PredDef{d}});
}
template <class Fn>
void ForEachRule(Fn fn) {
  for (Addr d = Program().firstRule; d; d = PredDef{d}.next()) fn(RuleDef{PredDef{d}});
}
template <class Fn>
void ForEachRelation(Fn fn) {
  for (Addr d = Program().firstRelation; d; d = PredDef{d}.next()) fn(RelationDef{PredDef{d}});
}

// Calls fn(node) for each call of a program predicate (tag 16) in a body, in tree order.
template <class Fn>
void ForEachCall(FormulaNode node, Fn&& fn) {
  if (node.isCompound()) {
    for (uint32_t i = 0; i < node.childCount(); ++i) ForEachCall(node.child(i), fn);
    return;
  }
  if (node.tag() == kNodeCall) fn(node);
}

// Counts one warning of a kind (the total grows with it).
void CountWarning(uint32_t WarningCounters::*counter);

}  // namespace vesk
