// Variable places, barrier normalisation, delete and once lists, marking and the control
// links of goal and rule bodies.
//
// Formula trees are walked by address. Recursion follows the tree's nesting only (the
// parser bounds it); long runs of siblings are loops, and expression trees recurse only
// into right operands, so a long left-leaning chain of operators costs no stack.
#include "backend/places.h"

#include <vector>

#include "backend/listing.h"
#include "backend/var_scope.h"
#include "frontend/builtins.h"
#include "frontend/errors.h"
#include "model/pool.h"
#include "model/program.h"
#include "model/toolkit.h"

namespace vesk {

namespace {

// ---- places ------------------------------------------------------------------------------

// Where the variables of a formula live: offsets (base 0) or addresses (base = the area).
struct PlaceScope {
  VarScope vars;
  Addr base = 0;
  uint32_t Place(uint32_t n) const { return base + vars.Offset(n); }
};

// A pattern's places are offsets into the frame its instance refers to; each item then
// carries a copy of the tail.
void PlacePattern(Addr pattern, VarScope s) {
  PatternItem first{pattern};
  uint32_t items = first.remaining() + 1;
  for (uint32_t i = 0; i < items; ++i) {
    PatternItem it{pattern + i * PatternItem::kSize};
    if (it.elemTag() == kElemVar) it.set_elemValue(s.Offset(it.elemVar()));
  }
  PatternItem tail = first.tail();
  for (uint32_t i = 0; i < items; ++i) {
    PatternItem it{pattern + i * PatternItem::kSize};
    it.set_tailTag(tail.elemTag());
    it.set_tailValue(tail.elemValue());
  }
}

void PlaceExpression(ExprOpView e, PlaceScope p) {
  auto place = [&](OperandView o) {
    if (o.tag() == kOpdVar) o.set_value(p.Place(o.var()));
    if (o.tag() == kOpdPattern && o.value()) PlacePattern(o.value(), p.vars);
  };
  ForEachLeafOperand(e, place);
}

void PlaceArguments(Addr args, uint32_t argc, PlaceScope p) {
  for (uint32_t i = 0; i < argc; ++i) {
    ArgView a = ArgView{args}.at(i);
    uint32_t k = a.kind();
    if (IsVariableKind(k))
      a.set_value(p.Place(a.varNumber()));
    else if (k == kKindPattern && a.value())
      PlacePattern(a.value(), p.vars);
    else if (k == kKindExpr && a.value())
      PlaceExpression(ExprOpView{a.value()}, p);
  }
}

// Owner of the nodes of one body, as the body walk stamps it.
struct BodyOwner {
  uint8_t kind;
  Addr def;  // 0 for the goal, whose owner word is the executor's cursor
  PlaceScope places;
};

void PlaceBody(FormulaNode n, Addr parent, const BodyOwner& o) {
  n.set_parent(parent);
  n.set_ownerKind(o.kind);
  if (o.def) n.set_owner(o.def);
  uint8_t t = n.tag();
  if (n.isCompound()) {
    for (uint32_t i = 0; i < n.childCount(); ++i) PlaceBody(n.child(i), n.a, o);
  } else if (t == kNodeCall || t == kNodeOtherCall || IsBuiltinTag(t)) {
    if (o.places.vars.count) PlaceArguments(n.args(), n.argc(), o.places);
  } else if (t == kNodeAssign) {
    n.set_target(o.places.Place(n.targetVar()));
    PlaceExpression(n.assignExpr(), o.places);
  } else if (t == kNodeCondition) {
    PlaceExpression(n.condExpr(), o.places);
  }
}

// ---- barrier normalisation ---------------------------------------------------------------

// The barrier slots of the rule being normalised (absent for the goal).
struct SlotAllocator {
  RuleDef rule{PredDef{0}};
  uint32_t leafSlot = 0;  // shared by every barrier leaf of the rule, 0 until first needed
  bool active() const { return rule.a != 0; }
  uint32_t Take() {
    uint32_t slot = rule.frameSize();
    rule.set_frameSize(slot + 4);
    return slot;
  }
  uint32_t LeafSlot() {
    if (!leafSlot) leafSlot = Take();
    return leafSlot;
  }
};

void NormaliseLeaf(FormulaNode n, SlotAllocator& slots, uint8_t a, uint8_t b) {
  if (n.notLevel() <= a) n.set_notLevel(0);
  if (n.onceLevel() <= b) n.set_onceLevel(0);
  if (n.notLevel()) n.set_onceLevel(0);
  n.set_hasBarrier(n.notLevel() | n.onceLevel());
  if (slots.active() && n.hasBarrier()) n.set_slotOffset(slots.LeafSlot());
  n.set_NotL(0);
  n.set_OnceL(0);
}

// An aonce child makes its later siblings once scopes of the same level; their barriers
// and slots stay as normalisation left them.
void SpreadAOnce(FormulaNode n) {
  uint8_t g = 0;
  for (uint32_t i = 0; i < n.childCount(); ++i) {
    FormulaNode c = n.child(i);
    if (c.onceLevel() & 1) {
      g = c.onceLevel();
    } else if ((g & 1) && c.notLevel() == 0) {
      c.set_onceLevel(g);
      if (c.isCompound()) c.set_OnceL(g);
    }
  }
}

void Normalise(FormulaNode n, SlotAllocator& slots, Addr parent, uint8_t a, uint8_t b) {
  n.set_parent(parent);
  if (!n.isCompound()) return NormaliseLeaf(n, slots, a, b);
  // Only a mark deeper than the one in force around the node opens a scope.
  if (n.notLevel() > a) {
    n.set_NotL(1);
    a = n.notLevel();
  } else {
    n.set_notLevel(0);
    n.set_NotL(0);
  }
  if (n.onceLevel() > b) {
    n.set_OnceL(1);
    b = n.onceLevel();
  } else {
    n.set_onceLevel(0);
    n.set_OnceL(0);
  }
  if (n.notLevel()) {
    n.set_onceLevel(0);
    n.set_OnceL(0);
  }
  n.set_hasBarrier(n.NotL() || n.OnceL());
  if (slots.active() && n.hasBarrier()) n.set_slotOffset(slots.Take());
  for (uint32_t i = 0; i < n.childCount(); ++i) Normalise(n.child(i), slots, n.a, a, b);
  SpreadAOnce(n);
}

// ---- variable lists ----------------------------------------------------------------------

// A list of values in order of first addition, never emptied during one walk.
class ValueList {
 public:
  void Add(uint32_t v) {
    for (uint32_t x : values_)
      if (x == v) return;
    values_.push_back(v);
  }
  // The list as a pool array of base + value entries ended by the terminator; null when
  // the list is empty.
  Addr Emit(Addr base, uint32_t terminator) const {
    if (values_.empty()) return 0;
    uint32_t n = static_cast<uint32_t>(values_.size());
    Addr out = PoolAlloc(4 * (n + 1));
    for (uint32_t i = 0; i < n; ++i) Wr32(out + 4 * i, base + values_[i]);
    Wr32(out + 4 * n, terminator);
    return out;
  }

