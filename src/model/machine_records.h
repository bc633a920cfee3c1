// Views of the machine's run-time byte formats: main-stack choice entries, rule frames
// and trail entries. Like the compiled records they live in the address space and are
// read only through these views; every multi-byte field is little-endian, unaligned.
#pragma once
#include <cstdint>

#include "model/records.h"

namespace vesk {

#include "model/record_fields.h"

// ---- main-stack entries ----------------------------------------------------------------
// A byte below 0xF0 at an entry's lowest address is the size byte of a rule frame; a byte
// from 0xF0 to 0xF9 is the tag of a choice entry. ORDER: the low four bits of the tag
// select the entry in backtracking, so the list runs from 0xF0 up without gaps.
#define VK_CHOICE_ENTRIES(X) \
  X(GoalRetry, 0xF0, 5)      \
  X(GoalAlt, 0xF1, 5)        \
  X(GoalNot, 0xF2, 5)        \
  X(GoalRepeat, 0xF3, 22)    \
  X(GoalMark, 0xF4, 5)       \
  X(RuleRetry, 0xF5, 21)     \
  X(RuleAlt, 0xF6, 17)       \
  X(RuleNot, 0xF7, 17)       \
  X(RuleRepeat, 0xF8, 30)    \
  X(StackBottom, 0xF9, 1)

enum EntryTag : uint8_t {
#define VK_ENTRY_TAG(name, tag, size) kEntry##name = tag,
  VK_CHOICE_ENTRIES(VK_ENTRY_TAG)
#undef VK_ENTRY_TAG
};

// Sizes in bytes, by tag.
#define VK_ENTRY_SIZE(name, tag, size) constexpr uint32_t kSize##name = size;
VK_CHOICE_ENTRIES(VK_ENTRY_SIZE)
#undef VK_ENTRY_SIZE

constexpr uint8_t kFirstEntryTag = 0xF0;
constexpr bool IsFrameSizeByte(uint8_t b) { return b < kFirstEntryTag; }

// The repeat modes of GoalRepeat and RuleRepeat.
enum RepeatMode : uint8_t { kRepeatCount = 'R', kRepeatFor = 'F' };

// GoalRetry, GoalAlt, GoalNot, GoalMark: the tag and the goal node. The node keeps the saved
// data-stack top and trail mark itself.
struct GoalEntry {
  Addr a;
  VK_FIELD8(tag, 0)
  VK_FIELD32(node, 1)
};

// GoalRepeat (22 bytes) and RuleRepeat (30 bytes) share their first 18 bytes.
struct RepeatEntry {
  Addr a;
  VK_FIELD8(tag, 0)
  VK_FIELD32(node, 1)
  VK_FIELD8(mode, 5)
  VK_FIELD32(cell, 6)    // the stepped cell of for
  VK_FIELD32(count, 10)  // repeat's count, or for's limit
  VK_FIELD32(step, 14)   // for's step
  VK_FIELD32(frame, 18)  // rule side only: the rule frame
  VK_FIELD32(savedDs, 22)
  VK_FIELD32(savedSs, 26)
};

// RuleRetry (21 bytes): the call node, the matched candidate, then the frame and saves.
struct RuleRetryEntry {
  Addr a;
  VK_FIELD8(tag, 0)
  VK_FIELD32(node, 1)
  VK_FIELD32(position, 5)
  VK_FIELD32(frame, 9)
  VK_FIELD32(savedDs, 13)
  VK_FIELD32(savedSs, 17)
};

// RuleAlt and RuleNot (17 bytes).
struct RuleAltEntry {
  Addr a;
  VK_FIELD8(tag, 0)
  VK_FIELD32(node, 1)
  VK_FIELD32(frame, 5)
  VK_FIELD32(savedDs, 9)
  VK_FIELD32(savedSs, 13)
};

// ---- rule frames -----------------------------------------------------------------------
// A size byte N, then N bytes: the header below and the barrier slots at the slotOffset of
// each body node that needs one.
enum FrameOrigin : uint8_t { kFromRule = 0, kFromGoal = 1 };

struct RuleFrame {
  static constexpr uint32_t kHeaderSize = kFrameHeaderSize;
  Addr a;
  VK_FIELD8(origin, 0)
  VK_FIELD32(data, 1)         // the data frame on the data stack
  VK_FIELD32(caller, 5)       // the calling node; 0 once delete detached the frame
  VK_FIELD32(callerFrame, 9)  // the caller's rule frame (calls from a rule body)
  uint32_t slot(uint32_t offset) const { return Rd32(a + offset); }
  void set_slot(uint32_t offset, uint32_t v) const { Wr32(a + offset, v); }
};

// ---- trail entries ---------------------------------------------------------------------
// Five bytes: the kind, then an address. The list-head restore entry is preceded by the 4
// bytes of the old value. Kinds from kTrailFirstBox on restore a NextBox slot.
#define VK_TRAIL_KINDS(X) \
  X(Cell, 0)              \
  X(LinAvailable, 1)      \
  X(ListHeadMove, 2)      \
  X(ListHeadRestore, 3)   \
  X(LinConsumed, 4)       \
  X(ParsePosition, 5)

enum TrailKind : uint8_t {
#define VK_TRAIL_KIND(name, kind) kTrail##name = kind,
  VK_TRAIL_KINDS(VK_TRAIL_KIND)
#undef VK_TRAIL_KIND
      kTrailFirstBox = 6,
  kTrailLastBox = 55,
};

struct TrailEntry {
  static constexpr uint32_t kSize = 5;
  static constexpr uint32_t kOldValueSize = 4;  // in front of a list-head restore entry
  Addr a;
  VK_FIELD8(kind, 0)
  VK_FIELD32(addr, 1)
};

// A list-head move skips this many consumed candidates and the matched one (ten items).
constexpr uint32_t kListHeadMoveItems = 10;

#include "model/record_fields_end.h"

}  // namespace vesk
