// Reading the arguments of a built-in call: constants, and variables through their cells.
// base is the frame the call's places are added to: CurData in a rule, 0 in the goal
// (whose places are absolute).
#pragma once
#include <cstdint>

#include "machine/state.h"
#include "model/records.h"

namespace vesk {

// ORDER: the low five bits of the built-in codes; the executors of both levels are
// generated from this list.
#define VK_BUILTIN_EXECUTORS(X)                                                                \
  X(Fail)                                                                                      \
  X(Succ)                                                                                      \
  X(Null)                                                                                      \
  X(Delete) X(Atom) X(Integer) X(List) X(AtomLength) X(AtomConcat) X(AtomPrefix) X(AtomSuffix) \
      X(AtomInfix) X(CharCode) X(CodeChar) X(AtomInt) X(IntAtom) X(Repeat) X(For) X(Member)    \
          X(Write) X(Open) X(Close) X(Token) X(Parse) X(Message) X(Input) X(Random) X(Trace)

// The cell of a variable argument, dereferenced; 0 when the argument is no variable.
inline Addr ArgCell(ArgView a, Addr base) {
  if (!IsVariableKind(a.kind())) return 0;
  return Deref(base + a.value());
}

// An integer argument: an integer constant or a variable holding one.
inline bool IntArg(ArgView a, Addr base, int32_t& v) {
  if (a.kind() == kKindInt) {
    v = static_cast<int32_t>(a.value());
    return true;
  }
  Addr c = ArgCell(a, base);
  if (!c || CellTag(c) != kTagInt) return false;
  v = static_cast<int32_t>(CellValue(c));
  return true;
}

// An atom argument: an atom constant or a variable holding one.
inline bool AtomArg(ArgView a, Addr base, uint32_t& atom) {
  if (a.kind() == kKindAtom) {
    atom = a.value();
    return true;
  }
  Addr c = ArgCell(a, base);
  if (!c || CellTag(c) != kTagAtom) return false;
  atom = CellValue(c);
  return true;
}

// Binds the result argument a to (tag, value): an unbound variable takes it with a trail
// entry; a constant, or a bound variable, must already hold exactly it.
inline bool BindResult(MachineState& m, ArgView a, Addr base, uint8_t tag, uint32_t value) {
  uint32_t k = a.kind();
  if (k == kKindAtom) return tag == kTagAtom && a.value() == value;
  if (k == kKindInt) return tag == kTagInt && a.value() == value;
  Addr c = ArgCell(a, base);
  if (!c) return false;
  if (CellTag(c) == kTagUnbound) {
    BindValue(m, c, tag, value);
    return true;
  }
  return CellTag(c) == tag && CellValue(c) == value;
}

}  // namespace vesk
