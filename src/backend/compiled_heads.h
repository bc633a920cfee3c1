// The compiled form of clause heads and call arguments: what head unification does with each
// argument, decided once at the end of linking from the 22-byte records (the kind word
// tested, the place or constant taken out, the first occurrence of each head variable found)
// and kept on the host beside them. The records stay what the listing, the trace and the
// cell addresses show; the machine only reads this form, to spare every candidate attempt
// the decoding. Emptied with the back end.
#pragma once
#include <cstdint>
#include <vector>

#include "model/records.h"

namespace vesk {

// What an argument is to head unification.
enum ArgOp : uint8_t {
  kArgAnon,     // `_`: matches anything, binds nothing
  kArgConst,    // a constant other than a list constant: tag and value
  kArgList,     // a list constant: value is its first item
  kArgPattern,  // a list pattern: value is its first item
  kArgFresh,    // head only: the first occurrence of a variable in an area cleared for the
                // attempt, so its cell (base + value) is still unbound
  kArgCell,     // anything else (a variable that may be bound): its cell is base + value
  kArgHead,     // the code in front of a head's arguments: tag 1 when its cells are in the
                // frame of the attempt (a rule, a dynamic fact), else 0 and value is the
                // fact's static area
};

// One compiled argument. kind is the record's kind word (the whole-argument type checks
// read it); for a head's kArgPattern, elems is the first ElemCode of its elements.
struct ArgCode {
  uint8_t op;
  uint8_t tag;
  uint32_t value;
  uint32_t kind;
  uint32_t elems;
};

// What an element or the tail of a head's list pattern is to the pattern walks.
enum ElemOp : uint8_t {
  kElemOpAnon,   // `_`
  kElemOpConst,  // a constant: tag and value (a tail's constant is a list constant)
  kElemOpFresh,  // the first occurrence of a variable, as kArgFresh: base + value unbound
  kElemOpCell,   // a variable that may be bound: its cell is base + value
};

// A head pattern is compiled as a run of ElemCodes: one whose value is the number of head
// elements, then the elements in order, then the tail.
struct ElemCode {
  uint8_t op;
  uint8_t tag;
  uint32_t value;
};

struct CompiledHeads {
  // Open addressing by record address (a definition or a call node): record << 32 | the
  // index of its first ArgCode (a head's kArgHead, a call's first argument); 0 is an empty
  // slot. At most a quarter full (half in a large program), so that a look-up rarely probes
  // twice.
  // An empty form has two empty slots, so that a look-up needs no test of its own.
  std::vector<uint64_t> slots = std::vector<uint64_t>(2, 0);
  uint32_t mask = 1;              // slots.size() - 1
  uint32_t shift = 31;            // 32 - log2(slots.size())
  uint32_t factor = 0x9E3779B1u;  // of the hash: the one of a few that probes least
  std::vector<ArgCode> codes;
  std::vector<ElemCode> elems;
  void Reset() { *this = CompiledHeads{}; }
};

// Compiles the heads of the facts and rules and the arguments of the goal's and the rule
// bodies' calls. A fact whose arguments are all constants other than list constants gets no
// code (its record is read as cheaply), nor do the facts after the first 16 384 with codes.
// Replaces an earlier form.
void BuildCompiledHeads();

// The slot that the record at address a hashes to.
inline uint32_t CompiledSlot(const CompiledHeads& h, Addr a) { return (a * h.factor) >> h.shift; }

// The codes of the definition (its kArgHead, then argc codes) or call node (argc codes) at
// a, or nullptr when it has none: its arguments are then unified from the records.
inline const ArgCode* CompiledArgsOf(const CompiledHeads& h, Addr a) {
  for (uint32_t s = CompiledSlot(h, a);; s = (s + 1) & h.mask) {
    uint64_t slot = h.slots[s];
    if (static_cast<Addr>(slot >> 32) == a) return h.codes.data() + static_cast<uint32_t>(slot);
    if (slot == 0) return nullptr;
  }
}

// The code of a call argument or of a head argument whose variable, if any, has been met
// before (or lives in an area that is not cleared for the attempt), as compiled from its
// record. Checked builds compare each code used with it.
ArgCode CodeOfArgument(ArgView a);

}  // namespace vesk
