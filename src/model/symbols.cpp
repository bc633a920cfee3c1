/*
 * Interns texts as names in the pool, numbers those used as atoms, and keeps the constants and
 * domains, all in the shared gTables. InternName turns a text into an address; AtomOfName gives
 * that address a number and stores it in the name's pool entry, while the atoms vector leads back
 * from number to name. Constants and named domains are looked up by address, so comparing names is
 * comparing integers. ResolveAtomConstant follows atom constants and files what it finds in
 * constantTargets. Reset ends the life of the names and numbers handed out.
 */
#include "model/symbols.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/phase.h"
#include "model/pool.h"
#include "model/program.h"
#include "model/records.h"
#include "model/tables.h"

namespace vesk {

TablesState gTables;

namespace {

constexpr int32_t kNoAtom = -1;

// A name entry in the pool: atom number (i32), next entry, length, then the text. The
// interned name is the address of the text.
constexpr uint32_t kEntryAtom = 0, kEntryNext = 4, kEntryLength = 8, kEntryText = 12;

// FNV-1a over the whole text: names such as r1 ... r10000 differ only in their middle.
uint32_t HashOf(std::string_view text) {
  uint32_t h = 2166136261u;
  for (char c : text) h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
  return h;
}

std::string_view EntryText(Addr e) { return {HostStr(e + kEntryText), Rd32(e + kEntryLength)}; }

// Doubles the buckets and relinks every entry into its new chain.
void GrowNameTable(TablesState& t) {
  std::vector<Addr> grown(t.nameBuckets.size() * 2, 0);
  uint32_t mask = static_cast<uint32_t>(grown.size() - 1);
  for (Addr head : t.nameBuckets) {
    for (Addr e = head, next; e; e = next) {
      // Read first, because relinking the entry overwrites its way to the rest of the old chain.
      next = Rd32(e + kEntryNext);
      Addr& slot = grown[HashOf(EntryText(e)) & mask];
      Wr32(e + kEntryNext, slot);
      slot = e;
    }
  }
  t.nameBuckets.swap(grown);
}

bool SameValues(Addr run, const EnumValue* elements, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    EnumItem item{run + i * EnumItem::kSize};
    if (item.tag() != elements[i].tag || item.payload() != elements[i].payload) return false;
  }
  return true;
}

uint32_t AddDomain(const DomainEntry& entry) {
  TablesState& t = gTables;
  if (t.domains.size() >= kMaxDomains) return kNoDomain;
  // Growth moves the entries, so a reference obtained from Domain must not be kept across an
  // addition.
  if (t.domains.size() == t.domains.capacity()) t.domains.reserve(t.domains.size() + 32);
  t.domains.push_back(entry);
  return static_cast<uint32_t>(t.domains.size() - 1);
}

}  // namespace

Addr InternName(std::string_view text) {
  TablesState& t = gTables;
  uint32_t hash = HashOf(text);
  Addr* head = &t.nameBuckets[hash & (t.nameBuckets.size() - 1)];
  for (Addr e = *head; e; e = Rd32(e + kEntryNext))
    if (EntryText(e) == text) return e + kEntryText;
  // Growth waits until the text is known to be new. With 16384 buckets it comes at the 16385th
  // name, and it replaces the bucket array, so head must be found again.
  if (t.nameCount >= t.nameBuckets.size()) {
    GrowNameTable(t);
    head = &t.nameBuckets[hash & (t.nameBuckets.size() - 1)];
  }
  ++t.nameCount;
  uint32_t n = static_cast<uint32_t>(text.size());
  Addr e = PoolAlloc(kEntryText + n + 1);
  Wr32(e + kEntryAtom, static_cast<uint32_t>(kNoAtom));
  Wr32(e + kEntryNext, *head);
  Wr32(e + kEntryLength, n);
  std::memcpy(HostPtr(e + kEntryText, n), text.data(), n);
  Wr8(e + kEntryText + n, 0);
  *head = e;
  return e + kEntryText;
}

uint32_t NameLength(Addr name) { return Rd32(name - kEntryText + kEntryLength); }

uint32_t AtomOfName(Addr name) {
  Addr e = name - kEntryText;
  int32_t atom = RdI32(e + kEntryAtom);
  if (atom != kNoAtom) return static_cast<uint32_t>(atom);
  TablesState& t = gTables;
  // The vector's own growth: a fixed step would copy the whole table again every few
  // dozen new atoms.
  t.atoms.push_back(name);
  uint32_t number = static_cast<uint32_t>(t.atoms.size() - 1);
  Wr32(e + kEntryAtom, number);
  return number;
}

uint32_t AtomOf(std::string_view text) { return AtomOfName(InternName(text)); }

uint32_t AtomOfChar(char c) { return AtomOf(std::string_view(&c, 1)); }

Addr AtomName(uint32_t atom) { return atom < gTables.atoms.size() ? gTables.atoms[atom] : 0; }

uint32_t AtomCount() { return static_cast<uint32_t>(gTables.atoms.size()); }

void DefineConstant(Addr name, uint8_t kind, uint32_t value) {
  TablesState& t = gTables;
  auto it = t.constants.find(name);
  if (it != t.constants.end()) {
    if (it->second.phase != CurrentPhase()) return;
    // If a stands for b and b for c, c may be filed under a; once b gets another value, that
    // answer no longer holds.
    t.constantTargets.clear();
  }
  t.constants[name] = ConstEntry{name, kind, value, CurrentPhase()};
}

