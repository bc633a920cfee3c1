/*
 * Files each definition in its kind's list, in the com and lin lists where marked, and in a hashed
 * group of equal name and arity. StoreDefinition does the filing, and FindGroup walks the same
 * buckets to look a group up. All of it works on one process-wide store.
 */
#include "model/program.h"

#include "model/pool.h"

namespace vesk {

namespace {
ProgramStore gProgram;

// Interned names are unique addresses; a multiplicative mix spreads them over the buckets.
uint32_t HashOf(Addr name, uint32_t argc) {
  // The shift binds before the mask, so the upper 16 bits of the product choose one of the 65536
  // buckets.
  return ((name + argc) * 2654435761u) >> 16 & (kPredHashBuckets - 1);
}

// The definition's own next is not cleared here, so it must arrive as 0 to end the list.
void AppendToKindList(PredDef def, Addr& first, Addr& last) {
  if (last)
    PredDef{last}.set_next(def.a);
  else
    first = def.a;
  last = def.a;
}

void AddToGroup(PredDef def) {
  ProgramStore& p = Program();
  uint32_t h = HashOf(def.name(), def.argc());
  Addr g = FindGroup(def.name(), def.argc());
  if (!g) {
    g = PoolAllocZeroed(PredGroup::kSize);
    PredGroup grp{g};
    grp.set_first(def.a);
    grp.set_nextGroup(p.predHash[h]);
    p.predHash[h] = g;
    return;
  }
  Addr link = PoolAllocZeroed(GroupLink::kSize);
  GroupLink{link}.set_def(def.a);
  PredGroup grp{g};
  if (grp.lastOther())
    GroupLink{grp.lastOther()}.set_next(link);
  else
    grp.set_others(link);
  grp.set_lastOther(link);
}
}  // namespace

ProgramStore& Program() { return gProgram; }

void ProgramStore::Reset() { *this = ProgramStore{}; }

void StoreDefinition(PredDef def) {
  ProgramStore& p = Program();
  switch (def.kind()) {
    case kDefFact: {
      AppendToKindList(def, p.firstFact, p.lastFact);
      ++p.factCount;
      FactDef f{def};
      if (f.com()) {
        if (p.lastCom)
          FactDef{PredDef{p.lastCom}}.set_comNext(def.a);
        else
          p.firstCom = def.a;
        p.lastCom = def.a;
      }
      break;
    }
    case kDefRule:
      AppendToKindList(def, p.firstRule, p.lastRule);
      ++p.ruleCount;
      break;
    default:
      AppendToKindList(def, p.firstRelation, p.lastRelation);
      ++p.relationCount;
      break;
  }
  if (def.lin()) {
    if (p.lastLin)
      PredDef{p.lastLin}.set_linNext(def.a);
    else
      p.firstLin = def.a;
    p.lastLin = def.a;
  }
  AddToGroup(def);
}

Addr FindGroup(Addr name, uint32_t argc) {
  for (Addr g = gProgram.predHash[HashOf(name, argc)]; g; g = PredGroup{g}.nextGroup()) {
    // A group stores no key of its own: the name address and arity of its first definition stand
    // for all members.
    PredDef first{PredGroup{g}.first()};
    if (first.name() == name && first.argc() == argc) return g;
  }
  return 0;
}

void CountWarning(uint32_t WarningCounters::*counter) {
  ++(gProgram.warnings.*counter);
  ++gProgram.warnings.total;
}

}  // namespace vesk
