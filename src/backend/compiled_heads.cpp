#include "backend/compiled_heads.h"

#include <algorithm>

#include "backend/back_end.h"
#include "model/program.h"

namespace vesk {

namespace {

CompiledHeads& gHeads = gBackEnd.heads;

// The places of the head variables met so far in the head being compiled, in the order of
// head unification: argument by argument, a pattern's elements before its tail. A variable
// met in a pattern counts as met even when a walk never reaches it (a call variable that
// takes the whole pattern): its cell is then still unbound, which is all a later first
// occurrence would have assumed, but nothing else may claim to be its first occurrence.
struct MetVariables {
  bool fresh;  // the head's area is cleared before each attempt
  std::vector<uint32_t> places;
  // True for the first occurrence of the variable at place in a cleared area.
  bool First(uint32_t place) {
    if (std::find(places.begin(), places.end(), place) != places.end()) return false;
    places.push_back(place);
    return fresh;
  }
};

ElemCode ElementCode(uint8_t tag, uint32_t value, MetVariables* met) {
  if (tag == kElemAnon) return {kElemOpAnon, 0, 0};
  if (tag != kElemVar) return {kElemOpConst, tag, value};
  bool first = met && met->First(value);
  return {first ? kElemOpFresh : kElemOpCell, 0, value};
}

// Appends the element run of the head pattern whose first item is item; returns its index.
uint32_t CompilePattern(Addr item, MetVariables& met) {
  uint32_t at = static_cast<uint32_t>(gHeads.elems.size());
  PatternItem e{item};
  uint32_t heads = e.remaining();
  gHeads.elems.push_back({kElemOpAnon, 0, heads});
  for (uint32_t k = 0; k < heads; ++k, e = e.next())
    gHeads.elems.push_back(ElementCode(e.elemTag(), e.elemValue(), &met));
  gHeads.elems.push_back(ElementCode(e.elemTag(), e.elemValue(), &met));
  return at;
}

// Appends the codes of argc arguments from args; met is null for a call's arguments.
uint32_t CompileArguments(Addr args, uint32_t argc, MetVariables* met) {
  uint32_t at = static_cast<uint32_t>(gHeads.codes.size());
  for (uint32_t i = 0; i < argc; ++i) {
    ArgView a{args + i * ArgView::kSize};
    ArgCode code = CodeOfArgument(a);
    if (met && code.op == kArgCell && IsVariableKind(code.kind) && met->First(code.value))
      code.op = kArgFresh;
    if (met && code.op == kArgPattern) code.elems = CompilePattern(code.value, *met);
    gHeads.codes.push_back(code);
  }
  return at;
}

// Whether unifying the head of fact d from its record costs no more than from codes.
bool ConstantsOnly(PredDef d) {
  for (uint32_t i = 0; i < d.argc(); ++i)
    if (CodeOfArgument(d.arg(i)).op != kArgConst) return false;
  return true;
}

// The cells of a rule or dynamic fact are in a frame cleared for each attempt, those of
// another fact in its static area, which is cleared too unless the fact is Com.
bool ClearedForEachAttempt(PredDef d) {
  if (d.isRule()) return true;
  FactDef f{d};
  return f.dynamic() || !f.com();
}

// Fills the slots afresh; returns the number of probes past the first slot that the
// look-ups of all records will make.
uint64_t FillSlots(const std::vector<std::pair<Addr, uint32_t>>& records) {
  std::fill(gHeads.slots.begin(), gHeads.slots.end(), 0);
  uint32_t mask = gHeads.mask;
  uint64_t extra = 0;
  for (auto [record, first] : records) {
    uint32_t s = CompiledSlot(gHeads, record);
    for (; gHeads.slots[s] != 0; s = (s + 1) & mask) ++extra;
    gHeads.slots[s] = uint64_t{record} << 32 | first;
  }
  return extra;
}

}  // namespace

ArgCode CodeOfArgument(ArgView a) {
  uint32_t kind = a.kind();
  if (IsConstantKind(kind)) {
    uint8_t tag = a.tag();
    return {tag == kTagList ? kArgList : kArgConst, tag, a.value(), kind, 0};
  }
  if (kind == kKindPattern) return {kArgPattern, 0, a.value(), kind, 0};
  if (kind == kKindAnon) return {kArgAnon, 0, 0, kind, 0};
  return {kArgCell, 0, a.value(), kind, 0};
}

// Programs with more records than this take the first hash factor and a table half full.
constexpr size_t kFewRecords = 1u << 14;
// Facts beyond this many are unified from their records: a fact's head is tried once per
// call that reaches it, so the codes of a large table would cost more memory than they save.
constexpr uint32_t kMostCompiledFacts = 1u << 14;

void BuildCompiledHeads() {
  gHeads.Reset();
  std::vector<std::pair<Addr, uint32_t>> records;
  uint32_t facts = 0;
  auto head = [&](PredDef d) {
    if (d.argc() == 0) return;
    if (d.isFact() && (facts == kMostCompiledFacts || ConstantsOnly(d))) return;
    if (d.isFact()) ++facts;
    MetVariables met{ClearedForEachAttempt(d), {}};
    bool frame = d.isRule() || FactDef{d}.dynamic();
    Addr area = frame ? 0 : FactDef{d}.staticArea();
    records.emplace_back(d.a, static_cast<uint32_t>(gHeads.codes.size()));
    gHeads.codes.push_back({kArgHead, frame, area, 0, 0});
    CompileArguments(d.args(), d.argc(), &met);
  };
  ForEachFact([&](FactDef f) { head(f); });
  ForEachRule([&](RuleDef r) { head(r); });
  auto call = [&](FormulaNode n) {
    if (n.argc() != 0) records.emplace_back(n.a, CompileArguments(n.args(), n.argc(), nullptr));
  };
  if (Program().goal) ForEachCall(GoalRecord{Program().goal}.body(), call);
  ForEachRule([&](RuleDef r) { ForEachCall(r.body(), call); });
  if (records.empty()) return;
  uint32_t bits = 2;
  size_t room = records.size() > kFewRecords ? 2 : 4;
  while ((size_t{1} << bits) < room * records.size()) ++bits;
  gHeads.slots.assign(size_t{1} << bits, 0);
  gHeads.mask = static_cast<uint32_t>(gHeads.slots.size() - 1);
  gHeads.shift = 32 - bits;
  // Records lie at arbitrary distances, so one hash factor may put two of a small program's
  // hot records on one slot; the best of a few odd factors is kept. A large program's
  // probes average out whatever the factor.
  static constexpr uint32_t kFactors[] = {0x9E3779B1u, 0x85EBCA77u, 0xC2B2AE3Du, 0x27D4EB2Fu,
                                          0x165667B1u, 0xD3A2646Du, 0xFD7046C5u, 0xB55A4F09u};
  uint32_t best = kFactors[0];
  uint64_t fewest = UINT64_MAX;
  for (uint32_t factor : kFactors) {
    gHeads.factor = factor;
    uint64_t extra = FillSlots(records);
    if (extra < fewest) fewest = extra, best = factor;
    if (extra == 0 || records.size() > kFewRecords) break;
  }
  gHeads.factor = best;
  FillSlots(records);
  gHeads.codes.shrink_to_fit();
  gHeads.elems.shrink_to_fit();
}

}  // namespace vesk