const ConstEntry* LookupConstant(Addr name, uint8_t kindMask) {
  auto& c = gTables.constants;
  auto it = c.find(name);
  if (it == c.end() || !(it->second.kind & kindMask)) return nullptr;
  return &it->second;
}

bool AnyConstantDefined() { return !gTables.constants.empty(); }

namespace {

bool KnownCycle(Addr name) {
  auto known = gTables.constantTargets.find(name);
  return known != gTables.constantTargets.end() && !known->second;
}

// The next name along the chain of atom constants from name: its known end (which may
// have become a constant since) or its constant's value; 0 when name ends its chain.
Addr StepInChain(Addr name) {
  // A filed end is taken as one long step. If b was filed for a and later became a constant for c,
  // the walk goes from a to b and on to c.
  auto known = gTables.constantTargets.find(name);
  if (known != gTables.constantTargets.end() && known->second) return known->second;
  const ConstEntry* e = LookupConstant(name, kConstAtom);
  return e ? e->value : 0;
}

}  // namespace

Addr ResolveAtomConstant(Addr name) {
  // Brent's method finds a cycle without a list of the names visited; a second walk over
  // the same steps then files the result under every name on the way.
  Addr at = name, mark = name;
  uint32_t steps = 0, power = 1, walked = 0;
  bool cycle = false;
  // Suppose a leads to b, b to c and c back to b. The mark moves to b after the first step, two
  // more steps return to b, and the meeting shows the cycle, so a, b and c are all filed as 0.
  while (!(cycle = KnownCycle(at))) {
    Addr next = StepInChain(at);
    if (!next) break;
    at = next;
    ++walked;
    if (at == mark) {
      cycle = true;
      break;
    }
    if (++steps == power) {
      mark = at;
      power *= 2;
      steps = 0;
    }
  }
  Addr result = cycle ? 0 : at;
  // The count of steps ends this loop, since a cycle has no last name to stop at.
  for (Addr step = name; walked > 0; --walked) {
    // Taken before the result is filed: afterwards a step from this name could jump straight to
    // the end and skip the names between.
    Addr next = StepInChain(step);
    gTables.constantTargets[step] = result;
    step = next;
  }
  return result;
}

uint32_t DefineInterval(Addr name, uint8_t kind, uint32_t low, uint32_t high) {
  TablesState& t = gTables;
  for (uint32_t i = 0; i < t.domains.size(); ++i) {
    DomainEntry& d = t.domains[i];
    // Atom and integer intervals of one name share an entry; an enumeration may have the same name
    // beside it. An entry of the other phase keeps its bounds, yet its index is still returned.
    if (d.name != name || d.kind == kDomEnum) continue;
    if (d.phase == CurrentPhase()) d = DomainEntry{name, kind, low, high, CurrentPhase()};
    return i;
  }
  return AddDomain(DomainEntry{name, kind, low, high, CurrentPhase()});
}

uint32_t DefineEnumeration(Addr name, const EnumValue* elements, uint32_t count) {
  uint32_t existing = FindDomain(name, kDomEnum);
  if (existing != kNoDomain) return existing;
  // Tested before the run is built, so that a full table costs no pool memory.
  if (gTables.domains.size() >= kMaxDomains) return kNoDomain;
  return AddDomain(DomainEntry{name, kDomEnum, BuildEnumRun(elements, count), count, 0});
}

uint32_t AddAnonymousEnumeration(const EnumValue* elements, uint32_t count) {
  TablesState& t = gTables;
  for (uint32_t i = 0; i < t.domains.size(); ++i) {
    const DomainEntry& d = t.domains[i];
    // Order counts: elements 1, 2 and elements 2, 1 make two domains. Comparing the counts first
    // keeps SameValues within the stored run.
    if (d.name == 0 && d.kind == kDomEnum && d.w2 == count && SameValues(d.w1, elements, count))
      return i;
  }
  if (t.domains.size() >= kMaxDomains) return kNoDomain;
  return AddDomain(DomainEntry{0, kDomEnum, BuildEnumRun(elements, count), count, 0});
}

uint32_t FindDomain(Addr name, uint8_t kindMask) {
  TablesState& t = gTables;
  for (uint32_t i = 0; i < t.domains.size(); ++i)
    if (t.domains[i].name == name && name != 0 && (t.domains[i].kind & kindMask)) return i;
  return kNoDomain;
}

const DomainEntry& Domain(uint32_t index) { return gTables.domains[index]; }

Addr BuildEnumRun(const EnumValue* elements, uint32_t count) {
  // The extra item holds the end mark, so even an empty enumeration has a run.
  Addr run = PoolAlloc((count + 1) * EnumItem::kSize);
  for (uint32_t i = 0; i < count; ++i) {
    EnumItem item{run + i * EnumItem::kSize};
    // For three elements revIndex runs 2, 1, 0 while position runs 0, 1, 2.
    item.set_revIndex(count - 1 - i);
    item.set_position(i);
    item.set_tag(elements[i].tag);
    item.set_payload(elements[i].payload);
  }
  EnumItem{run + count * EnumItem::kSize}.SetEnd();
  return run;
}

void TablesState::Reset() {
  // Names are addresses in the pool, so the tables that hold them must be emptied along with it.
  // The buckets keep the size they have grown to.
  pool.Reset();
  std::fill(nameBuckets.begin(), nameBuckets.end(), 0);
  nameCount = 0;
  atoms.clear();
  constants.clear();
  constantTargets.clear();
  domains.clear();
}

}  // namespace vesk
