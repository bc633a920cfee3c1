// Interned names, atom numbers, the constants table and the domain table.
#pragma once
#include <cstdint>
#include <string_view>

#include "model/space.h"

namespace vesk {

// ---- names and atoms ----------------------------------------------------------------------
// The interned name of text: the address of a NUL-terminated copy in the pool; equal texts
// give the same address until the tables are reset.
Addr InternName(std::string_view text);
// The text of an interned name (NUL-terminated, in the address space).
inline const char* NameText(Addr name) { return HostStr(name); }
uint32_t NameLength(Addr name);
// The atom number of text (a name used as an atom for the first time gets the next number).
uint32_t AtomOf(std::string_view text);
// The atom number of an interned name.
uint32_t AtomOfName(Addr name);
// The atom of the one-character name c.
uint32_t AtomOfChar(char c);
// The interned name of an atom number (0 when out of range).
Addr AtomName(uint32_t atom);
uint32_t AtomCount();

// ---- constants ----------------------------------------------------------------------------
enum ConstKind : uint8_t { kConstAtom = 1, kConstInt = 2 };

struct ConstEntry {
  Addr name;
  uint8_t kind;
  uint32_t value;  // interned name (atom constant) or the integer
  char phase;
};

// Defines or replaces a constant under the phase rule: an entry of the current phase is
// replaced, one of the other phase is kept and the new definition ignored.
void DefineConstant(Addr name, uint8_t kind, uint32_t value);
// The constant of that name whose kind is in kindMask, or nullptr.
const ConstEntry* LookupConstant(Addr name, uint8_t kindMask);
bool AnyConstantDefined();
// The atom that name finally stands for when atom constants are followed from it (name
// itself when it is none), or 0 when they refer to each other in a cycle. Each chain is
// followed once: later lookups of any name on it take constant time.
Addr ResolveAtomConstant(Addr name);

// ---- domains ------------------------------------------------------------------------------
enum DomainKind : uint8_t { kDomAtomInterval = 1, kDomIntInterval = 2, kDomEnum = 4 };
constexpr uint32_t kMaxDomains = 255;
constexpr uint32_t kNoDomain = 255;

struct DomainEntry {
  Addr name;  // 0 for anonymous enumerations
  uint8_t kind;
  uint32_t w1, w2;  // interval: low, high; enumeration: element run, element count
  char phase;
};

// A tag/payload pair of an enumeration element.
struct EnumValue {
  uint8_t tag;
  uint32_t payload;
};

// Defines or replaces an interval (phase rule). Returns the index, or kNoDomain when the
// table is full.
uint32_t DefineInterval(Addr name, uint8_t kind, uint32_t low, uint32_t high);
// Defines a named enumeration (its first definition is kept). Returns the index, or
// kNoDomain when the table is full.
uint32_t DefineEnumeration(Addr name, const EnumValue* elements, uint32_t count);
// An anonymous enumeration, reusing an equal one. Returns the index or kNoDomain.
uint32_t AddAnonymousEnumeration(const EnumValue* elements, uint32_t count);
// The index of the named domain whose kind is in kindMask, or kNoDomain.
uint32_t FindDomain(Addr name, uint8_t kindMask);
const DomainEntry& Domain(uint32_t index);
// Builds an element run of 13-byte items for the values (pool), ended by the end item.
Addr BuildEnumRun(const EnumValue* elements, uint32_t count);

}  // namespace vesk
