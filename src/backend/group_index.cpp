/*
 * Finds the definitions of a group that a value at one position can meet. The first request for a
 * group and position builds an index that numbers the facts and rules in group order and files
 * each number under the value it fixes or as open. A cursor walks the group's link chain or merges
 * two of these number lists, so both ways give group order. An indexed cursor points into the
 * index and must not outlive ResetGroupIndexes.
 */
#include "backend/group_index.h"

#include <unordered_map>

#include "backend/back_end.h"
#include "model/program.h"

namespace vesk {

namespace {

std::unordered_map<uint64_t, GroupPositionIndex>& gIndexes = gBackEnd.groupIndexes;

const GroupPositionIndex& IndexOf(Addr group, uint32_t position) {
  // The position must stay below 256, as only the low 8 bits of the key are its own.
  GroupPositionIndex& index = gIndexes[(uint64_t{group} << 8) | position];
  // Empty defs mean not built yet; a group without facts or rules is walked again each time.
  if (!index.defs.empty()) return index;
  ForEachInGroup(group, [&](PredDef d) {
    if (!d.isFact() && !d.isRule()) return;
    uint32_t ordinal = static_cast<uint32_t>(index.defs.size());
    index.defs.push_back(d.a);
    uint64_t key = 0;
    if (position < d.argc() && FixedValueKey(d.arg(position), key))
      index.byValue[key].push_back(ordinal);
    else
      index.open.push_back(ordinal);
  });
  return index;
}

}  // namespace

bool GroupHasAtLeast(Addr group, uint32_t n) {
  uint32_t count = group ? 1 : 0;
  for (Addr l = group ? PredGroup{group}.others() : 0; l && count < n; l = GroupLink{l}.next())
    ++count;
  return count >= n;
}

uint64_t ValueKey(uint8_t tag, uint32_t payload) { return (uint64_t{tag} << 32) | payload; }

bool FixedValueKey(ArgView a, uint64_t& key) {
  uint32_t kind = a.kind();
  uint8_t tag;
  if (kind == kKindAtom)
    tag = kTagAtom;
  else if (kind == kKindInt)
    tag = kTagInt;
  else if (kind == kKindArray && (a.tag() == kTagAtom || a.tag() == kTagInt))
    tag = a.tag();
  else
    return false;
  key = ValueKey(tag, a.value());
  return true;
}

Addr GroupCursor::NextOfGroup() {
  for (;;) {
    Addr def = first_;
    if (def) {
      first_ = 0;
    } else if (link_) {
      def = GroupLink{link_}.def();
      link_ = GroupLink{link_}.next();
    } else {
      return 0;
    }
    PredDef d{def};
    if (d.isFact() || d.isRule()) return def;
  }
}

Addr GroupCursor::Next() {
  if (!defs_) return NextOfGroup();
  if (i_ >= same_->size() && j_ >= open_->size()) return 0;
  // The smaller number goes first: same {1, 4} and open {2} give definitions 1, 2, 4.
  bool takeSame = j_ == open_->size() || (i_ < same_->size() && (*same_)[i_] < (*open_)[j_]);
  return (*defs_)[takeSame ? (*same_)[i_++] : (*open_)[j_++]];
}

GroupCursor DefinitionsOf(Addr group) {
  GroupCursor c;
  if (!group) return c;
  c.first_ = PredGroup{group}.first();
  c.link_ = PredGroup{group}.others();
  return c;
}

GroupCursor DefinitionsMeeting(Addr group, uint32_t position, uint64_t key) {
  // Static, so that a cursor for a value that no head fixes can keep pointing at it.
  static const std::vector<uint32_t> kNone;
  const GroupPositionIndex& index = IndexOf(group, position);
  auto found = index.byValue.find(key);
  GroupCursor c;
  c.defs_ = &index.defs;
  c.same_ = found == index.byValue.end() ? &kNone : &found->second;
  c.open_ = &index.open;
  return c;
}

void ResetGroupIndexes() { gIndexes.clear(); }

}  // namespace vesk
