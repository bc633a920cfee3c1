// Candidate selection, the candidate scan and unification. Nothing here allocates:
// candidates are walked by address and bindings are written into the cells in place.
#include "machine/unify.h"

#include "backend/back_end.h"
#include "backend/compiled_heads.h"
#include "backend/first_arg_chains.h"
#include "backend/link.h"
#include "machine/trace.h"
#include "model/space.h"
#include "model/toolkit.h"

namespace vesk {

namespace {

// The small helpers of unification are folded into their callers: they run once or twice
// for every argument of every candidate tried.
#define VK_HOT [[gnu::always_inline]] inline

// Value-level unification recurses only through lists held as list elements, which well-
// formed programs never build; this bound ends a hostile nesting.
constexpr int kMaxNesting = 64;

// ---- terms ----------------------------------------------------------------------------

enum TermKind : uint8_t { kTermAnon, kTermFree, kTermConst, kTermInstance };

// A resolved argument, element or tail: a free cell (extra = the cell), a constant (tag,
// value), or a list-pattern instance (value = the item, extra = the base).
struct Term {
  TermKind kind;
  uint8_t tag;
  uint32_t value;
  Addr extra;
};

VK_HOT Term CellTerm(Addr c) {
  c = Deref(c);
  uint8_t t = CellTag(c);
  if (t == kTagUnbound) return {kTermFree, 0, 0, c};
  if (t == kTagInstance) return {kTermInstance, t, CellValue(c), CellBase(c)};
  return {kTermConst, t, CellValue(c), 0};
}

VK_HOT Term ArgTerm(ArgView a, VarContext ctx) {
  uint32_t k = a.kind();
  if (IsConstantKind(k)) return {kTermConst, a.tag(), a.value(), 0};
  if (k == kKindPattern) return {kTermInstance, kTagInstance, a.value(), ctx.patternBase};
  if (k == kKindAnon) return {kTermAnon, 0, 0, 0};
  return CellTerm(ctx.cellBase + a.value());
}

// The tail of a pattern, from its tail item.
VK_HOT Term TailTerm(PatternItem tail, Addr base) {
  uint8_t t = tail.elemTag();
  if (t == kElemAnon) return {kTermAnon, 0, 0, 0};
  if (t == kElemVar) return CellTerm(base + tail.elemValue());
  return {kTermConst, t, tail.elemValue(), 0};
}

VK_HOT bool InStaticArea(const MachineState& m, Addr c) {
  return c >= m.staticLo && c < m.staticHi;
}

// Joins two distinct free cells. Data-stack and goal cells: the lower address (the younger
// cell) refers to the higher. A cell of the static area being tried is cleared before the
// next attempt, so nothing may refer to it unless it is a Com fact's, whose cells live for
// the whole run and are therefore the ones referred to.
void JoinFree(MachineState& m, Addr x, Addr y) {
  bool sx = InStaticArea(m, x), sy = InStaticArea(m, y);
  if (sx != sy) {
    Addr fixed = sx ? x : y, other = sx ? y : x;
    Addr from = m.staticCom ? other : fixed, to = m.staticCom ? fixed : other;
    CheckCellWrite(from, ValueCell::kSize);
    TrailCell(m, from);
    Wr8(from, kTagRef);
    Wr32(from + 1, to);
    return;
  }
  BindRef(m, x, y);
}

VK_HOT void BindTerm(MachineState& m, Addr cell, const Term& t) {
  if (t.kind == kTermInstance)
    BindInstance(m, cell, t.value, t.extra);
  else
    BindValue(m, cell, t.tag, t.value);
}

bool UnifyTerms(MachineState& m, Term x, Term y, int depth);

// A head element of a pattern against one item of a list constant.
bool UnifyElementWithItem(MachineState& m, PatternItem e, Addr base, ListItem li) {
  uint8_t t = e.elemTag();
  if (t == kElemAnon) return true;
  if (t != kElemVar) return t == li.tag() && e.elemValue() == li.payload();
  Addr c = Deref(base + e.elemValue());
  if (CellTag(c) == kTagUnbound) {
    BindValue(m, c, li.tag(), li.payload());
    return true;
  }
  return CellTag(c) == li.tag() && CellValue(c) == li.payload();
}

// The element of a pattern as a term.
VK_HOT Term ElementTerm(PatternItem e, Addr base) {
  uint8_t t = e.elemTag();
  if (t == kElemAnon) return {kTermAnon, 0, 0, 0};
  if (t == kElemVar) return CellTerm(base + e.elemValue());
  return {kTermConst, t, e.elemValue(), 0};
}

// Both walks go on along tails that hold further instances, at most maxWalk rounds in all;
// walked counts the rounds that a caller has already made.
bool UnifyListWithPatternAt(MachineState& m, Addr list, Addr item, Addr base, uint32_t walked = 0);
bool UnifyPatternsAt(MachineState& m, Addr p, Addr pb, Addr q, Addr qb, int depth,
                     uint32_t walked = 0);

// Two terms, after the whole-argument type checks.
bool UnifyTerms(MachineState& m, Term x, Term y, int depth) {
  if (x.kind == kTermAnon || y.kind == kTermAnon) return true;
  if (x.kind == kTermFree) {
    if (y.kind == kTermFree) {
      if (x.extra != y.extra) JoinFree(m, x.extra, y.extra);
      return true;
    }
    BindTerm(m, x.extra, y);
    return true;
  }
  if (y.kind == kTermFree) {
    BindTerm(m, y.extra, x);
    return true;
  }
  if (x.kind == kTermConst && y.kind == kTermConst) {
    if (x.tag != y.tag) return false;
    if (x.tag == kTagList) return ListsEqual(m, x.value, y.value);
    return x.value == y.value;
  }
  if (x.kind == kTermConst)
    return x.tag == kTagList && UnifyListWithPatternAt(m, x.value, y.value, y.extra);
  if (y.kind == kTermConst)
    return y.tag == kTagList && UnifyListWithPatternAt(m, y.value, x.value, x.extra);
  return UnifyPatternsAt(m, x.value, x.extra, y.value, y.extra, depth);
}

// Two head elements of two patterns, as terms. A list is no list element: an element that
// would receive a list-pattern instance (which needs a wide cell) fails instead.
VK_HOT bool UnifyElementTerms(MachineState& m, Term x, Term y, int depth) {
  // The usual pairs first: an element against a fresh variable, or two constants.
  if (x.kind == kTermConst && y.kind == kTermConst) return x.tag == y.tag && x.value == y.value;
  if (x.kind == kTermFree && y.kind == kTermConst)
    return BindValue(m, x.extra, y.tag, y.value), true;
  if (y.kind == kTermFree && x.kind == kTermConst)
    return BindValue(m, y.extra, x.tag, x.value), true;
  if ((x.kind == kTermFree && y.kind == kTermInstance) ||
      (y.kind == kTermFree && x.kind == kTermInstance))
    return false;
  if (depth >= kMaxNesting) return false;
  return UnifyTerms(m, x, y, depth + 1);
}

VK_HOT bool UnifyElements(MachineState& m, PatternItem p, Addr pb, PatternItem q, Addr qb,
                          int depth) {
  return UnifyElementTerms(m, ElementTerm(p, pb), ElementTerm(q, qb), depth);
}

bool UnifyListWithPatternAt(MachineState& m, Addr list, Addr item, Addr base, uint32_t walked) {
  for (; walked < m.maxWalk; ++walked) {
    PatternItem e{item};
    ListItem li{list};
    uint32_t heads = e.remaining();
    if (heads > li.length()) return false;
    for (uint32_t k = 0; k < heads; ++k, e = e.next(), li = li.next())
      if (!UnifyElementWithItem(m, e, base, li)) return false;
    // e is the tail item, li the rest of the list.
    uint8_t t = e.elemTag();
    if (t == kElemAnon) return true;
    if (t != kElemVar) return t == kTagList && ListsEqual(m, e.elemValue(), li.a);
    Addr c = Deref(base + e.elemValue());
    switch (CellTag(c)) {
      case kTagUnbound:
        BindValue(m, c, kTagList, li.a);
        return true;
      case kTagList:
        return ListsEqual(m, CellValue(c), li.a);
      case kTagInstance:
        item = CellValue(c);
        base = CellBase(c);
        list = li.a;
        continue;
      default:
        return false;
    }
  }
  return false;
}

// The tail (tail item t with base tb) of a pattern that ran out against the rest (r, rb)
// of the other. Returns 1 on a match, 0 on a mismatch, and 2 when the tail holds an
// instance, which is then stored in (t, tb) for the caller's loop to go on with.
int TailWithRest(MachineState& m, PatternItem& t, Addr& tb, PatternItem r, Addr rb) {
  uint8_t tag = t.elemTag();
  if (tag == kElemAnon) return 1;
  if (tag != kElemVar) return tag == kTagList && UnifyListWithPatternAt(m, t.elemValue(), r.a, rb);
  Addr c = Deref(tb + t.elemValue());
  switch (CellTag(c)) {
    case kTagUnbound:
      BindInstance(m, c, r.a, rb);
      return 1;
    case kTagList:
      return UnifyListWithPatternAt(m, CellValue(c), r.a, rb);
    case kTagInstance:
      t = PatternItem{CellValue(c)};
      tb = CellBase(c);
      return 2;
    default:
      return 0;
  }
}

bool UnifyPatternsAt(MachineState& m, Addr p, Addr pb, Addr q, Addr qb, int depth,
                     uint32_t walked) {
  for (; walked < m.maxWalk; ++walked) {
    PatternItem x{p}, y{q};
    // remaining counts down by one from item to item, so it is read once per pattern.
    uint32_t xr = x.remaining(), yr = y.remaining();
    for (; xr > 0 && yr > 0; --xr, --yr) {
      if (!UnifyElements(m, x, pb, y, qb, depth)) return false;
      x = x.next();
      y = y.next();
    }
    if (xr == 0 && yr == 0) {
      Term tx = TailTerm(x, pb), ty = TailTerm(y, qb);
      if (tx.kind == kTermFree && ty.kind != kTermAnon && ty.kind != kTermFree)
        return BindTerm(m, tx.extra, ty), true;
      if (ty.kind == kTermFree && tx.kind != kTermAnon && tx.kind != kTermFree)
        return BindTerm(m, ty.extra, tx), true;
      if (tx.kind == kTermInstance && ty.kind == kTermInstance) {
        p = tx.value, pb = tx.extra, q = ty.value, qb = ty.extra;
        continue;
      }
      return UnifyTerms(m, tx, ty, depth);
    }
    // One pattern ran out: its tail against the rest of the other.
    bool xOut = xr == 0;
    PatternItem t = xOut ? x : y, r = xOut ? y : x;
    Addr tb = xOut ? pb : qb, rb = xOut ? qb : pb;
    int result = TailWithRest(m, t, tb, r, rb);
    if (result != 2) return result == 1;
    p = t.a, pb = tb, q = r.a, qb = rb;
  }
  return false;
}

// The checks made on whole arguments before their values are unified: a constant binds a
// free variable only if the variable's kind admits the constant's type, and a call
// variable's value must suit a head variable of the single or list kind.
VK_HOT bool ArgumentTypesFit(const Term& x, uint32_t kx, const Term& y, uint32_t ky) {
  if (IsConstantKind(kx) && y.kind == kTermFree && IsVariableKind(ky))
    return (ky & (uint32_t{x.tag} << 8)) != 0;
  if (IsConstantKind(ky) && x.kind == kTermFree && IsVariableKind(kx))
    return (kx & (uint32_t{y.tag} << 8)) != 0;
  if (!IsVariableKind(kx)) return true;
  bool single = x.kind == kTermConst && (x.tag == kTagAtom || x.tag == kTagInt);
  bool list = (x.kind == kTermConst && x.tag == kTagList) || x.kind == kTermInstance;
  if (ky == kKindListVar && single) return false;
  if (ky == kKindSingleVar && list) return false;
  if (ky == kKindSingleVar && x.kind == kTermFree && y.kind == kTermInstance) return false;
  return true;
}

// A call argument x of kind kx against a head argument y of kind ky: the whole-argument type
// checks, then UnifyTerms, whose usual outcomes are decided here (a free cell takes the other
// side's value, two constants other than list constants compare).
VK_HOT bool UnifyArgumentTerms(MachineState& m, Term x, uint32_t kx, Term y, uint32_t ky) {
  if (!ArgumentTypesFit(x, kx, y, ky)) return false;
  bool xValue = x.kind == kTermConst || x.kind == kTermInstance;
  bool yValue = y.kind == kTermConst || y.kind == kTermInstance;
  if (x.kind == kTermFree && yValue) return BindTerm(m, x.extra, y), true;
  if (y.kind == kTermFree && xValue) return BindTerm(m, y.extra, x), true;
  if (x.kind == kTermConst && y.kind == kTermConst && x.tag != kTagList)
    return x.tag == y.tag && x.value == y.value;
  return UnifyTerms(m, x, y, 0);
}

// A call argument against a list pattern of the head, the usual way lists are taken apart.
VK_HOT bool UnifyWithHeadPattern(MachineState& m, Term x, Addr item, Addr base) {
  switch (x.kind) {
    case kTermAnon:
      return true;
    case kTermFree:
      BindInstance(m, x.extra, item, base);
      return true;
    case kTermInstance:
      return UnifyPatternsAt(m, x.value, x.extra, item, base, 0);
    case kTermConst:
      return x.tag == kTagList && UnifyListWithPatternAt(m, x.value, item, base);
  }
  return false;
}

// Binds the unbound head cell hc. kFrame: hc lies in the frame being prepared (NewData), below
// DsTop and above the trail, where TrailCell would write no entry; the width check stays.
template <bool kFrame>
VK_HOT void BindHeadValue(MachineState& m, Addr hc, uint8_t tag, uint32_t value) {
  if constexpr (kFrame) {
    CheckCellWrite(hc, ValueCell::kSize);
    Wr8(hc, tag);
    Wr32(hc + 1, value);
  } else {
    BindValue(m, hc, tag, value);
  }
}
template <bool kFrame>
VK_HOT void BindHeadInstance(MachineState& m, Addr hc, Addr item, Addr base) {
  if constexpr (kFrame) {
    CheckCellWrite(hc, ValueCell::kWideSize);
    Wr8(hc, kTagInstance);
    Wr32(hc + 1, item);
    Wr32(hc + 5, base);
  } else {
    BindInstance(m, hc, item, base);
  }
}
template <bool kFrame>
VK_HOT void BindHeadTerm(MachineState& m, Addr hc, const Term& t) {
  if (t.kind == kTermInstance)
    BindHeadInstance<kFrame>(m, hc, t.value, t.extra);
  else
    BindHeadValue<kFrame>(m, hc, t.tag, t.value);
}

// JoinFree of the unbound head cell hc with another free cell. No static area is being tried
// when the head's cells are in a frame, so the lower cell simply refers to the higher.
template <bool kFrame>
VK_HOT void JoinHeadCell(MachineState& m, Addr hc, Addr other) {
  if constexpr (kFrame)
    BindRef(m, hc, other);
  else
    JoinFree(m, hc, other);
}

// The unbound head cell hc takes the value of the call's cell cc (dereferenced), after the
// checks of the head variable's kind ky; returns false when they fail.
template <bool kFrame = false>
VK_HOT bool BindFreshFromCell(MachineState& m, Addr cc, uint32_t ky, Addr hc) {
  // Tested in the order of their frequency: integers and atoms, instances, free cells.
  uint8_t t = CellTag(cc);
  if (t == kTagInt || t == kTagAtom) {
    if (ky == kKindListVar) return false;
  } else if (t == kTagInstance) {
    if (ky == kKindSingleVar) return false;
    BindHeadInstance<kFrame>(m, hc, CellValue(cc), CellBase(cc));
    return true;
  } else if (t == kTagUnbound) {
    if (cc != hc) JoinHeadCell<kFrame>(m, hc, cc);
    return true;
  } else if (t == kTagList && ky == kKindSingleVar) {
    return false;
  }
  BindHeadValue<kFrame>(m, hc, t, CellValue(cc));
  return true;
}

// A head variable that is still unbound (as every first occurrence in a fresh frame is)
// takes the call argument's value after the type checks; returns false when they fail.
VK_HOT bool BindFreshHeadVariable(MachineState& m, ArgView call, VarContext cs, uint32_t ky,
                                  Addr hc) {
  uint32_t kx = call.kind();
  if (IsConstantKind(kx)) {
    if ((ky & (uint32_t{call.tag()} << 8)) == 0) return false;
    BindValue(m, hc, call.tag(), call.value());
    return true;
  }
  if (kx == kKindPattern) {
    BindInstance(m, hc, call.value(), cs.patternBase);
    return true;
  }
  if (kx == kKindAnon) return true;
  return BindFreshFromCell(m, Deref(cs.cellBase + call.value()), ky, hc);
}

VK_HOT bool UnifyArguments(MachineState& m, ArgView call, VarContext cs, ArgView head,
                           VarContext hs) {
  uint32_t ky = head.kind();
  if (IsVariableKind(ky)) {
    Addr hc = hs.cellBase + head.value();
    if (CellTag(hc) == kTagUnbound) return BindFreshHeadVariable(m, call, cs, ky, hc);
  } else if (ky == kKindAnon) {
    return true;
  } else if (ky == kKindPattern) {
    return UnifyWithHeadPattern(m, ArgTerm(call, cs), head.value(), hs.patternBase);
  } else if (IsConstantKind(ky) && IsConstantKind(call.kind()) && head.tag() != kTagList) {
    return call.tag() == head.tag() && call.value() == head.value();
  }
  return UnifyArgumentTerms(m, ArgTerm(call, cs), call.kind(), ArgTerm(head, hs), head.kind());
}

// ---- compiled arguments ----------------------------------------------------------------
// The same unification as above, read from the codes that linking derived from the records
// (backend/compiled_heads.h): every decision and binding is the one the record would give,
// in the same order, so that traces, cell addresses and stack figures stay as they are.

// A call or head argument as a term, from its code (ArgTerm of its record).
VK_HOT Term CodeTerm(const ArgCode& c, VarContext ctx) {
  if (c.op == kArgCell) [[likely]]
    return CellTerm(ctx.cellBase + c.value);
  switch (c.op) {
    case kArgConst:
    case kArgList:
      return {kTermConst, c.tag, c.value, 0};
    case kArgPattern:
      return {kTermInstance, kTagInstance, c.value, ctx.patternBase};
    case kArgAnon:
      return {kTermAnon, 0, 0, 0};
    default:
      return CellTerm(ctx.cellBase + c.value);
  }
}

// An element or the tail of a compiled head pattern as a term (ElementTerm, TailTerm).
VK_HOT Term ElemTerm(const ElemCode& e, Addr base) {
  switch (e.op) {
    case kElemOpAnon:
      return {kTermAnon, 0, 0, 0};
    case kElemOpConst:
      return {kTermConst, e.tag, e.value, 0};
    case kElemOpFresh:
      return {kTermFree, 0, 0, base + e.value};
    default:
      return CellTerm(base + e.value);
  }
}

// BindFreshHeadVariable for a call argument given by its code.
template <bool kFrame>
VK_HOT bool BindFreshFromCode(MachineState& m, const ArgCode& call, VarContext cs, uint32_t ky,
                              Addr hc) {
  if (call.op == kArgCell) [[likely]]
    return BindFreshFromCell<kFrame>(m, Deref(cs.cellBase + call.value), ky, hc);
  switch (call.op) {
    case kArgConst:
    case kArgList:
      if ((ky & (uint32_t{call.tag} << 8)) == 0) return false;
      BindHeadValue<kFrame>(m, hc, call.tag, call.value);
      return true;
    case kArgPattern:
      BindHeadInstance<kFrame>(m, hc, call.value, cs.patternBase);
      return true;
    default:
      return true;  // kArgAnon
  }
}

// UnifyElementWithItem for an element of a compiled head pattern.
template <bool kFrame>
VK_HOT bool ElemWithItem(MachineState& m, const ElemCode& e, Addr base, ListItem li) {
  switch (e.op) {
    case kElemOpAnon:
      return true;
    case kElemOpConst:
      return e.tag == li.tag() && e.value == li.payload();
    case kElemOpFresh:
      BindHeadValue<kFrame>(m, base + e.value, li.tag(), li.payload());
      return true;
    default: {
      Addr c = Deref(base + e.value);
      if (CellTag(c) == kTagUnbound) {
        BindValue(m, c, li.tag(), li.payload());
        return true;
      }
      return CellTag(c) == li.tag() && CellValue(c) == li.payload();
    }
  }
}

// The first round of UnifyListWithPatternAt with the compiled head pattern e (base base); a
// tail that holds an instance goes on in the record walk.
template <bool kFrame>
bool UnifyListWithCodes(MachineState& m, Addr list, const ElemCode* e, Addr base) {
  uint32_t heads = e[0].value;
  ListItem li{list};
  if (heads > li.length()) return false;
  for (uint32_t k = 1; k <= heads; ++k, li = li.next())
    if (!ElemWithItem<kFrame>(m, e[k], base, li)) return false;
  const ElemCode& t = e[heads + 1];
  switch (t.op) {
    case kElemOpAnon:
      return true;
    case kElemOpConst:
      return t.tag == kTagList && ListsEqual(m, t.value, li.a);
    case kElemOpFresh:
      BindHeadValue<kFrame>(m, base + t.value, kTagList, li.a);
      return true;
    default:
      break;
  }
  Addr c = Deref(base + t.value);
  switch (CellTag(c)) {
    case kTagUnbound:
      BindValue(m, c, kTagList, li.a);
      return true;
    case kTagList:
      return ListsEqual(m, CellValue(c), li.a);
    case kTagInstance:
      return UnifyListWithPatternAt(m, li.a, CellValue(c), CellBase(c), 1);
    default:
      return false;
  }
}

// UnifyElements of a call pattern's element p (base pb) with a compiled head element y
// (base qb): a fresh head variable takes the element directly.
template <bool kFrame>
VK_HOT bool ElemWithCode(MachineState& m, PatternItem p, Addr pb, const ElemCode& y, Addr qb) {
  Term x = ElementTerm(p, pb);
  if (y.op == kElemOpFresh) {
    Addr hc = qb + y.value;
    switch (x.kind) {
      case kTermAnon:
        return true;
      case kTermConst:
        BindHeadValue<kFrame>(m, hc, x.tag, x.value);
        return true;
      case kTermInstance:
        return false;
      case kTermFree:
        if (x.extra != hc) JoinHeadCell<kFrame>(m, hc, x.extra);
        return true;
    }
  }
  return UnifyElementTerms(m, x, ElemTerm(y, qb), 0);
}

// The first round of UnifyPatternsAt of the call's instance (p, pb) with the compiled head
// pattern e (first item q, base qb); whatever goes on along a tail's instance is the
// record walk's.
template <bool kFrame>
bool UnifyPatternWithCodes(MachineState& m, Addr p, Addr pb, Addr q, const ElemCode* e, Addr qb) {
  PatternItem x{p};
  uint32_t xr = x.remaining(), yr = e[0].value;
  const ElemCode* y = e + 1;
  for (; xr > 0 && yr > 0; --xr, --yr, ++y, q += PatternItem::kSize) {
    if (!ElemWithCode<kFrame>(m, x, pb, *y, qb)) return false;
    x = x.next();
  }
  if (xr == 0 && yr == 0) {
    Term tx = TailTerm(x, pb), ty = ElemTerm(*y, qb);
    if (y->op == kElemOpFresh && tx.kind != kTermAnon && tx.kind != kTermFree)
      return BindHeadTerm<kFrame>(m, ty.extra, tx), true;
    if (tx.kind == kTermFree && ty.kind != kTermAnon && ty.kind != kTermFree)
      return BindTerm(m, tx.extra, ty), true;
    if (ty.kind == kTermFree && tx.kind != kTermAnon && tx.kind != kTermFree)
      return BindTerm(m, ty.extra, tx), true;
    if (tx.kind == kTermInstance && ty.kind == kTermInstance)
      return UnifyPatternsAt(m, tx.value, tx.extra, ty.value, ty.extra, 0, 1);
    return UnifyTerms(m, tx, ty, 0);
  }
  PatternItem t = x, r{q};
  Addr tb = pb, rb = qb;
  if (xr != 0) {
    // The head pattern ran out: its tail against the rest of the call's.
    const ElemCode& tail = *y;
    if (tail.op == kElemOpFresh) return BindHeadInstance<kFrame>(m, qb + tail.value, x.a, pb), true;
    t = PatternItem{q};
    tb = qb;
    r = x;
    rb = pb;
  }
  int result = TailWithRest(m, t, tb, r, rb);
  if (result != 2) return result == 1;
  return UnifyPatternsAt(m, t.a, tb, r.a, rb, 0, 1);
}

// UnifyWithHeadPattern with the compiled head pattern y.
template <bool kFrame>
VK_HOT bool UnifyWithCodedPattern(MachineState& m, const CompiledHeads& h, Term x, const ArgCode& y,
                                  Addr base) {
  const ElemCode* e = h.elems.data() + y.elems;
  switch (x.kind) {
    case kTermAnon:
      return true;
    case kTermFree:
      BindInstance(m, x.extra, y.value, base);
      return true;
    case kTermInstance:
      return UnifyPatternWithCodes<kFrame>(m, x.value, x.extra, y.value, e, base);
    case kTermConst:
      return x.tag == kTagList && UnifyListWithCodes<kFrame>(m, x.value, e, base);
  }
  return false;
}

// The general case of UnifyCodes, kept out of the argument loop: both arguments as terms,
// the whole-argument type checks, then UnifyTerms.
VK_HOT bool UnifyCodedTerms(MachineState& m, const ArgCode& x, VarContext cs, const ArgCode& y,
                            VarContext hs) {
  return UnifyArgumentTerms(m, CodeTerm(x, cs), x.kind, CodeTerm(y, hs), y.kind);
}

// UnifyArguments from the codes of the call argument x and the head argument y.
template <bool kFrame>
VK_HOT bool UnifyCodes(MachineState& m, const CompiledHeads& h, const ArgCode& x, VarContext cs,
                       const ArgCode& y, VarContext hs) {
  if (y.op == kArgFresh) return BindFreshFromCode<kFrame>(m, x, cs, y.kind, hs.cellBase + y.value);
  if (y.op == kArgPattern)
    return UnifyWithCodedPattern<kFrame>(m, h, CodeTerm(x, cs), y, hs.patternBase);
  switch (y.op) {
    case kArgCell:
      if (IsVariableKind(y.kind)) {
        Addr hc = hs.cellBase + y.value;
        if (CellTag(hc) == kTagUnbound) return BindFreshFromCode<kFrame>(m, x, cs, y.kind, hc);
      }
      break;
    case kArgAnon:
      return true;
    case kArgConst:
      if (x.op == kArgConst || x.op == kArgList) return x.tag == y.tag && x.value == y.value;
      break;
    default:
      break;
  }
  return UnifyCodedTerms(m, x, cs, y, hs);
}

// ---- checks of the compiled form (checked builds) -------------------------------------

[[noreturn]] void CodeDiffers(Addr record) {
  FatalFailure("TryCandidate - Compiled argument differs from its record", record);
}

// The element code e against the pattern item it came from; a fresh variable's cell (base +
// place) must still be unbound.
void CheckElemCode(const ElemCode& e, PatternItem item, Addr base) {
  uint8_t t = item.elemTag();
  bool ok = t == kElemAnon ? e.op == kElemOpAnon
            : t != kElemVar
                ? e.op == kElemOpConst && e.tag == t && e.value == item.elemValue()
                : (e.op == kElemOpCell || e.op == kElemOpFresh) && e.value == item.elemValue();
  if (ok && e.op == kElemOpFresh) ok = CellTag(base + e.value) == kTagUnbound;
  if (!ok) CodeDiffers(item.a);
}

// The code c of the argument a, before its unification: it must be the code of the record,
// a fresh head variable's cell must still be unbound, and a head pattern's element codes
// must be those of its items.
void CheckArgCode(const CompiledHeads& h, const ArgCode& c, ArgView a, VarContext ctx, bool head) {
  ArgCode r = CodeOfArgument(a);
  bool ok = r.tag == c.tag && r.value == c.value && r.kind == c.kind;
  if (c.op == kArgFresh)
    ok = ok && head && r.op == kArgCell && CellTag(ctx.cellBase + c.value) == kTagUnbound;
  else
    ok = ok && r.op == c.op;
  if (!ok) CodeDiffers(a.a);
  if (!head || c.op != kArgPattern) return;
  const ElemCode* e = h.elems.data() + c.elems;
  PatternItem item{c.value};
  uint32_t heads = item.remaining();
  if (e[0].value != heads) CodeDiffers(item.a);
  for (uint32_t k = 1; k <= heads + 1; ++k, item = item.next())
    CheckElemCode(e[k], item, ctx.patternBase);
}

// The first argument of a call as the clash test sees it: its tag and value once resolved
// (tag 0: unknown, nothing clashes).
struct FirstArgument {
  uint8_t tag = kTagUnbound;
  uint32_t value = 0;
};

VK_HOT FirstArgument ResolveFirst(ArgView call, VarContext cs) {
  uint32_t kx = call.kind();
  if (IsConstantKind(kx)) return {call.tag(), call.value()};
  if (kx == kKindPattern) return {kTagInstance, call.value()};
  if (!IsVariableKind(kx)) return {};
  Addr cc = Deref(cs.cellBase + call.value());
  return {CellTag(cc), CellValue(cc)};
}

// True when a call whose first argument is first cannot unify with a head whose first
// argument is head, judged without binding anything: two different atomic values, or a
// list constant too short for a pattern. It spares the preparation of such candidates.
VK_HOT bool Clashes(FirstArgument first, ArgView head) {
  if (first.tag == kTagUnbound || !IsConstantKind(head.kind())) return false;
  uint8_t ht = head.tag();
  if (first.tag == kTagInstance)
    return ht != kTagList || PatternItem{first.value}.remaining() > ListItem{head.value()}.length();
  if (first.tag != ht) return true;
  return ht != kTagList && first.value != head.value();
}

// ---- candidate selection ---------------------------------------------------------------

// The atom or integer payload of a call argument, if it is known.
bool KnownValue(ArgView a, VarContext cs, uint32_t& v) {
  uint32_t k = a.kind();
  if (k == kKindAtom || k == kKindInt) {
    v = a.value();
    return true;
  }
  if (!IsVariableKind(k)) return false;
  Addr c = Deref(cs.cellBase + a.value());
  if (CellTag(c) != kTagAtom && CellTag(c) != kTagInt) return false;
  v = CellValue(c);
  return true;
}

Addr IndexedPosition(FormulaNode call, VarContext cs, Addr index) {
  for (ArgIndexBlock block{index}; !block.isEnd(); block = block.next()) {
    uint32_t v;
    if (!KnownValue(call.arg(block.position()), cs, v)) continue;
    if (block.pairs())
      for (PairIndexBlock pair{block.pairs()}; !pair.isEnd(); pair = pair.next()) {
        uint32_t w;
        if (KnownValue(call.arg(pair.position()), cs, w))
          return pair.bucket(PairIndexBlock::BucketOf(v, w));
      }
    return block.bucket(ArgIndexBlock::BucketOf(v));
  }
  return 0;
}

// ---- direct access ---------------------------------------------------------------------

enum class Direct : uint8_t { kGoOn, kFail, kConsumed };

// The forward distance, in runs of the dimension, from the fact's own value w to the call's
// value in cell c; false when the value cannot be reached.
bool DimensionDistance(ArgView w, Addr c, bool flag, uint64_t& dist) {
  uint8_t t = CellTag(c);
  uint32_t v = CellValue(c);
  if (t == kTagInt && w.arraySub() == kSubInterval) {
    int64_t value = static_cast<int32_t>(v), own = static_cast<int32_t>(w.value());
    if (value > own) {
      if (value > static_cast<int32_t>(w.aux2())) return false;
      dist = static_cast<uint64_t>(value - own);
      return true;
    }
    if (value < static_cast<int32_t>(w.aux()) || flag) return false;
    int64_t d = int64_t{w.size()} - own + value;
    if (d <= 0) return false;
    dist = static_cast<uint64_t>(d);
    return true;
  }
  if ((t == kTagInt || t == kTagAtom) && w.arraySub() == kSubEnum) {
    for (EnumItem e{flag ? w.aux2() : w.aux()}; static_cast<int32_t>(e.revIndex()) >= 0;
         e = e.next()) {
      if (e.tag() == t && e.payload() == v) {
        dist = e.position();
        return true;
      }
    }
  }
  return false;
}

// Direct access only jumps inside the call's own list: an index bucket holds a subset of
// the run, so steps counted in the full run would land on the wrong fact there.
bool OnOwnList(FormulaNode call, Candidate item) {
  Addr last = DirectAccessTable::OfSteps(item.dirSteps()).lastItem();
  return item.a >= call.builtCandidates() && item.a <= last;
}

// Applies direct access to the leading array arguments of the fact at pos: binds free call
// variables to the fact's values and jumps to the fact that holds the call's values.
// first is set to the first argument left for ordinary unification.
Direct DirectAccess(MachineState& m, FormulaNode call, VarContext cs, Addr& pos, uint32_t& first) {
  Candidate item{pos};
  DirectAccessTable table = DirectAccessTable::OfSteps(item.dirSteps());
  Addr flags = item.dirFlags();
  Addr last = table.lastItem();
  PredDef d{item.def()};
  uint32_t argc = call.argc(), i = 0;
  for (; i < argc && d.arg(i).kind() == kKindArray; ++i) {
    ArgView c = call.arg(i);
    if (!IsAtomicVarKind(c.kind())) continue;
    ArgView w = d.arg(i);
    Addr cell = Deref(cs.cellBase + c.value());
    if (CellTag(cell) == kTagUnbound) {
      BindValue(m, cell, w.tag(), w.value());
      continue;
    }
    if (CellTag(cell) == w.tag() && CellValue(cell) == w.value()) continue;
    uint64_t dist = 0;
    uint64_t jump = 0;
    if (DimensionDistance(w, cell, Rd8(flags + i) != 0, dist))
      jump = uint64_t{table.step(i)} * dist * Candidate::kSize;
    if (jump == 0 || pos + jump > last) {
      pos = last;
      return Direct::kFail;
    }
    pos += static_cast<uint32_t>(jump);
    item = Candidate{pos};
    flags = item.dirFlags();
    d = PredDef{item.def()};
    m.CurClause = d.a;
  }
  first = i;
  return d.lin() == 2 ? Direct::kConsumed : Direct::kGoOn;
}

// The loop of UnifyHead over compiled arguments.
template <bool kFrame>
VK_HOT bool UnifyCodedArguments(MachineState& m, const CompiledHeads& h, FormulaNode call,
                                const ArgCode* args, VarContext cs, PredDef d, const ArgCode* head,
                                VarContext hs, uint32_t from) {
  for (uint32_t i = from, argc = m.ArgCount; i < argc; ++i) {
    if constexpr (kCheckedSpace) {
      CheckArgCode(h, args[i], call.arg(i), cs, false);
      CheckArgCode(h, head[i], d.arg(i), hs, true);
    }
    if (!UnifyCodes<kFrame>(m, h, args[i], cs, head[i], hs)) return false;
  }
  return true;
}

// Unifies the call's arguments from position from on with the head of d, prepared for this
// attempt: from their codes when both have them, else from the records.
VK_HOT bool UnifyHead(MachineState& m, FormulaNode call, VarContext cs, PredDef d, uint32_t from) {
  const CompiledHeads& h = gBackEnd.heads;
  const ArgCode* head = CompiledArgsOf(h, d.a);
  const ArgCode* args = head ? CompiledArgsOf(h, call.a) : nullptr;
  if (args) {
    if constexpr (kCheckedSpace) {
      VarContext hs = HeadContext(m, d);
      if (head->op != kArgHead || head->tag != (hs.cellBase != 0) ||
          (!head->tag && head->value != hs.patternBase))
        CodeDiffers(d.a);
    }
    if (head->tag)
      return UnifyCodedArguments<true>(m, h, call, args, cs, d, head + 1, {m.NewData, m.NewData},
                                       from);
    return UnifyCodedArguments<false>(m, h, call, args, cs, d, head + 1, {0, head->value}, from);
  }
  VarContext hs = HeadContext(m, d);
  ArgView callArg = call.arg(from), headArg = d.arg(from);
  for (uint32_t i = from; i < m.ArgCount;
       ++i, callArg.a += ArgView::kSize, headArg.a += ArgView::kSize)
    if (!UnifyArguments(m, callArg, cs, headArg, hs)) return false;
  return true;
}

// Prepares the head cells of fact d for this attempt.
bool PrepareFactCells(MachineState& m, FactDef d) {
  m.staticHi = 0;
  uint32_t size = d.varAreaSize();
  if (size == 0) return true;
  if (d.dynamic()) {
    if (m.SsTop + size + kStackMargin > m.DsTop) {
      m.fault = kRunDataOverflow;
      return false;
    }
    m.NewData = m.DsTop - size;
    Fill(m.NewData, 0, size);
    LayOutCells(m.NewData, d.vars(), d.varCount());
    return true;
  }
  Addr area = d.staticArea();
  if (!d.com()) Fill(area, 0, size);
  LayOutCells(area, d.vars(), d.varCount());
  m.staticLo = area;
  m.staticHi = area + size;
  m.staticCom = d.com() != 0;
  return true;
}

}  // namespace

// ---- public ----------------------------------------------------------------------------

bool ListsEqual(const MachineState&, Addr x, Addr y) { return ListConstantsEqual(x, y); }

bool UnifyListWithPattern(MachineState& m, Addr list, Addr item, Addr base) {
  return UnifyListWithPatternAt(m, list, item, base);
}

bool UnifyPatterns(MachineState& m, Addr p, Addr pBase, Addr q, Addr qBase) {
  return UnifyPatternsAt(m, p, pBase, q, qBase, 0);
}

bool UnifyCells(MachineState& m, Addr x, Addr y) {
  return UnifyTerms(m, CellTerm(x), CellTerm(y), 0);
}

VarContext HeadContext(const MachineState& m, PredDef d) {
  if (d.isRule() || FactDef{d}.dynamic()) return {m.NewData, m.NewData};
  return {0, FactDef{d}.staticArea()};
}

Addr SelectCandidates(MachineState& m, FormulaNode call, VarContext cs, bool& ownList) {
  m.NodeMark = m.SsTop;
  m.ArgCount = call.argc();
  ownList = false;
  uint8_t temporal = call.temporal();
  if (temporal == kTempNext || temporal == kTempANext) return NextBox{call.nextBox()}.current();
  if (Addr index = call.argIndex())
    if (Addr bucket = IndexedPosition(call, cs, index)) return bucket;
  ownList = true;
  return call.candidates();
}

Attempt TryCandidate(MachineState& m, FormulaNode call, VarContext cs, Addr& pos,
                     uint32_t* skipped) {
  FirstArgument first = m.ArgCount ? ResolveFirst(call.arg(0), cs) : FirstArgument{};
  // Without a trace a clash is passed over here: its mismatch line would be the only trace
  // of it, and it binds nothing that the mismatch step would undo. Calls with dir keep
  // every candidate for direct access.
  bool passClashes =
      !Trace().TraceOn && first.tag != kTagUnbound && !(call.callOptions() & kOptDir);
  // A known atom or integer goes straight to the next candidate that can take it, by the
  // chain of a longer list; the checked build walks the list instead and compares.
  Addr chained = 0;
  if (passClashes && (first.tag == kTagAtom || first.tag == kTagInt)) {
    chained = ChainedCandidate(pos, first.tag, first.value);
    if (!kCheckedSpace && chained && chained != pos) {
      pos = chained;
      if (skipped) *skipped = kTriedFromElsewhere;
    }
  }
  Candidate item{pos};
  for (;; item = Candidate{pos}) {
    if (item.mark() == kMarkEnd) break;
    PredDef d{item.def()};
    if (d.lin() == 2 && item.dirMode() < 4) {
      pos += Candidate::kSize;
      if (skipped) ++*skipped;
      continue;
    }
    if (!passClashes || !Clashes(first, d.arg(0))) break;
    pos += Candidate::kSize;
    if (skipped) *skipped = kTriedFromElsewhere;
  }
  if constexpr (kCheckedSpace)
    if (chained && chained != pos) FatalFailure("TryCandidate - First-argument chain", pos);
  if (item.mark() == kMarkEnd) return Attempt::kNoMore;
  if (AbortDue(m)) [[unlikely]]
    return Attempt::kAbort;
  PredDef d{item.def()};
  m.CurClause = d.a;
  m.staticHi = 0;
  // A dynamic fact without variables matches with no cells of its own: its success then
  // commits an empty frame at DsTop, never a frame left over from an earlier attempt.
  m.NewData = m.DsTop;
  if (d.isRule()) {
    if (m.MsTop < m.MsLimit) {
      m.fault = kRunMainOverflow;
      return Attempt::kOverflow;
    }
    if (m.SsTop + kStackMargin > m.DsTop) {
      m.fault = kRunDataOverflow;
      return Attempt::kOverflow;
    }
    uint32_t size = d.varAreaSize();
    m.NewData = m.DsTop - size;
    if (size) Fill(m.NewData, 0, size);
    LayOutCells(m.NewData, d.vars(), d.varCount());
  }
  uint32_t argc = m.ArgCount;
  if (argc == 0) return Attempt::kMatch;
  uint32_t from = 0;
  if (d.isFact() && item.dirSteps() && OnOwnList(call, item)) {
    Direct r = DirectAccess(m, call, cs, pos, from);
    if (r == Direct::kFail) return Attempt::kMismatch;
    if (r == Direct::kConsumed) return Attempt::kSilentMismatch;
    d = PredDef{m.CurClause};
    if (from == argc) return Attempt::kMatch;
  }
  if (d.isFact() && !PrepareFactCells(m, FactDef{d})) return Attempt::kOverflow;
  if (!UnifyHead(m, call, cs, d, from)) return Attempt::kMismatch;
  if (m.fault) [[unlikely]]
    return Attempt::kOverflow;
  return Attempt::kMatch;
}

void ConsumeDefinition(MachineState& m, PredDef d) {
  if (d.lin() != 1) return;
  TrailPush(m, kTrailLinAvailable, d.linAddr());
  d.set_lin(2);
}

void MoveNextBox(MachineState& m, FormulaNode call, Addr pos) {
  NextBox box{call.nextBox()};
  if (box.current() == pos) return;
  TrailPush(m, box.trailKind(), box.current());
  box.set_current(pos);
}

void NextCandidate(MachineState& m, Addr& pos) {
  UndoTo(m, m.NodeMark);
  pos += Candidate::kSize;
}

}  // namespace vesk