 private:
  std::vector<uint32_t> values_;
};

// How one body's lists are written: goal lists hold cell addresses ended by 0, rule
// lists offsets ended by 0xFFFF.
struct ListForm {
  VarScope vars;
  bool goal;
  Addr area;  // the goal variable area
  Addr base() const { return goal ? area : 0; }
  uint32_t terminator() const { return goal ? kGoalListEnd : kRuleListEnd; }
};

// Adds the place of a variable that may hold a list-pattern instance, the only kind whose
// data-stack space a delete must keep.
void AddDeleteCandidate(ValueList& offsets, VarScope s, uint32_t n) {
  if (s.Has(n) && s.Entry(n).UnifyHT()) offsets.Add(s.Offset(n));
}

void CollectDeleteVars(FormulaNode n, ValueList& offsets, const ListForm& f) {
  if (n.isCompound()) {
    for (uint32_t i = 0; i < n.childCount(); ++i) CollectDeleteVars(n.child(i), offsets, f);
  } else if (n.tag() == kNodeCall) {
    for (uint32_t i = 0; i < n.argc(); ++i) {
      ArgView a = n.arg(i);
      if (IsPlainOrListVarKind(a.kind()))
        AddDeleteCandidate(offsets, f.vars, a.varNumber());
      else if (a.kind() == kKindPattern && a.value())
        AddDeleteCandidate(offsets, f.vars, PatternItem{a.value()}.tail().elemVar());
    }
    if (f.goal) n.set_deleteVars(offsets.Emit(f.base(), f.terminator()));
  } else if (n.tag() == kBiDelete) {
    n.set_deleteVars(offsets.Emit(f.base(), f.terminator()));
  }
}

void BuildDeleteLists(FormulaNode body, const ListForm& f) {
  ValueList offsets;
  CollectDeleteVars(body, offsets, f);
}

void CollectOnceVars(FormulaNode n, ValueList& offsets, const ListForm& f) {
  if (n.isCompound()) {
    for (uint32_t i = 0; i < n.childCount(); ++i) CollectOnceVars(n.child(i), offsets, f);
    if (n.OnceL()) n.set_onceVars(offsets.Emit(f.base(), f.terminator()));
  } else if (n.tag() == kNodeCall) {
    for (uint32_t i = 0; i < n.argc(); ++i) {
      ArgView a = n.arg(i);
      if (IsVariableKind(a.kind())) {
        offsets.Add(f.vars.Offset(a.varNumber()));
      } else if (a.kind() == kKindPattern && a.value()) {
        uint32_t items = PatternItem{a.value()}.remaining() + 1;
        for (uint32_t k = 0; k < items; ++k) {
          PatternItem it{a.value() + k * PatternItem::kSize};
          if (it.elemTag() == kElemVar) offsets.Add(f.vars.Offset(it.elemVar()));
        }
      }
    }
    if (n.onceLevel()) n.set_callOnceVars(offsets.Emit(f.base(), f.terminator()));
  }
}

void BuildOnceList(FormulaNode body, const ListForm& f) {
  ValueList offsets;
  CollectOnceVars(body, offsets, f);
}

// ---- marking -----------------------------------------------------------------------------

FormulaNode LastChild(FormulaNode n) { return n.child(n.childCount() - 1); }
FormulaNode NextSibling(FormulaNode n) { return FormulaNode{n.a + FormulaNode::kSize}; }
bool HasChildren(FormulaNode n) { return n.isCompound() && n.childCount() > 0; }

void MarkChildren(FormulaNode n) {
  uint32_t count = n.childCount();
  for (uint32_t i = 0; i < count; ++i)
    if (n.child(i).isCompound()) MarkChildren(n.child(i));
  bool plus = n.conn() == kConnPlus;
  for (uint32_t i = 0; i < count; ++i) {
    FormulaNode c = n.child(i);
    bool last = i + 1 == count;
    c.set_isLast(last);
    c.set_PlusLNotLast(!last && plus && c.isCompound());
    c.set_PlusNotLast(!last && plus && !c.isCompound());
  }
}

void NumberNodes(FormulaNode n, uint32_t& next) {
  n.set_number(static_cast<uint8_t>(next++));
  n.set_Exit(0);
  n.set_withArg(0);
  n.set_Renew(0);
  n.set_WithRes(0);
  if (n.isCompound())
    for (uint32_t i = 0; i < n.childCount(); ++i) NumberNodes(n.child(i), next);
}

// Marks the nodes whose success is the success of the whole body.
void MarkExit(FormulaNode n) {
  for (;;) {
    n.set_Exit(1);
    if (!HasChildren(n) || n.conn() == kConnNone || n.hasBarrier()) return;
    if (n.conn() == kConnPlus) {
      for (uint32_t i = 0; i < n.childCount(); ++i) MarkExit(n.child(i));
      return;
    }
    n = LastChild(n);
  }
}

// Marks the conjuncts of "&" nodes and the "&" nodes that stand in a resource context.
void MarkResources(FormulaNode n, uint8_t r) {
  while (HasChildren(n)) {
    uint32_t count = n.childCount();
    for (uint32_t i = 0; i + 1 < count; ++i) {
      FormulaNode c = n.child(i);
      if (n.conn() == kConnTimes) {
        MarkResources(c, 1);
      } else if (n.conn() == kConnWith) {
        c.set_withArg(1);
        c.set_Renew(1);
        MarkResources(c, 0);
      } else {
        MarkResources(c, r);
      }
    }
    FormulaNode last = LastChild(n);
    if (n.conn() == kConnWith) {
      last.set_withArg(r);
      n.set_WithRes(r);
      r = 0;
    }
    n = last;
  }
}

// ---- control links -----------------------------------------------------------------------

// The node where control starts inside n: a leaf, or a compound that starts its own
// control (a barrier, a non-last alternative or a "&" conjunct).
FormulaNode FirstLeaf(FormulaNode n) {
  while (HasChildren(n) && !n.hasBarrier() && !n.PlusLNotLast() && !n.withArg()) n = n.child(0);
  return n;
}

// The outermost node that ends together with n.
FormulaNode Outer(FormulaNode n) {
  while (n.parent()) {
    FormulaNode p{n.parent()};
    if (p.conn() != kConnPlus && !n.isLast()) break;
    if (n.isCompound() && n.conn() == kConnWith && n.WithRes()) break;
    n = p;
    if (n.hasBarrier()) break;
  }
  return n;
}

// Where control goes after n succeeds, or null when its scope must be closed first.
Addr Continue(FormulaNode n) {
  if (!n.parent()) return 0;
  FormulaNode p{n.parent()};
  for (;;) {
    if (p.conn() == kConnWith) {
      if (!n.isLast() && n.withArg()) return 0;
      if (n.isLast() && p.WithRes()) return 0;
    }
    if (p.conn() != kConnPlus && !n.isLast()) return FirstLeaf(NextSibling(n)).a;
    if (p.notLevel() || p.onceLevel()) return 0;
    n = p;
    if (!n.parent()) return 0;
    p = FormulaNode{n.parent()};
  }
}

void LinkNode(FormulaNode n) {
  bool compound = HasChildren(n);
  n.set_Before(FirstLeaf(n).a);
  n.set_Down(compound ? FirstLeaf(n.child(0)).a : n.a);
  FormulaNode p{n.parent()};
  bool failsToSibling = n.parent() && p.conn() == kConnPlus && !n.isLast();
  n.set_Fail(failsToSibling ? FirstLeaf(NextSibling(n)).a : 0);
  n.set_After(Outer(n).a);
  Addr next = Continue(n);
  n.set_Next(next);
  n.set_NextLeaf(next && !FormulaNode{next}.isCompound() ? next : 0);
  n.set_Up(n.parent() ? Outer(p).a : 0);
  if (compound)
    for (uint32_t i = 0; i < n.childCount(); ++i) LinkNode(n.child(i));
}

// Marking, numbering, Exit, optionally resources, links; returns the entry node.
Addr MarkAndLinkBody(FormulaNode top, bool withResources) {
  if (HasChildren(top)) MarkChildren(top);
  top.set_isLast(1);
  uint32_t next = 0;
  NumberNodes(top, next);
  MarkExit(top);
  if (withResources) MarkResources(top, 0);
  LinkNode(top);
  return FirstLeaf(top).a;
}

void ReportTooComplex(RuleDef rule) {
  AppendErrorText("  \r\nToo complex rule:\r\n\r\n" + DefinitionHeadText(rule) + "\r\n");
}

}  // namespace

void PlaceGoal() {
  if (!Program().goal) return;
  GoalRecord goal{Program().goal};
  VarScope vars = ScopeOf(goal);
  goal.set_varAreaSize(VarTable{vars.vars, vars.count}.areaSize());
  SlotAllocator noSlots;
  Normalise(goal.body(), noSlots, 0, 0, 0);
  PlaceBody(goal.body(), 0, BodyOwner{kOwnerGoal, 0, PlaceScope{vars, goal.varArea()}});
  if (goal.fastDelete()) BuildDeleteLists(goal.body(), ListForm{vars, true, goal.varArea()});
}

void PlaceProgram() {
  ForEachFact([](FactDef f) {
    VarScope vars = ScopeOf(f);
    uint32_t size = VarTable{vars.vars, vars.count}.areaSize();
    f.set_varAreaSize(size);
    if (!size) return;
    f.set_staticArea(PoolAllocZeroed(size + ValueCell::kAreaSlack));
    // A dynamic fact's variables get fresh cells at each use, so its places are offsets.
    Addr base = f.dynamic() ? 0 : f.staticArea();
    PlaceArguments(f.args(), f.argc(), PlaceScope{vars, base});
  });
  ForEachRule([](RuleDef r) {
    VarScope vars = ScopeOf(r);
    r.set_varAreaSize(VarTable{vars.vars, vars.count}.areaSize());
    PlaceArguments(r.args(), r.argc(), PlaceScope{vars, 0});
    PlaceBody(r.body(), 0, BodyOwner{kOwnerRule, r.a, PlaceScope{vars, 0}});
    r.set_frameSize(kFrameHeaderSize);
    SlotAllocator slots;
    slots.rule = r;
    Normalise(r.body(), slots, 0, 0, 0);
  });
  ForEachRelation([](RelationDef t) {
    VarScope vars = ScopeOf(t);
    t.set_varAreaSize(VarTable{vars.vars, vars.count}.areaSize());
    PlaceArguments(t.args(), t.argc(), PlaceScope{vars, 0});
    PlaceBody(t.body(), 0, BodyOwner{kOwnerRelation, t.a, PlaceScope{vars, 0}});
  });
  ForEachRule([](RuleDef r) {
    if (r.fastDelete()) BuildDeleteLists(r.body(), ListForm{ScopeOf(r), false, 0});
  });
}

void BuildOnceLists() {
  ForEachRule([](RuleDef r) { BuildOnceList(r.body(), ListForm{ScopeOf(r), false, 0}); });
  if (Addr g = Program().goal) {
    GoalRecord goal{g};
    BuildOnceList(goal.body(), ListForm{ScopeOf(goal), true, goal.varArea()});
  }
}

uint32_t MarkAndLinkAll() {
  const ProgramStore& p = Program();
  if (p.goal) {
    GoalRecord goal{p.goal};
    bool resources = p.usesWith && p.firstLin != 0;
    goal.set_entry(MarkAndLinkBody(goal.body(), resources));
  }
  uint32_t errors = 0;
  ForEachRule([&](RuleDef r) {
    r.set_entry(MarkAndLinkBody(r.body(), false));
    if (r.frameSize() >= kFrameSizeLimit) {
      ReportTooComplex(r);
      ++errors;
    }
  });
  return errors;
}

}  // namespace vesk
