// member in a rule body: the first element of a list for which a condition holds, and,
// with a third argument, the rest of the list from there unified with it. member keeps
// no choice entry, so backtracking never yields a second element.
#include "backend/eval.h"
#include "machine/builtin_args.h"
#include "machine/steps.h"
#include "machine/unify.h"

namespace vesk {

namespace {

// A place in a list: an item of a list constant, or an item of a list pattern with the
// base its variables are placed at.
struct ListPlace {
  bool inPattern = false;
  Addr item = 0;
  Addr base = 0;
};

// The place at the start of a list held as (tag, value, base); false for a value that is
// no list.
bool PlaceOf(uint8_t tag, uint32_t value, Addr base, ListPlace& p) {
  if (tag == kTagList) {
    p = {false, value, 0};
    return true;
  }
  if (tag != kTagInstance) return false;
  p = {true, value, base};
  return true;
}

// Moves p past the tails that end patterns until it stands at an element; false at the
// end of the list or at a tail that is _, unbound or no list. Each tail followed counts
// on walked, which bounds the walk of a list bound into its own tail.
bool SettleOnElement(const MachineState& m, ListPlace& p, uint32_t& walked) {
  for (; walked < m.maxWalk; ++walked) {
    if (!p.inPattern) return !ListItem{p.item}.isEnd();
    PatternItem e{p.item};
    if (e.remaining() > 0) return true;
    uint8_t t = e.elemTag();
    if (t == kElemAnon) return false;
    if (t != kElemVar) {
      if (!PlaceOf(t, e.elemValue(), 0, p)) return false;
      continue;
    }
    Addr c = Deref(p.base + e.elemValue());
    if (!PlaceOf(CellTag(c), CellValue(c), CellBase(c), p)) return false;
  }
  return false;
}

// The cell that @ reads for the element at p (a list-constant item and the element field
// of a pattern item both read as cells); 0 for an element written as _.
Addr ElementCell(const ListPlace& p) {
  if (!p.inPattern) return p.item;
  PatternItem e{p.item};
  if (e.elemTag() == kElemAnon) return 0;
  if (e.elemTag() == kElemVar) return Deref(p.base + e.elemValue());
  return p.item + 4;
}

// The rest of the list from a found element: a list constant goes on from the found item
// (the item included); a structure from the next head element, with the same base.
// After a structure's last head element that is its tail item, a structure of no head
// elements, which stands for the tail whatever it holds.
ListPlace RestOf(const ListPlace& p) {
  if (!p.inPattern) return p;
  return {true, PatternItem{p.item}.next().a, p.base};
}

// The Rest argument against the rest r of the list.
bool UnifyRest(MachineState& m, ArgView rest, const ListPlace& r) {
  uint32_t k = rest.kind();
  Addr list = 0, item = 0, base = m.CurData;
  if (k == kKindAnon) return true;
  if (k == kKindList) {
    list = rest.value();
  } else if (k == kKindPattern) {
    item = rest.value();
  } else {
    Addr c = ArgCell(rest, m.CurData);
    if (!c) return false;
    switch (CellTag(c)) {
      case kTagUnbound:
        if (r.inPattern)
          BindInstance(m, c, r.item, r.base);
        else
          BindValue(m, c, kTagList, r.item);
        return true;
      case kTagList:
        list = CellValue(c);
        break;
      case kTagInstance:
        item = CellValue(c);
        base = CellBase(c);
        break;
      default:
        return false;
    }
  }
  if (list)
    return r.inPattern ? UnifyListWithPattern(m, list, r.item, r.base)
                       : ListsEqual(m, list, r.item);
  return r.inPattern ? UnifyPatterns(m, item, base, r.item, r.base)
                     : UnifyListWithPattern(m, r.item, item, base);
}

// Finds the first element for which the condition holds; false when none does, an
// element is _, the list ends in a tail that is no list, or the condition meets an error.
bool FindMember(MachineState& m, FormulaNode node, ListPlace& p) {
  ArgView list = node.arg(1);
  if (list.kind() == kKindList) {
    p = {false, list.value(), 0};
  } else {
    Addr c = ArgCell(list, m.CurData);
    if (!c || !PlaceOf(CellTag(c), CellValue(c), CellBase(c), p)) return false;
  }
  ExprOpView cond{node.arg(0).value()};
  EvalState& eval = Eval();
  uint32_t walked = 0;
  while (SettleOnElement(m, p, walked)) {
    Addr cell = ElementCell(p);
    if (!cell) return false;
    eval.current = cell;
    eval.error = false;
    int32_t value = EvalExpr(cond, m.CurData);
    eval.current = 0;
    if (eval.error) return false;
    if (value != 0) return true;
    p.item += p.inPattern ? PatternItem::kSize : ListItem::kSize;
  }
  return false;
}

bool Member(MachineState& m, FormulaNode node) {
  ListPlace found;
  if (!FindMember(m, node, found)) return false;
  return node.argc() < 3 || UnifyRest(m, node.arg(2), RestOf(found));
}

}  // namespace

// The Rest unification can bind before it fails, and a negated member that succeeds
// must leave nothing bound: both tails undo.
Step RuBiMember(MachineState& m, FormulaNode node) {
  if (Member(m, node)) return TraceThen(m, kLabelRuBuiltinPlusUndo, Step::RuSucceedUnlessNegUndo);
  return TraceThen(m, kLabelRuBuiltinMinusUndo, Step::RuFailUnlessNegUndo);
}

}  // namespace vesk
