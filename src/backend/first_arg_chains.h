// Exact first-argument chains: for the longer candidate lists, where a call whose first
// argument is an atom or an integer goes on. A scan that passes over the candidates whose
// head fixes another first argument walks the whole list; the chain gives the next
// candidate that can match in one look-up. Built at the end of linking from the finished
// lists, read (never written) by the machine, emptied with the back end.
#pragma once
#include <cstdint>
#include <vector>

#include "model/records.h"

namespace vesk {

// Lists shorter than this are walked: their walk costs less than the look-up.
constexpr uint32_t kChainMinimum = 8;

// One chained list: count items from start, and where its arrays lie in the shared ones.
struct ListChain {
  static constexpr uint32_t kNone = UINT32_MAX;
  Addr start = 0;
  uint32_t count = 0;
  // open[openAt + k]: the first item at or after k whose head leaves the first argument
  // open (a variable, a pattern, _); kNone when the list has no such item.
  uint32_t openAt = kNone;
  // keys[keysAt .. keysAt + atoms) are the items whose head fixes an atom, then
  // [keysAt + atoms .. + integers) those that fix an integer, each (value << 32 | item)
  // in ascending order.
  uint32_t keysAt = 0, atoms = 0, integers = 0;
};

struct FirstArgChains {
  std::vector<ListChain> lists;  // by start address
  std::vector<uint32_t> open;
  std::vector<uint64_t> keys;
  void Reset() { *this = FirstArgChains{}; }
};

// Builds the chains of every list that a call can scan with a known first argument: the
// calls' own lists, unless an index on the first position always takes such a call to a
// bucket, and the buckets of the indexes. Lists with Lin definitions or direct-access runs
// get none (their scan does more than pass over heads). Replaces earlier chains.
void BuildFirstArgChains();

// The item from which the scan of a call whose first argument is the atom or integer
// (tag, value) goes on when it stands at pos: the first item at or after pos whose head
// cannot clash with the value, or the list's terminator. 0 when pos lies in no chained list.
Addr ChainedCandidate(Addr pos, uint8_t tag, uint32_t value);

}  // namespace vesk
