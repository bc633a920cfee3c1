// The type tests, the operations on atom texts, the conversions between characters,
// codes, atoms and integers, and random, at both levels. Each built-in is one test on the
// arguments (read through the frame of its level) that binds what it produces; the
// executors of the two levels only choose the trace line and the tail.
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "machine/builtin_args.h"
#include "machine/input.h"
#include "machine/steps.h"
#include "machine/unify.h"
#include "model/symbols.h"

namespace vesk {

namespace {

// ---- arguments -------------------------------------------------------------------------

// The frame of the call: a goal's places are absolute and its patterns lie in the goal's
// variable area; a rule's places and patterns are both in its data frame.
VarContext GoalContextOf(const MachineState& m) { return {0, m.goalArea}; }
VarContext RuleContextOf(const MachineState& m) { return {m.CurData, m.CurData}; }

// The text of an atom number; false for a number the table does not hold.
bool TextOf(uint32_t atom, std::string_view& text) {
  Addr name = AtomName(atom);
  if (!name) return false;
  text = {NameText(name), NameLength(name)};
  return true;
}

// An atom argument's text.
bool AtomTextArg(ArgView a, Addr base, std::string_view& text) {
  uint32_t atom;
  return AtomArg(a, base, atom) && TextOf(atom, text);
}

// A result argument that receives an atom built from other texts: either an unbound cell
// (cell set) or an atom already given (text set). False for anything else.
struct AtomResult {
  Addr cell = 0;
  std::string_view text;
};
bool ReadAtomResult(ArgView a, Addr base, AtomResult& r) {
  if (a.kind() == kKindAtom) return TextOf(a.value(), r.text);
  Addr c = ArgCell(a, base);
  if (!c) return false;
  if (CellTag(c) == kTagUnbound) {
    r.cell = c;
    return true;
  }
  return CellTag(c) == kTagAtom && TextOf(CellValue(c), r.text);
}

// New atom texts are put together here, never in machine memory: the gap between the
// trail and the data stack is no place for a text of any length. The buffer keeps its
// capacity, so the common case allocates nothing.
std::string& Scratch() {
  static std::string text;
  return text;
}

// Binds the unbound result cell to the atom of text (interned: the table keeps a copy).
void BindNewAtom(MachineState& m, Addr cell, std::string_view text) {
  BindValue(m, cell, kTagAtom, AtomOf(text));
}

// ---- type tests ------------------------------------------------------------------------

// Whether a head element of a pattern is an atom or an integer: a constant one, or a
// variable bound to one.
bool AtomicElement(PatternItem e, Addr base) {
  uint8_t t = e.elemTag();
  if (t == kElemAnon) return false;
  if (t == kElemVar) t = CellTag(Deref(base + e.elemValue()));
  return t == kTagAtom || t == kTagInt;
}

// Whether the list (tag 4 with its first item, or tag 64 with a pattern item and base) is
// closed and its head elements atomic. The walk goes along variable tails, which a list
// bound into its own tail makes endless: it is bounded and fails on the bound.
bool ClosedList(const MachineState& m, uint8_t tag, Addr item, Addr base) {
  for (uint32_t walked = 0; walked < m.maxWalk; ++walked) {
    if (tag == kTagList) return true;
    if (tag != kTagInstance) return false;
    PatternItem e{item};
    for (; e.remaining() > 0; e = e.next())
      if (!AtomicElement(e, base)) return false;
    uint8_t t = e.elemTag();
    if (t != kElemVar) return t == kTagList;  // a constant tail, or _ (open)
    Addr c = Deref(base + e.elemValue());
    tag = CellTag(c);
    item = CellValue(c);
    base = CellBase(c);
  }
  return false;
}

bool IsAtom(MachineState&, FormulaNode node, VarContext f) {
  uint32_t atom;
  return AtomArg(node.arg(0), f.cellBase, atom);
}

bool IsInteger(MachineState&, FormulaNode node, VarContext f) {
  int32_t v;
  return IntArg(node.arg(0), f.cellBase, v);
}

bool IsList(MachineState& m, FormulaNode node, VarContext f) {
  ArgView a = node.arg(0);
  if (a.kind() == kKindList) return true;
  if (a.kind() == kKindPattern) return ClosedList(m, kTagInstance, a.value(), f.patternBase);
  Addr c = ArgCell(a, f.cellBase);
  if (!c) return false;
  return ClosedList(m, CellTag(c), CellValue(c), CellBase(c));
}

// ---- atom texts ------------------------------------------------------------------------
// Positions and lengths are checked in 64 bits: a position near 2^31 plus a length must
// not wrap round into a range that passes.

bool AtomLength(MachineState& m, FormulaNode node, VarContext f) {
  std::string_view a;
  if (!AtomTextArg(node.arg(0), f.cellBase, a)) return false;
  return BindResult(m, node.arg(1), f.cellBase, kTagInt, static_cast<uint32_t>(a.size()));
}

bool AtomConcat(MachineState& m, FormulaNode node, VarContext f) {
  std::string_view a, b;
  AtomResult c;
  if (!AtomTextArg(node.arg(0), f.cellBase, a) || !AtomTextArg(node.arg(1), f.cellBase, b) ||
      !ReadAtomResult(node.arg(2), f.cellBase, c))
    return false;
  if (!c.cell)
    return c.text.size() == a.size() + b.size() && c.text.starts_with(a) && c.text.ends_with(b);
  std::string& s = Scratch();
  s.assign(a);
  s.append(b);
  BindNewAtom(m, c.cell, s);
  return true;
}

// A part of an atom's text against the result argument: an unbound one takes the atom
// of the part; a given atom must be at least need long and begin (or, fromEnd, end) with
// the part.
bool PartResult(MachineState& m, ArgView res, Addr base, std::string_view part, bool fromEnd,
                uint64_t need) {
  AtomResult r;
  if (!ReadAtomResult(res, base, r)) return false;
  if (r.cell) {
    BindNewAtom(m, r.cell, part);
    return true;
  }
  return r.text.size() >= need && (fromEnd ? r.text.ends_with(part) : r.text.starts_with(part));
}

// Reads A and N of atom_prefix and atom_suffix: 1 <= N <= length(A).
bool PrefixArgs(FormulaNode node, Addr base, std::string_view& a, int32_t& n) {
  return AtomTextArg(node.arg(0), base, a) && IntArg(node.arg(1), base, n) && n >= 1 &&
         static_cast<uint64_t>(n) <= a.size();
}

bool AtomPrefix(MachineState& m, FormulaNode node, VarContext f) {
  std::string_view a;
  int32_t n;
  if (!PrefixArgs(node, f.cellBase, a, n)) return false;
  return PartResult(m, node.arg(2), f.cellBase, a.substr(0, n), false, n);
}

bool AtomSuffix(MachineState& m, FormulaNode node, VarContext f) {
  std::string_view a;
  int32_t n;
  if (!PrefixArgs(node, f.cellBase, a, n)) return false;
  return PartResult(m, node.arg(2), f.cellBase, a.substr(a.size() - n), true, n);
}

bool AtomInfix(MachineState& m, FormulaNode node, VarContext f) {
  std::string_view a;
  int32_t p;
  if (!AtomTextArg(node.arg(0), f.cellBase, a) || !IntArg(node.arg(1), f.cellBase, p) || p < 1)
    return false;
  int64_t len;
  if (node.arg(2).kind() == kKindAnon) {
    len = static_cast<int64_t>(a.size()) - p + 1;
    if (len < 1) return false;
  } else {
    int32_t l;
    if (!IntArg(node.arg(2), f.cellBase, l) || l < 1) return false;
    len = l;
    if (int64_t{p} - 1 + len > static_cast<int64_t>(a.size())) return false;
  }
  std::string_view part = a.substr(p - 1, static_cast<size_t>(len));
  AtomResult r;
  if (!ReadAtomResult(node.arg(3), f.cellBase, r)) return false;
  if (r.cell) {
    BindNewAtom(m, r.cell, part);
    return true;
  }
  uint64_t end = static_cast<uint64_t>(p - 1) + part.size();
  return r.text.size() >= end && r.text.substr(p - 1, part.size()) == part;
}

// ---- characters, codes and integers ----------------------------------------------------

bool CharCode(MachineState& m, FormulaNode node, VarContext f) {
  std::string_view a;
  if (!AtomTextArg(node.arg(0), f.cellBase, a)) return false;
  int32_t p = 1;
  if (node.arg(1).kind() != kKindAnon && !IntArg(node.arg(1), f.cellBase, p)) return false;
  if (p < 1 || static_cast<uint64_t>(p) > a.size()) return false;
  auto code = static_cast<unsigned char>(a[p - 1]);
  return BindResult(m, node.arg(2), f.cellBase, kTagInt, code);
}

bool CodeChar(MachineState& m, FormulaNode node, VarContext f) {
  int32_t code;
  AtomResult r;
  if (!IntArg(node.arg(0), f.cellBase, code) || code < 0 || code > 255 ||
      !ReadAtomResult(node.arg(1), f.cellBase, r))
    return false;
  if (r.cell) {
    // Code 0 names the empty atom: a text holds no NUL.
    char c = static_cast<char>(code);
    BindNewAtom(m, r.cell, std::string_view(&c, code == 0 ? 0 : 1));
    return true;
  }
  auto first = r.text.empty() ? 0 : static_cast<unsigned char>(r.text[0]);
  return first == code;
}

bool AtomInt(MachineState& m, FormulaNode node, VarContext f) {
  std::string_view a;
  int32_t value;
  if (!AtomTextArg(node.arg(0), f.cellBase, a) || !ReadInteger(a, value)) return false;
  return BindResult(m, node.arg(1), f.cellBase, kTagInt, static_cast<uint32_t>(value));
}

bool IntAtom(MachineState& m, FormulaNode node, VarContext f) {
  int32_t n;
  if (!IntArg(node.arg(0), f.cellBase, n)) return false;
  char text[16];
  auto end = std::to_chars(text, text + sizeof text, n).ptr;
  // Interned even when only compared: the atom exists afterwards either way.
  uint32_t atom = AtomOf(std::string_view(text, static_cast<size_t>(end - text)));
  return BindResult(m, node.arg(1), f.cellBase, kTagAtom, atom);
}

// ---- random ----------------------------------------------------------------------------

// One generator per process, seeded at its first use: from VESK_RANDOM_SEED when that is
// set (so that a run can be repeated), else from the clock. A linear congruential step,
// its high bits giving 0 to 32767.
struct RandomState {
  bool seeded = false;
  uint32_t state = 0;
};
RandomState gRandom;

constexpr uint32_t kRandomMax = 32767;

uint32_t NextRandom() {
  RandomState& r = gRandom;
  if (!r.seeded) {
    const char* fixed = std::getenv("VESK_RANDOM_SEED");
    r.state =
        fixed ? static_cast<uint32_t>(std::strtoul(fixed, nullptr, 10))
              : static_cast<uint32_t>(std::chrono::system_clock::now().time_since_epoch().count());
    r.seeded = true;
  }
  r.state = r.state * 1103515245u + 12345u;
  return (r.state >> 16) & kRandomMax;
}

// Both arguments are checked before a number is drawn: a call that fails on them draws
// none. X is bound before Max is looked at again, so that random(X, X) sees X's value.
bool Random(MachineState& m, FormulaNode node, VarContext f) {
  Addr x = ArgCell(node.arg(0), f.cellBase);
  if (!x || CellTag(x) != kTagUnbound) return false;
  Addr max = 0;
  if (node.argc() > 1) {
    max = ArgCell(node.arg(1), f.cellBase);
    if (!max) return false;
    if (CellTag(max) != kTagUnbound && (CellTag(max) != kTagInt || CellValue(max) != kRandomMax))
      return false;
  }
  BindValue(m, x, kTagInt, NextRandom());
  if (!max) return true;
  if (CellTag(max) == kTagUnbound) {
    BindValue(m, max, kTagInt, kRandomMax);
    return true;
  }
  return CellTag(max) == kTagInt && CellValue(max) == kRandomMax;
}

// ---- tails -----------------------------------------------------------------------------

// The trace point and the next step of a call, for success and for failure; a success
// without a line when yesLine is false.
struct Tails {
  int32_t yesLabel;
  Step yes;
  int32_t noLabel;
  Step no;
  bool yesLine = true;
};
Step Finish(MachineState& m, const Tails& t, bool ok) {
  if (!ok) return TraceThen(m, t.noLabel, t.no);
  return t.yesLine ? TraceThen(m, t.yesLabel, t.yes) : t.yes;
}

// Type tests bind nothing, so neither tail undoes.
constexpr Tails kGoTest{kLabelGoBuiltinPlus, Step::GoNegCheckedSuccess, kLabelGoBuiltinMinus,
                        Step::GoFailure};
constexpr Tails kRuTest{kLabelRuBuiltinPlus, Step::RuSucceedUnlessNeg, kLabelRuBuiltinMinus,
                        Step::RuFailUnlessNeg};
// The others may have bound variables before they fail, or succeed under a not: both
// ways the bindings above NodeMark are undone.
constexpr Tails kGoBind{kLabelGoBuiltinPlus, Step::GoNegCheckedSuccess, kLabelGoBuiltinMinusUndo,
                        Step::GoFailureUndo};
constexpr Tails kRuBind{kLabelRuBuiltinPlusUndo, Step::RuSucceedUnlessNegUndo,
                        kLabelRuBuiltinMinusUndo, Step::RuFailUnlessNegUndo};
// random writes no line when it succeeds.
constexpr Tails kGoRandom{kGoBind.yesLabel, kGoBind.yes, kGoBind.noLabel, kGoBind.no, false};
constexpr Tails kRuRandom{kRuBind.yesLabel, kRuBind.yes, kRuBind.noLabel, kRuBind.no, false};

}  // namespace

#define VK_ATOM_BUILTIN(name, test, goTails, ruTails)           \
  Step GoBi##name(MachineState& m, FormulaNode node) {          \
    return Finish(m, goTails, test(m, node, GoalContextOf(m))); \
  }                                                             \
  Step RuBi##name(MachineState& m, FormulaNode node) {          \
    return Finish(m, ruTails, test(m, node, RuleContextOf(m))); \
  }
