#include "backend/first_arg_chains.h"

#include <algorithm>
#include <unordered_set>

#include "backend/back_end.h"
#include "model/program.h"

namespace vesk {

namespace {

FirstArgChains& gChains = gBackEnd.chains;

// What the head of a candidate puts at the first position, for a call that brings an atom
// or an integer there.
enum class Head : uint8_t { kOpen, kAtom, kInt, kNever };

Head HeadOf(ArgView a) {
  if (!IsConstantKind(a.kind())) return Head::kOpen;
  if (a.tag() == kTagAtom) return Head::kAtom;
  if (a.tag() == kTagInt) return Head::kInt;
  return Head::kNever;  // a list constant or a string matches no atom or integer
}

Candidate ItemOf(Addr list, uint32_t i) { return Candidate{list + i * Candidate::kSize}; }

uint32_t CountItems(Addr list) {
  uint32_t n = 0;
  while (ItemOf(list, n).mark() != kMarkEnd) ++n;
  return n;
}

// Whether the scan of the list is the plain one: no Lin definition (consumed ones are
// passed over and counted) and no direct-access run (which jumps by its own table).
bool PlainScan(Addr list, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) {
    Candidate item = ItemOf(list, i);
    if (item.dirSteps() || PredDef{item.def()}.lin()) return false;
  }
  return true;
}

void BuildChain(Addr list) {
  uint32_t n = CountItems(list);
  if (n < kChainMinimum || !PlainScan(list, n)) return;
  std::vector<uint64_t> atoms, integers;
  bool anyOpen = false;
  for (uint32_t i = 0; i < n; ++i) {
    PredDef d{ItemOf(list, i).def()};
    if (d.argc() == 0) return;  // no first argument: nothing to chain
    ArgView a = d.arg(0);
    switch (HeadOf(a)) {
      case Head::kOpen:
        anyOpen = true;
        break;
      case Head::kAtom:
        atoms.push_back(uint64_t{a.value()} << 32 | i);
        break;
      case Head::kInt:
        integers.push_back(uint64_t{a.value()} << 32 | i);
        break;
      case Head::kNever:
        break;
    }
  }
  // A list of open heads only is walked without passing over anything.
  if (atoms.empty() && integers.empty() && anyOpen) return;
  ListChain c;
  c.start = list;
  c.count = n;
  if (anyOpen) {
    c.openAt = static_cast<uint32_t>(gChains.open.size());
    gChains.open.resize(c.openAt + n);
    uint32_t next = n;
    for (uint32_t i = n; i-- > 0;) {
      if (HeadOf(PredDef{ItemOf(list, i).def()}.arg(0)) == Head::kOpen) next = i;
      gChains.open[c.openAt + i] = next;
    }
  }
  std::sort(atoms.begin(), atoms.end());
  std::sort(integers.begin(), integers.end());
  c.keysAt = static_cast<uint32_t>(gChains.keys.size());
  c.atoms = static_cast<uint32_t>(atoms.size());
  c.integers = static_cast<uint32_t>(integers.size());
  gChains.keys.insert(gChains.keys.end(), atoms.begin(), atoms.end());
  gChains.keys.insert(gChains.keys.end(), integers.begin(), integers.end());
  gChains.lists.push_back(c);
}

// The lists a call can scan with a known first argument.
void ListsOfCall(FormulaNode call, std::vector<Addr>& lists) {
  bool firstIndexed = false;
  if (Addr index = call.argIndex()) {
    for (ArgIndexBlock block{index}; !block.isEnd(); block = block.next()) {
      if (block.position() == 0) firstIndexed = true;
      for (uint32_t b = 0; b < ArgIndexBlock::kBuckets; ++b) lists.push_back(block.bucket(b));
      if (block.pairs())
        for (PairIndexBlock pair{block.pairs()}; !pair.isEnd(); pair = pair.next())
          for (uint32_t b = 0; b < PairIndexBlock::kBuckets; ++b) lists.push_back(pair.bucket(b));
    }
  }
  // A known first argument always finds a bucket of the first position's index.
  if (firstIndexed) return;
  lists.push_back(call.builtCandidates());
  lists.push_back(call.candidates());
}

}  // namespace

void BuildFirstArgChains() {
  gChains.Reset();
  std::vector<Addr> lists;
  auto collect = [&](FormulaNode call) { ListsOfCall(call, lists); };
  if (Program().goal) ForEachCall(GoalRecord{Program().goal}.body(), collect);
  ForEachRule([&](RuleDef r) { ForEachCall(r.body(), collect); });
  std::unordered_set<Addr> seen;
  for (Addr list : lists)
    if (list && seen.insert(list).second) BuildChain(list);
  std::sort(gChains.lists.begin(), gChains.lists.end(),
            [](const ListChain& x, const ListChain& y) { return x.start < y.start; });
  gChains.lists.shrink_to_fit();
  gChains.open.shrink_to_fit();
  gChains.keys.shrink_to_fit();
}

Addr ChainedCandidate(Addr pos, uint8_t tag, uint32_t value) {
  const std::vector<ListChain>& lists = gChains.lists;
  if (lists.empty()) return 0;
  auto after = std::upper_bound(lists.begin(), lists.end(), pos,
                                [](Addr p, const ListChain& c) { return p < c.start; });
  if (after == lists.begin()) return 0;
  const ListChain& c = *(after - 1);
  uint32_t k = (pos - c.start) / Candidate::kSize;
  if (k >= c.count) return 0;
  uint32_t next = c.openAt == ListChain::kNone ? c.count : gChains.open[c.openAt + k];
  const uint64_t* first = gChains.keys.data() + c.keysAt;
  const uint64_t* last = first + c.atoms;
  if (tag == kTagInt) {
    first = last;
    last = first + c.integers;
  }
  // The first item of this value at or after k.
  const uint64_t* hit = std::lower_bound(first, last, uint64_t{value} << 32 | k);
  if (hit != last && static_cast<uint32_t>(*hit >> 32) == value)
    next = std::min(next, static_cast<uint32_t>(*hit));
  return c.start + next * Candidate::kSize;
}

}  // namespace vesk
