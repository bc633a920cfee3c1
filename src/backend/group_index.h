// Large groups sorted out by the atom or integer their heads fix at one position: a call
// or a state term with such a value there can only meet the definitions of that value and
// those that fix nothing there. Both call resolution and the evaluation of relations use
// it, so that many calls of a large table cost no walk of the whole table each.
#pragma once
#include <cstdint>
#include <vector>

#include "model/records.h"

namespace vesk {

// Groups smaller than this are simply walked.
constexpr uint32_t kGroupIndexMinimum = 32;

// Whether the group has at least n definitions (counting no further than n).
bool GroupHasAtLeast(Addr group, uint32_t n);

// One key for an atom or an integer: its tag and its payload.
uint64_t ValueKey(uint8_t tag, uint32_t payload);

// The key of the atom or integer that a head or call argument fixes (constants, and the
// own value of an array dimension); false when it fixes none.
bool FixedValueKey(ArgView a, uint64_t& key);

// Facts and rules of a group in group order: either all of them (a walk of the group
// itself) or those that a value at a position can meet (those that fix that value merged
// with those that fix nothing there). A default cursor gives none.
class GroupCursor {
 public:
  GroupCursor() = default;
  // The next definition, or 0 when none is left.
  Addr Next();

 private:
  friend GroupCursor DefinitionsOf(Addr group);
  friend GroupCursor DefinitionsMeeting(Addr group, uint32_t position, uint64_t key);
  Addr NextOfGroup();
  // Walk of the whole group: its first definition until taken, then the link chain.
  Addr first_ = 0, link_ = 0;
  // Narrowed through an index (defs_ not null).
  const std::vector<Addr>* defs_ = nullptr;
  const std::vector<uint32_t>* same_ = nullptr;
  const std::vector<uint32_t>* open_ = nullptr;
  size_t i_ = 0, j_ = 0;
};

// A cursor over every fact and rule of group (none when group is 0); builds no index.
GroupCursor DefinitionsOf(Addr group);

// A cursor over the definitions of group that key at position can meet. The group's index
// for that position is built on first use and kept until ResetGroupIndexes.
GroupCursor DefinitionsMeeting(Addr group, uint32_t position, uint64_t key);

// Forgets every index (the groups of the next linking are new).
void ResetGroupIndexes();

}  // namespace vesk
