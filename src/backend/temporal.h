// The temporal table: one NextBox per predicate called with init, next or anext, the
// boxes of the calls of those predicates, and the successor lists of their definitions.
#pragma once
#include <cstdint>

#include "model/records.h"

namespace vesk {

constexpr uint32_t kTemporalInitialEntries = 10;
constexpr uint32_t kTemporalGrowth = 10;
constexpr uint32_t kMaxTemporalEntries = 50;  // trail kinds 6 to 55
constexpr uint8_t kFirstTemporalTrailKind = 6;
constexpr const char* kTooManyTemporal = "  \r\n\r\nToo many temporal operators.\r\n\r\n";

// NextBox entries (13 bytes each) sorted by name address, then by argc.
struct TemporalTable {
  Addr entries = 0;
  uint32_t count = 0;
  uint32_t capacity = 0;
  NextBox at(uint32_t i) const { return {entries + i * NextBox::kSize}; }
};
TemporalTable& Temporal();

// Empties the table (linking's step 1).
void ResetTemporalTable();
// The entry of name and argc, or 0 (binary search).
Addr FindNextBox(Addr name, uint32_t argc);
// Both passes over the goal and the rules: boxes for temporal calls (reporting the 51st
// and every later predicate as a link error), the successors of the definitions of each
// new box, the trail kinds from the final order, then every call of a tabled predicate
// pointed at its box.
void ResolveTemporal();

}  // namespace vesk