VK_ATOM_BUILTIN(Atom, IsAtom, kGoTest, kRuTest)
VK_ATOM_BUILTIN(Integer, IsInteger, kGoTest, kRuTest)
VK_ATOM_BUILTIN(List, IsList, kGoTest, kRuTest)
VK_ATOM_BUILTIN(AtomLength, AtomLength, kGoBind, kRuBind)
VK_ATOM_BUILTIN(AtomConcat, AtomConcat, kGoBind, kRuBind)
VK_ATOM_BUILTIN(AtomPrefix, AtomPrefix, kGoBind, kRuBind)
VK_ATOM_BUILTIN(AtomSuffix, AtomSuffix, kGoBind, kRuBind)
VK_ATOM_BUILTIN(AtomInfix, AtomInfix, kGoBind, kRuBind)
VK_ATOM_BUILTIN(CharCode, CharCode, kGoBind, kRuBind)
VK_ATOM_BUILTIN(CodeChar, CodeChar, kGoBind, kRuBind)
VK_ATOM_BUILTIN(AtomInt, AtomInt, kGoBind, kRuBind)
VK_ATOM_BUILTIN(IntAtom, IntAtom, kGoBind, kRuBind)
VK_ATOM_BUILTIN(Random, Random, kGoRandom, kRuRandom)
#undef VK_ATOM_BUILTIN

}  // namespace vesk
