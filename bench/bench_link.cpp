// Times linking of a large program built directly as records: FACTS facts of one
// predicate p(i, X) and RULES rules r_k(X) :- p(X, Y), each calling it, with a goal that
// calls the first rule. Prints the time of storing the definitions, of call resolution
// alone, of the whole Link, and the bytes the pool and the address space hold afterwards.
// With "distinct", rule k calls p(k, Y) instead, so that no two calls share a signature.
// Usage: bench_link [FACTS] [RULES] [distinct]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "backend/link.h"
#include "frontend/errors.h"
#include "model/pool.h"
#include "model/program.h"
#include "model/records.h"
#include "model/symbols.h"
#include "workbench/engine.h"

namespace {

using namespace vesk;
using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

Addr Args(uint32_t n) { return PoolAllocZeroed(n * ArgView::kSize); }

void SetVar(ArgView a, uint8_t var) {
  a.set_kind(kKindSingleVar);
  a.set_aux(var);
}

Addr Vars(uint32_t n) {
  Addr t = PoolAllocZeroed(n * VarEntry::kSize);
  for (uint32_t i = 0; i < n; ++i) {
    VarEntry{t}.at(i).set_name(InternName("V" + std::to_string(i)));
    VarEntry{t}.at(i).set_usage(kUsageSingle);
  }
  return t;
}

void WriteCall(FormulaNode n, Addr name, uint32_t argc) {
  n.set_tag(kNodeCall);
  n.set_name(name);
  n.set_argc(argc);
  n.set_args(Args(argc));
  for (uint32_t i = 0; i < argc; ++i) SetVar(n.arg(i), static_cast<uint8_t>(i));
}

void Build(uint32_t facts, uint32_t rules, bool distinct) {
  Addr p = InternName("p");
  Addr factVars = Vars(1), ruleVars = Vars(2);
  for (uint32_t i = 0; i < facts; ++i) {
    FactDef f{PredDef{PoolAllocZeroed(FactDef::kSize)}};
    f.set_kind(kDefFact);
    f.set_name(p);
    f.set_argc(2);
    f.set_args(Args(2));
    f.arg(0).set_kind(kKindInt);
    f.arg(0).set_tag(kTagInt);
    f.arg(0).set_value(i);
    SetVar(f.arg(1), 0);
    f.set_vars(factVars);
    f.set_varCount(1);
    StoreDefinition(f);
  }
  for (uint32_t k = 0; k < rules; ++k) {
    RuleDef r{PredDef{PoolAllocZeroed(RuleDef::kSize)}};
    r.set_kind(kDefRule);
    r.set_name(InternName("r" + std::to_string(k)));
    r.set_argc(1);
    r.set_args(Args(1));
    SetVar(r.arg(0), 0);
    r.set_vars(ruleVars);
    r.set_varCount(2);
    WriteCall(r.body(), p, 2);
    if (distinct) {
      ArgView first = r.body().arg(0);
      first.set_kind(kKindInt);
      first.set_tag(kTagInt);
      first.set_value(k);
    }
    StoreDefinition(r);
  }
  GoalRecord g{PoolAllocZeroed(GoalRecord::kSize)};
  g.set_vars(Vars(1));
  g.set_varCount(1);
  WriteCall(g.body(), InternName("r0"), 1);
  Program().goal = g.a;
}

}  // namespace

int main(int argc, char** argv) {
  uint32_t facts = argc > 1 ? static_cast<uint32_t>(std::atoi(argv[1])) : 100000;
  uint32_t rules = argc > 2 ? static_cast<uint32_t>(std::atoi(argv[2])) : 10000;
  ResetEngine();
  Clock::time_point start = Clock::now();
  Build(facts, rules, argc > 3 && std::string(argv[3]) == "distinct");
  double build = SecondsSince(start);
  uint64_t poolBefore = PoolBlockBytes();
  start = Clock::now();
  ResetCallResolution();
  WorkingClear();
  ResolveAllCalls();
  double resolve = SecondsSince(start);
  uint64_t poolResolve = PoolBlockBytes() - poolBefore;
  start = Clock::now();
  uint32_t errors = Link();
  double link = SecondsSince(start);
  std::printf(
      "facts %u rules %u: store %.3f s, call resolution %.3f s (pool +%.1f MiB), link %.3f s,"
      " errors %u, registry %u, pool +%.1f MiB, space %.1f MiB\n",
      facts, rules, build, resolve, poolResolve / 1048576.0, link, errors, RegistrySize(),
      (PoolBlockBytes() - poolBefore) / 1048576.0, SpaceCommitted() / 1048576.0);
  return errors == 0 ? 0 : 1;
}
