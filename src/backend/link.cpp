/*
 * Gives each call in the goal and the rule bodies a list of the definitions whose arguments could
 * match it, then runs the other linking steps in a fixed order. Candidates are gathered in one
 * process-wide working array, which is then either copied to the pool or swapped for an equal list
 * already registered. New lists may get direct-access marks and an argument index. One memo works
 * by call signature and another by list contents, so repeated calls skip most of the work. This
 * state is global, so ResetCallResolution has to come before a new program's calls are resolved,
 * and only one list can be under construction at a time.
 */
#include "backend/link.h"

#include <unordered_map>
#include <vector>

#include "backend/back_end.h"
#include "backend/compiled_heads.h"
#include "backend/first_arg_chains.h"
#include "backend/flat_expr.h"
#include "backend/group_index.h"
#include "backend/instance_flow.h"
#include "backend/places.h"
#include "backend/temporal.h"
#include "backend/unify_ht.h"
#include "frontend/errors.h"
#include "model/pool.h"
#include "model/program.h"
#include "model/stacks.h"
#include "model/toolkit.h"

namespace vesk {

namespace {

// Stands for "no registry entry". In a remembered signature it means that the definitions
// themselves are kept, because the list was too short to share.
constexpr uint32_t kNoEntry = UINT32_MAX;

CallResolution& gLink = gBackEnd.calls;
WorkingCandidates& gWorking = gBackEnd.working;

// Each value is folded into the running hash, so the result depends on order: the same definitions
// in another order hash differently. Lookups still compare the contents, since two different
// inputs can collide.
uint64_t Mix(uint64_t h, uint64_t v) {
  h = (h ^ v) * 0x9E3779B97F4A7C15ull;
  return h ^ (h >> 29);
}

// ---- working array ------------------------------------------------------------------------

Addr WorkingItem(uint32_t i) { return gWorking.items + i * Candidate::kSize; }
Addr WorkingDef(uint32_t i) { return Candidate{WorkingItem(i)}.def(); }

// Growth keeps room for the terminator item. Past the first steps the array grows by half
// its size, so that collecting a long list moves each item a bounded number of times.
void GrowWorking() {
  // With the constants from the header, 100 items grow by 50 to 150, and then by 75 to 225.
  uint32_t growth = gWorking.capacity / 2 > kWorkingGrowth ? gWorking.capacity / 2 : kWorkingGrowth;
  uint32_t capacity = gWorking.capacity + growth;
  Addr items = SpaceAlloc(capacity * Candidate::kSize);
  // The old terminator is not carried over; WorkingAppend writes a new one after its item. Item
  // addresses taken before this point are stale, because the old block is freed next.
  if (gWorking.count) CopyBytes(items, gWorking.items, gWorking.count * Candidate::kSize);
  SpaceFree(gWorking.items);
  gWorking.items = items;
  gWorking.capacity = capacity;
}

void WriteWorkingTerminator() { Fill(WorkingItem(gWorking.count), 0, Candidate::kSize); }

// The hash of the working array's items (only their definitions vary).
uint64_t HashWorkingItems() {
  // The cached value holds until WorkingClear or WorkingAppend drops it, so code that changes a
  // definition in the array in another way must clear the flag too.
  if (gLink.workingHashKnown) return gLink.workingHash;
  uint64_t h = Mix(0x51ED27, gWorking.count);
  for (uint32_t i = 0; i < gWorking.count; ++i) h = Mix(h, WorkingDef(i));
  gLink.workingHash = h;
  gLink.workingHashKnown = true;
  return h;
}

// Compares definition addresses in order. It reads gWorking.count items without looking at marks,
// so the caller must first know that the list has that many.
bool ListHoldsWorkingItems(Addr list) {
  for (uint32_t i = 0; i < gWorking.count; ++i)
    if (Candidate{list + i * Candidate::kSize}.def() != WorkingDef(i)) return false;
  return true;
}

// ---- registry -----------------------------------------------------------------------------

uint32_t FindRegistered(uint64_t hash, uint8_t options) {
  auto range = gLink.registryByHash.equal_range(hash);
  for (auto it = range.first; it != range.second; ++it) {
    const RegistryEntry& e = gLink.registry[it->second];
    // The options belong to the match because they decide which marks and indexes a list received;
    // a list built without an index must not serve a call that wants one.
    if (e.count == gWorking.count && e.options == options && ListHoldsWorkingItems(e.list))
      return it->second;
  }
  return kNoEntry;
}

// The hash and count come from the working array, not from the list, so the array must still hold
// the items that the list was copied from.
uint32_t AddRegistryEntry(Addr list, uint8_t options, Addr index) {
  uint64_t hash = HashWorkingItems();
  gLink.registry.push_back({hash, gWorking.count, options, list, index});
  uint32_t entry = static_cast<uint32_t>(gLink.registry.size() - 1);
  gLink.registryByHash.emplace(hash, entry);
  return entry;
}

// A pool copy of the working array with the last item marked and the terminator.
Addr CopyWorkingToPool() {
  uint32_t bytes = gWorking.count * Candidate::kSize;
  // The terminator of a pool list is a single mark byte, not a whole item, so a reader has to test
  // the mark before touching any other field.
  Addr list = PoolAlloc(bytes + 1);
  CopyBytes(list, gWorking.items, bytes);
  // Needs at least one item; with none, this would write in front of the list. Finish handles the
  // empty array before it gets here.
  Candidate{list + bytes - Candidate::kSize}.set_mark(kMarkLast);
  Wr8(list + bytes, kMarkEnd);
  return list;
}

Addr FreshEmptyList() {
  Addr list = PoolAlloc(1);
  Wr8(list, kMarkEnd);
  return list;
}

// Like FinishWorkingList, also giving the registry entry that a shared list came from.
FinishedList Finish(uint8_t options, uint32_t& entry) {
  entry = kNoEntry;
  // An empty result is never looked up or shared: each such call gets a one-byte list of its own.
  if (gWorking.count == 0) return {FreshEmptyList(), 0, false};
  if (gWorking.count >= kShareThreshold) {
    entry = FindRegistered(HashWorkingItems(), options);
    if (entry != kNoEntry) return {gLink.registry[entry].list, gLink.registry[entry].index, true};
  }
  return {CopyWorkingToPool(), 0, false};
}

// ---- compatibility ------------------------------------------------------------------------

uint32_t ListLength(Addr list) { return ListItem{list}.length(); }
uint32_t PatternHeads(Addr pattern) { return PatternItem{pattern}.remaining(); }

// Kinds are bit masks, so two arguments with no common bit can never meet. Past that test, values
// are compared only where both sides are fixed; a variable on either side passes.
bool PositionCompatible(ArgView d, ArgView c) {
  uint32_t dk = d.kind(), ck = c.kind();
  if ((dk & ck) == 0) return false;
  switch (dk) {
    case kKindAtom:
    case kKindInt:
      return !IsConstantKind(ck) || d.value() == c.value();
    case kKindList:
      if (ck == kKindList) return ListConstantsEqual(d.value(), c.value());
      // A pattern needs at least as many list items as it has heads: three heads against a
      // two-item list gives 3 <= 2, so the definition is dropped.
      if (ck == kKindPattern) return PatternHeads(c.value()) <= ListLength(d.value());
      return true;
    case kKindArray:
      return !IsConstantKind(ck) || (d.tag() == c.tag() && d.value() == c.value());
    case kKindPattern:
      return ck != kKindList || PatternHeads(d.value()) <= ListLength(c.value());
    default:
      return true;
  }
}

// ---- call signatures ----------------------------------------------------------------------

uint64_t ArgumentKey(ArgView c) {
  // The kind goes in the upper 32 bits and the detail in the lower. For a pattern the head count
  // is enough, as PositionCompatible looks at nothing else in it; a variable is described by its
  // kind alone.
  uint32_t kind = c.kind();
  uint32_t key = 0;
  if (IsConstantKind(kind))
    key = c.value();
  else if (kind == kKindPattern)
    key = PatternHeads(c.value());
  return (uint64_t{kind} << 32) | key;
}

CallSignature SignatureOf(FormulaNode call, Addr group) {
  CallSignature s;
  s.group = group;
  s.options = call.callOptions();
  s.args.reserve(call.argc());
  for (uint32_t i = 0; i < call.argc(); ++i) s.args.push_back(ArgumentKey(call.arg(i)));
  return s;
}

uint64_t HashSignature(const CallSignature& s) {
  uint64_t h = Mix(s.group, s.options);
  for (uint64_t a : s.args) h = Mix(h, a);
  return h;
}

// Use the result before RememberResolved adds another signature, since growth of the container may
// move the entries.
const ResolvedSignature* FindResolved(const CallSignature& s, uint64_t hash) {
  auto range = gLink.resolvedByHash.equal_range(hash);
  for (auto it = range.first; it != range.second; ++it)
    if (gLink.resolved[it->second].signature == s) return &gLink.resolved[it->second];
  return nullptr;
}

void RememberResolved(CallSignature&& s, uint64_t hash, uint32_t entry) {
  ResolvedSignature r{std::move(s), entry, {}};
  // A registered list is found again by its entry number. A short one is rebuilt from its
  // definitions, so the working array must still hold them here.
  if (entry == kNoEntry)
    for (uint32_t i = 0; i < gWorking.count; ++i) r.defs.push_back(WorkingDef(i));
  gLink.resolved.push_back(std::move(r));
  gLink.resolvedByHash.emplace(hash, static_cast<uint32_t>(gLink.resolved.size() - 1));
}

// The first position where the call passes an atom or integer constant, or argc.
uint32_t ConstantPosition(FormulaNode call) {
  for (uint32_t i = 0; i < call.argc(); ++i) {
    uint32_t kind = call.arg(i).kind();
    if (kind == kKindAtom || kind == kKindInt) return i;
  }
  return call.argc();
}

// Fills the working array with the facts and rules of the group that are compatible with
// the call, in group order. A large group is narrowed through the call's first constant.
void CollectCandidates(FormulaNode call, Addr group) {
  WorkingClear();
  // Narrowing needs a constant in the call, a group large enough to be worth an index, and a key
  // for that constant. If one of these fails, the whole group is walked.
  uint32_t position = ConstantPosition(call);
  uint64_t key = 0;
  bool narrowed = position < call.argc() && GroupHasAtLeast(group, kGroupIndexMinimum) &&
                  FixedValueKey(call.arg(position), key);
  GroupCursor cursor = narrowed ? DefinitionsMeeting(group, position, key) : DefinitionsOf(group);
  // The full test still runs on a narrowed group, because the cursor has only looked at one
  // position.
  while (Addr def = cursor.Next())
    if (CompatibleWithCall(PredDef{def}, call)) WorkingAppend(def);
}

// ---- argument indexes ---------------------------------------------------------------------

constexpr uint32_t kEveryBucket = UINT32_MAX;

Addr ItemAt(Addr list, uint32_t i) { return list + i * Candidate::kSize; }
PredDef DefAt(Addr list, uint32_t i) { return PredDef{Candidate{ItemAt(list, i)}.def()}; }

// Whether candidate d is a fact whose head fixes position p to an atom or integer.
bool FixesPosition(PredDef d, uint32_t p) { return d.isFact() && HasAtomicValue(d.arg(p).kind()); }

// Fills `buckets` lists whose pointers go to slots: bucket b gets, in list order, every item
// whose key is b or kEveryBucket. Each bucket is a candidate list of its own.
void FillBuckets(Addr list, uint32_t count, const std::vector<uint32_t>& keys, uint32_t buckets,
                 Addr slots) {
  // Sizes are counted first so that each bucket can be allocated exactly. With two buckets and the
  // keys 0, every, 1, the sizes are 1 and 1 plus one shared item: bucket 0 receives items 0 and 1,
  // bucket 1 receives items 1 and 2.
  std::vector<uint32_t> sizes(buckets, 0);
  uint32_t everywhere = 0;
  for (uint32_t k : keys) k == kEveryBucket ? ++everywhere : ++sizes[k];
  std::vector<Addr> cursor(buckets);
  for (uint32_t b = 0; b < buckets; ++b) {
    Addr l = PoolAlloc((sizes[b] + everywhere) * Candidate::kSize + 1);
    Wr32(slots + 4 * b, l);
    cursor[b] = l;
  }
  auto put = [&](uint32_t b, Addr item) {
    // The copy takes the direct-access fields as they are now, so runs must be marked before the
    // index is built.
    CopyBytes(cursor[b], item, Candidate::kSize);
    // The source item may be the last of its list and carry that mark, which would end the bucket
    // too early.
    Candidate{cursor[b]}.set_mark(kMarkMore);
    cursor[b] += Candidate::kSize;
  };
  for (uint32_t i = 0; i < count; ++i) {
    if (keys[i] != kEveryBucket) {
      put(keys[i], ItemAt(list, i));
      continue;
    }
    for (uint32_t b = 0; b < buckets; ++b) put(b, ItemAt(list, i));
  }
  for (uint32_t b = 0; b < buckets; ++b) {
    // An empty bucket has no last item to mark; it holds only the end mark.
    if (cursor[b] != Rd32(slots + 4 * b))
      Candidate{cursor[b] - Candidate::kSize}.set_mark(kMarkLast);
    Candidate{cursor[b]}.set_mark(kMarkEnd);
  }
}

// A position qualifies when the call has an atomic value or an atomic variable there and at least
// kIndexThreshold facts fix it. The threshold counts facts, not list items: 30 candidates of which
// 19 fix the position give no index.
std::vector<uint32_t> IndexedPositions(FormulaNode call, Addr list, uint32_t count) {
  std::vector<uint32_t> positions;
  bool dir = (call.callOptions() & kOptDir) != 0;
  for (uint32_t p = 0; p < call.argc(); ++p) {
    uint32_t ck = call.arg(p).kind();
    if (!HasAtomicValue(ck) && !IsAtomicVarKind(ck)) continue;
    uint32_t fixed = 0;
    bool refused = false;
    for (uint32_t i = 0; i < count; ++i) {
      PredDef d = DefAt(list, i);
      if (!FixesPosition(d, p)) continue;
      ++fixed;
      ArgView a = d.arg(p);
      // For a call with the direct-access option, one interval element is enough to rule out the
      // whole position.
      if (dir && a.kind() == kKindArray && a.arraySub() == kSubInterval) refused = true;
    }
    if (!refused && fixed >= kIndexThreshold) positions.push_back(p);
  }
  return positions;
}

// Pairs position k with each later one, so no pair is built twice. For positions 0, 2 and 3, k = 0
// gives blocks for 2 and 3, and k = 1 gives one for 3.
Addr BuildPairRun(Addr list, uint32_t count, const std::vector<uint32_t>& positions, size_t k) {
  uint32_t p = positions[k];
  size_t later = positions.size() - k - 1;
  PairIndexBlock run{PoolAlloc(static_cast<uint32_t>(later) * PairIndexBlock::kSize + 4)};
  std::vector<uint32_t> keys(count);
  for (size_t j = 0; j < later; ++j) {
    uint32_t q = positions[k + 1 + j];
    for (uint32_t i = 0; i < count; ++i) {
      PredDef d = DefAt(list, i);
      // A candidate that leaves either position open could match whatever the call passes there,
      // so it goes into every bucket.
      keys[i] = FixesPosition(d, p) && FixesPosition(d, q)
                    ? PairIndexBlock::BucketOf(d.arg(p).value(), d.arg(q).value())
                    : kEveryBucket;
    }
    PairIndexBlock block = run.at(static_cast<uint32_t>(j));
    block.set_position(q);
    FillBuckets(list, count, keys, PairIndexBlock::kBuckets, block.bucketsAddr());
  }
  run.at(static_cast<uint32_t>(later)).set_position(kIndexEnd);
  return run.a;
}

// The ArgIndex of a finished list (with its PairIndex runs unless withPairs is clear), or
// 0 when no position qualifies.
Addr BuildArgIndex(FormulaNode call, Addr list, uint32_t count, bool withPairs) {
  std::vector<uint32_t> positions = IndexedPositions(call, list, count);
  if (positions.empty()) return 0;
  uint32_t n = static_cast<uint32_t>(positions.size());
  // The four extra bytes hold the kIndexEnd word that closes the table.
  ArgIndexBlock table{PoolAlloc(n * ArgIndexBlock::kSize + 4)};
  std::vector<uint32_t> keys(count);
  for (uint32_t k = 0; k < n; ++k) {
    uint32_t p = positions[k];
    for (uint32_t i = 0; i < count; ++i) {
      PredDef d = DefAt(list, i);
      keys[i] = FixesPosition(d, p) ? ArgIndexBlock::BucketOf(d.arg(p).value()) : kEveryBucket;
    }
    ArgIndexBlock block = table.at(k);
    block.set_position(p);
    // Stays 0 for the last position, which has no later partner, and for the whole table when
    // pairs are switched off.
    block.set_pairs(0);
    FillBuckets(list, count, keys, ArgIndexBlock::kBuckets, block.bucketsAddr());
  }
  table.at(n).set_position(kIndexEnd);
  if (withPairs && n >= 2)
    for (uint32_t k = 0; k + 1 < n; ++k)
      table.at(k).set_pairs(BuildPairRun(list, count, positions, k));
  return table.a;
}

// ---- direct-access runs -------------------------------------------------------------------

bool StartsWithArray(PredDef d) {
  return d.isFact() && d.argc() > 0 && d.arg(0).kind() == kKindArray;
}

// Marks the run of `length` items from `first` when its length is the product of the
// dimension counts that the call leaves open.
void MarkDirectAccessRun(FormulaNode call, Addr list, uint32_t first, uint32_t length) {
  PredDef d = DefAt(list, first);
  std::vector<uint32_t> counts;
  bool anyInterval = false;
  uint64_t product = 1;
  for (uint32_t j = 0; j < d.argc() && d.arg(j).kind() == kKindArray; ++j) {
    // A dimension the call fixes contributes one element. For a 2 by 3 declaration, an open call
    // expects 6 items, and a call with a constant first argument expects 3.
    uint32_t e = IsConstantKind(call.arg(j).kind()) ? 1 : d.arg(j).size();
    counts.push_back(e);
    product *= e;
    // Leaving as soon as the product passes the run length also keeps the 64-bit product from
    // overflowing.
    if (product > length) return;
    anyInterval |= d.arg(j).arraySub() == kSubInterval;
  }
  if (product != length) return;
  uint32_t dims = static_cast<uint32_t>(counts.size());
  std::vector<uint32_t> prefix(dims + 1, 1);  // prefix[m + 1]: product of counts 0..m
  // Counts 2 and 3 give prefixes 1, 2, 6 and therefore steps 1 and 2: the first dimension varies
  // fastest along the run.
  for (uint32_t m = 0; m < dims; ++m) prefix[m + 1] = prefix[m] * counts[m];

  DirectAccessTable table{PoolAlloc(DirectAccessTable::SizeFor(dims))};
  table.set_lastItem(ItemAt(list, first + length - 1));
  for (uint32_t m = 0; m < dims; ++m) table.set_step(m, prefix[m]);

  Addr flags = PoolAllocZeroed(dims);
  // The last dimension is flagged from the first item on. The index is valid because a run starts
  // with an array argument, so dims is at least 1.
  Wr8(flags + dims - 1, 1);
  for (uint32_t r = 0; r < length; ++r) {
    for (uint32_t m = 0; m + 1 < dims; ++m) {
      // Flag m is raised once a move of prefix[m + 1] items would leave the run. With counts 2 and
      // 3 and length 6, flag 0 is raised at r = 4, since 2 + 4 is no longer below 6.
      if (Rd8(flags + m) || uint64_t{prefix[m + 1]} + r < length) continue;
      // Earlier items still point at the old flags, so a change needs a new block. In the 2 by 3
      // case items 0 to 3 share one block and items 4 and 5 the next.
      flags = PoolCopy(flags, dims);
      Wr8(flags + m, 1);
    }
    Candidate item{ItemAt(list, first + r)};
    item.set_dirMode(anyInterval ? kDirInterval : kDirPlain);
    item.set_dirSteps(table.stepsAddr());
    item.set_dirFlags(flags);
  }
}

void MarkDirectAccessRuns(FormulaNode call, Addr list, uint32_t count) {
  for (uint32_t i = 0; i < count;) {
    PredDef d = DefAt(list, i);
    if (!StartsWithArray(d)) {
      ++i;
      continue;
    }
    uint16_t group = FactDef{d}.group();
    uint32_t j = i + 1;
    // A run ends where the fact group number changes, so neighbouring declarations are not
    // measured as one array.
    while (j < count && StartsWithArray(DefAt(list, j)) && FactDef{DefAt(list, j)}.group() == group)
      ++j;
    if (j - i >= 2) MarkDirectAccessRun(call, list, i, j - i);
    i = j;
  }
}

// ---- one call -----------------------------------------------------------------------------

void ShareRegistered(FormulaNode call, uint32_t entry) {
  const RegistryEntry& e = gLink.registry[entry];
  call.set_builtCandidates(e.list);
  StoreCandidates(call.candidatesAddr(), e.list);
  call.set_argIndex(e.index);
}

void LoadWorking(const std::vector<Addr>& defs) {
  WorkingClear();
  for (Addr d : defs) WorkingAppend(d);
}

// A call takes the cheapest route open to it: a known signature with a registered list is shared
// at once, a known signature with a short list reloads its definitions, and a new signature
// collects candidates from the group.
void ResolveCall(FormulaNode call) {
  uint8_t options = call.callOptions();
  Addr group = FindGroup(call.name(), call.argc());
  CallSignature signature = SignatureOf(call, group);
  uint64_t hash = HashSignature(signature);
  const ResolvedSignature* seen = FindResolved(signature, hash);
  if (seen && seen->registryEntry != kNoEntry) return ShareRegistered(call, seen->registryEntry);
  // A signature already in the memo is not added a second time when its short list is rebuilt.
  const bool remember = seen == nullptr;
  if (seen)
    LoadWorking(seen->defs);
  else
    CollectCandidates(call, group);

  uint32_t entry;
  FinishedList finished = Finish(options, entry);
  // A different signature can still produce the same items, so the list may turn out to be shared
  // even after a fresh collection.
  if (finished.shared) {
    ShareRegistered(call, entry);
    if (remember) RememberResolved(std::move(signature), hash, entry);
    return;
  }
  uint32_t count = gWorking.count;
  call.set_builtCandidates(finished.list);
  StoreCandidates(call.candidatesAddr(), finished.list);
  call.set_argIndex(0);
  if (count == 0) {
    // A call without candidates counts as a warning and does not add to the linking errors; it
    // keeps its empty list.
    CountWarning(&WarningCounters::unresolvableCalls);
  } else {
    if (options & kOptDir) MarkDirectAccessRuns(call, finished.list, count);
    if (!(options & kOptNoIndex) && count >= kIndexThreshold)
      call.set_argIndex(BuildArgIndex(call, finished.list, count, !(options & kOptNoPair)));
    // Registration waits until the marks and the index exist, because later calls take both over
    // unchanged.
    if (count >= kShareThreshold) entry = AddRegistryEntry(finished.list, options, call.argIndex());
  }
  if (remember) RememberResolved(std::move(signature), hash, entry);
}

}  // namespace

// ---- public entry points ------------------------------------------------------------------

void WorkingClear() {
  if (!gWorking.items) {
    gWorking.items = SpaceAlloc(kWorkingInitialItems * Candidate::kSize);
    gWorking.capacity = kWorkingInitialItems;
  }
  gWorking.count = 0;
  // A new generation makes all earlier stamps out of date at once, so the stamp map need not be
  // cleared for each list.
  ++gLink.workingGeneration;
  gLink.workingHashKnown = false;
  WriteWorkingTerminator();
}

void WorkingAppend(Addr def) {
  if (!gWorking.items) WorkingClear();
  // Two free slots are needed, one for the item and one for the terminator: an array of 100 grows
  // when it already holds 99 items.
  if (gWorking.capacity - gWorking.count <= 1) GrowWorking();
  Candidate item{WorkingItem(gWorking.count)};
  item.set_mark(kMarkMore);
  item.set_dirMode(0);
  item.set_def(def);
  item.set_dirSteps(0);
  item.set_dirFlags(0);
  ++gWorking.count;
  gLink.workingHashKnown = false;
  WriteWorkingTerminator();
}

void WorkingAppendOnce(Addr def) {
  // The stamp is the generation in which def was last added here; a match with the current one
  // means it was added since the last WorkingClear.
  uint32_t& stamp = gLink.workingStamp[def];
  if (stamp == gLink.workingGeneration) return;
  stamp = gLink.workingGeneration;
  WorkingAppend(def);
}

FinishedList FinishWorkingList(uint8_t options) {
  uint32_t entry;
  return Finish(options, entry);
}

void RegisterWorkingList(Addr list, uint8_t options, Addr index) {
  if (gWorking.count >= kShareThreshold) AddRegistryEntry(list, options, index);
}

uint32_t RegistrySize() { return static_cast<uint32_t>(gLink.registry.size()); }

// Equal addresses settle it at once. Otherwise the walk is bounded by the end item: when one list
// is shorter, its end tag differs from the other's tag at that place and the result is false.
bool ListConstantsEqual(Addr x, Addr y) {
  if (x == y) return true;
  for (;; x += ListItem::kSize, y += ListItem::kSize) {
    ListItem a{x}, b{y};
    if (a.tag() != b.tag() || a.payload() != b.payload()) return false;
    if (a.tag() == kTagListEnd) return true;
  }
}

// Each position is judged alone, so a call that repeats a variable can keep a fact with two
// different constants in those places. The test only filters; it does not prove that unification
// succeeds. Both sides must have the same number of arguments.
bool CompatibleWithCall(PredDef def, FormulaNode call) {
  for (uint32_t i = 0; i < call.argc(); ++i)
    if (!PositionCompatible(def.arg(i), call.arg(i))) return false;
  return true;
}

// These tables match by address, so entries left from an earlier program could be mistaken for
// definitions of the new one. The working array's storage is kept for reuse.
void ResetCallResolution() {
  gLink.patchHead = gLink.patchTail = 0;
  gLink.patchCount = 0;
  gLink.registry.clear();
  gLink.registry.reserve(20);
  gLink.registryByHash.clear();
  gLink.resolved.clear();
  gLink.resolvedByHash.clear();
  gLink.workingStamp.clear();
  ResetGroupIndexes();
  gBackEnd.chains.Reset();  // built again at the end of linking
}

void ResolveCalls(FormulaNode node) {
  uint8_t tag = node.tag();
  if (tag == kNodeCompound) {
    for (uint32_t i = 0; i < node.childCount(); ++i) ResolveCalls(node.child(i));
    return;
  }
  if (tag == kNodeCall) return ResolveCall(node);
  // These nodes call no definitions, so they need no candidate list.
  if (tag == kNodeAssign || tag == kNodeCondition || tag >= kNodeBuiltinFirst) return;
  FatalFailure("PredUnify - Illegal type or argument", tag);
}

void ResolveAllCalls() {
  if (Program().goal) ResolveCalls(GoalRecord{Program().goal}.body());
  ForEachRule([](RuleDef r) { ResolveCalls(r.body()); });
}

// Records are appended at the tail, so if a field is stored twice, the replay also leaves the
// later value in it.
void StoreCandidates(Addr field, uint32_t value) {
  Wr32(field, value);
  PatchRecord record{PoolAlloc(PatchRecord::kSize)};
  record.set_field(field);
  record.set_value(value);
  record.set_next(0);
  if (gLink.patchTail)
    PatchRecord{gLink.patchTail}.set_next(record.a);
  else
    gLink.patchHead = record.a;
  gLink.patchTail = record.a;
  ++gLink.patchCount;
}

// The records are only read, so the list can be applied again before each run.
void ApplyPatchList() {
  for (PatchRecord r{gLink.patchHead}; r.a; r = PatchRecord{r.next()}) Wr32(r.field(), r.value());
}

uint32_t PatchCount() { return gLink.patchCount; }

void LinkError(const std::string& text) {
  AppendErrorText(text);
  ++gLink.errors;
}

void AllocDataArea() {
  StackBlock& data = DataAreaBlock();
  // The product is formed in 64 bits so that a large number of units does not wrap.
  AllocStack(data, uint64_t{kDataAreaUnit} * DataAreaUnits());
  if (!Program().goal) return;
  GoalRecord goal{Program().goal};
  // The size follows from the cell widths, so the flags that widen cells must be final by now.
  uint32_t size = VarTable{goal.vars(), goal.varCount()}.areaSize();
  goal.set_varAreaSize(size);
  // The goal's cells end exactly where the area ends: with base 1000, size 800 and 48 bytes of
  // variables, they start at 1752.
  goal.set_varArea(data.base + data.size - size);
}

uint32_t Link() {
  gLink.errors = 0;
  ResetCallResolution();
  ResetTemporalTable();
  WorkingClear();
  ResolveAllCalls();
  PropagateUnifyHT();
  // Adds to the flags set by the step before it, and must precede AllocDataArea, which turns cell
  // widths into sizes and addresses.
  WidenInstanceHolders();
  AllocDataArea();
  PlaceGoal();
  PlaceProgram();
  if (Program().usesTemporal) ResolveTemporal();
  BuildOnceLists();
  uint32_t tooComplex = MarkAndLinkAll();
  BuildFirstArgChains();
  BuildFlatExpressions();
  BuildCompiledHeads();
  // Both counts make linking fail, so a caller has to treat any nonzero result as an error.
  return gLink.errors + tooComplex;
}

}  // namespace vesk
