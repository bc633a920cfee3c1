#include "backend/relations.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "backend/back_end.h"
#include "backend/group_index.h"
#include "backend/link.h"
#include "backend/listing.h"
#include "model/program.h"
#include "model/symbols.h"
#include "model/toolkit.h"
#include "model/values.h"

namespace vesk {

namespace {

// How the places of one side's arguments become cell addresses: variables at varBase +
// place (0 for a static fact, whose places are absolute), list patterns at patternBase.
struct Side {
  Addr varBase = 0;
  Addr patternBase = 0;
};

RelationState& gRel = gBackEnd.relations;
RelationWorkLimits gLimits;  // a process setting, not reset with the engine

// A cyclic binding (a tail bound to a pattern that ends in that tail) could make list or
// pattern unification run forever; past these limits a pair is taken as unifying, which
// can only add successors.
constexpr uint32_t kUnifySteps = 100000;
constexpr uint32_t kUnifyDepth = 200;

}  // namespace

RelationWorkLimits& RelationLimits() { return gLimits; }

namespace {

// ---- work ---------------------------------------------------------------------------------

void CountWork(uint64_t units) {
  gRel.work += units;
  gRel.evaluationWork += units;
}

// Takes a unit of work; false once a limit is passed (evaluation then unwinds without
// trying anything more).
bool Spend() {
  if (gRel.stopped) return false;
  CountWork(1);
  gRel.stopped = gRel.evaluationWork > gLimits.evaluation || gRel.work > gLimits.linking;
  return !gRel.stopped;
}

// ---- trail --------------------------------------------------------------------------------

uint32_t TrailMark() { return static_cast<uint32_t>(gRel.trail.size()); }

void UndoTo(uint32_t mark) {
  while (gRel.trail.size() > mark) {
    ValueCell{gRel.trail.back()}.set_tag(kTagUnbound);
    gRel.trail.pop_back();
  }
}

void Record(Addr cell) {
  if (gRel.recordingOff || gRel.callee.contains(cell)) return;
  gRel.trail.push_back(cell);
}

// ---- cells and terms ----------------------------------------------------------------------

// Placing has stored each definition's area size, so it is read rather than summed again.
CellRegion RegionOf(PredDef d, Addr start) {
  return {start, d.vars(), d.varCount(), start ? d.varAreaSize() : 0};
}

// The size of the cell at address cell when it starts a variable of a known region, else
// the 5-byte cell (the smaller one, so that nothing writes past it).
uint32_t CellSize(Addr cell) {
  for (const CellRegion* r : {&gRel.relation, &gRel.definition, &gRel.callee}) {
    if (!r->contains(cell)) continue;
    uint32_t offset = 0;
    for (uint32_t i = 0; i < r->varCount; ++i) {
      VarEntry v = VarEntry{r->vars}.at(i);
      if (r->start + offset == cell) return v.cellSize();
      offset += v.cellSize();
    }
  }
  return ValueCell::kSize;
}

enum class TermKind : uint8_t { Anon, Const, Instance, Cell };

// Const: tag and payload; Instance: payload is the first ListPattern item, base its frame;
// Cell: payload is the address of an unbound cell.
struct Term {
  TermKind kind;
  uint8_t tag = 0;
  uint32_t payload = 0;
  Addr base = 0;
};

Term Anon() { return {TermKind::Anon}; }
Term Const(uint8_t tag, uint32_t payload) { return {TermKind::Const, tag, payload}; }
Term Instance(Addr item, Addr base) { return {TermKind::Instance, kTagInstance, item, base}; }

// The term a cell stands for, references followed. A cell outside the space (a place no
// area holds) is taken as anonymous.
Term FromCell(Addr cell) {
  for (uint32_t hops = 0; hops < 64; ++hops) {
    if (!SpaceContains(cell, ValueCell::kWideSize)) return Anon();
    ValueCell c{cell};
    uint8_t tag = c.tag();
    if (tag == kTagRef) {
      cell = c.payload();
      continue;
    }
    if (tag == kTagUnbound) return {TermKind::Cell, 0, cell};
    if (tag == kTagInstance) return Instance(c.payload(), c.base());
    return Const(tag, c.payload());
  }
  return Anon();
}

Term FromArg(ArgView a, Side s) {
  uint32_t kind = a.kind();
  if (IsVariableKind(kind)) return FromCell(s.varBase + a.value());
  if (kind == kKindPattern) return Instance(a.value(), s.patternBase);
  if (IsConstantKind(kind)) return Const(a.tag(), a.value());
  return Anon();
}

Term ElementTerm(PatternItem item, Addr base) {
  switch (item.elemTag()) {
    case kElemAnon:
      return Anon();
    case kElemVar:
      return FromCell(base + item.elemValue());
    default:
      return Const(item.elemTag(), item.elemValue());
  }
}

void Bind(Addr cell, uint8_t tag, uint32_t payload) {
  Record(cell);
  ValueCell c{cell};
  c.set_tag(tag);
  c.set_payload(payload);
}

// An instance needs the 9-byte cell; a smaller cell stays unbound, which can only make
// more definitions match later.
void BindInstance(Addr cell, Addr item, Addr base) {
  if (CellSize(cell) < ValueCell::kWideSize) return;
  Record(cell);
  ValueCell c{cell};
  c.set_tag(kTagInstance);
  c.set_payload(item);
  c.set_base(base);
}

bool ConstsEqual(const Term& x, const Term& y) {
  if (x.tag != y.tag) return false;
  return x.tag == kTagList ? ListConstantsEqual(x.payload, y.payload) : x.payload == y.payload;
}

bool OutOfWork() {
  if (gRel.steps == 0 || gRel.depth > kUnifyDepth) return true;
  --gRel.steps;
  return false;
}

bool UnifyTerms(const Term& x, const Term& y);
bool UnifyPatterns(Addr p, Addr pBase, Addr q, Addr qBase);

// A list constant against an instance: head elements pairwise, then the tail with the rest.
bool UnifyListWithPattern(Addr list, Addr pattern, Addr base) {
  for (;;) {
    if (OutOfWork()) return true;
    uint32_t heads = PatternItem{pattern}.remaining();
    if (heads > ListItem{list}.length()) return false;
    ListItem li{list};
    for (uint32_t k = 0; k < heads; ++k, li = li.next()) {
      PatternItem elem{pattern + k * PatternItem::kSize};
      Term e = ElementTerm(elem, base);
      if (e.kind == TermKind::Cell)
        Bind(e.payload, li.tag(), li.payload());
      else if (e.kind == TermKind::Const || e.kind == TermKind::Instance)
        if (e.tag != li.tag() || e.payload != li.payload()) return false;
    }
    Addr rest = li.a;
    PatternItem tail{pattern + heads * PatternItem::kSize};
    switch (tail.elemTag()) {
      case kElemAnon:
        return true;
      case kTagList:
        return ListConstantsEqual(tail.elemValue(), rest);
      case kElemVar: {
        Term t = FromCell(base + tail.elemValue());
        if (t.kind == TermKind::Anon) return true;
        if (t.kind == TermKind::Cell) {
          Bind(t.payload, kTagList, rest);
          return true;
        }
        if (t.kind == TermKind::Const)
          return t.tag == kTagList && ListConstantsEqual(t.payload, rest);
        list = rest;  // the tail holds an instance: go on with it
        pattern = t.payload;
        base = t.base;
        continue;
      }
      default:
        return false;
    }
  }
}

// A pattern's tail item against the rest (item, base) of another pattern.
bool UnifyTailWithRest(PatternItem tail, Addr tailBase, Addr rest, Addr restBase) {
  switch (tail.elemTag()) {
    case kElemAnon:
      return true;
    case kTagList:
      return UnifyListWithPattern(tail.elemValue(), rest, restBase);
    case kElemVar: {
      Term t = FromCell(tailBase + tail.elemValue());
      switch (t.kind) {
        case TermKind::Anon:
          return true;
        case TermKind::Cell:
          BindInstance(t.payload, rest, restBase);
          return true;
        case TermKind::Const:
          return t.tag == kTagList && UnifyListWithPattern(t.payload, rest, restBase);
        case TermKind::Instance:
          return UnifyPatterns(t.payload, t.base, rest, restBase);
      }
      return false;
    }
    default:
      return false;
  }
}

Term TailTerm(PatternItem tail, Addr base) {
  if (tail.elemTag() == kElemAnon) return Anon();
  if (tail.elemTag() == kElemVar) return FromCell(base + tail.elemValue());
  return Const(tail.elemTag(), tail.elemValue());
}

bool UnifyPatterns(Addr p, Addr pBase, Addr q, Addr qBase) {
  if (OutOfWork()) return true;
  ++gRel.depth;
  bool ok = true;
  PatternItem x{p}, y{q};
  while (ok && x.remaining() > 0 && y.remaining() > 0) {
    ok = UnifyTerms(ElementTerm(x, pBase), ElementTerm(y, qBase));
    x = x.next();
    y = y.next();
  }
  if (ok) {
    if (x.remaining() == 0 && y.remaining() == 0)
      ok = UnifyTerms(TailTerm(x, pBase), TailTerm(y, qBase));
    else if (x.remaining() == 0)
      ok = UnifyTailWithRest(x, pBase, y.a, qBase);
    else
      ok = UnifyTailWithRest(y, qBase, x.a, pBase);
  }
  --gRel.depth;
  return ok;
}

bool BindTo(Addr cell, const Term& value) {
  if (value.kind == TermKind::Instance)
    BindInstance(cell, value.payload, value.base);
  else
    Bind(cell, value.tag, value.payload);
  return true;
}

bool UnifyTerms(const Term& x, const Term& y) {
  if (OutOfWork()) return true;
  if (x.kind == TermKind::Anon || y.kind == TermKind::Anon) return true;
  if (x.kind == TermKind::Cell && y.kind == TermKind::Cell) {
    if (x.payload == y.payload) return true;
    Addr lower = x.payload < y.payload ? x.payload : y.payload;
    Addr higher = x.payload < y.payload ? y.payload : x.payload;
    Bind(lower, kTagRef, higher);
    return true;
  }
  if (x.kind == TermKind::Cell) return BindTo(x.payload, y);
  if (y.kind == TermKind::Cell) return BindTo(y.payload, x);
  if (x.kind == TermKind::Const && y.kind == TermKind::Const) return ConstsEqual(x, y);
  if (x.kind == TermKind::Const)
    return x.tag == kTagList && UnifyListWithPattern(x.payload, y.payload, y.base);
  if (y.kind == TermKind::Const)
    return y.tag == kTagList && UnifyListWithPattern(y.payload, x.payload, x.base);
  return UnifyPatterns(x.payload, x.base, y.payload, y.base);
}

// Whole-argument unification of x (the calling side) with y (the head side), with the
// type checks that only whole arguments get.
bool UnifyArgs(ArgView x, Side sx, ArgView y, Side sy) {
  gRel.steps = kUnifySteps;
  gRel.depth = 0;
  Term tx = FromArg(x, sx), ty = FromArg(y, sy);
  uint32_t kx = x.kind(), ky = y.kind();
  bool xVar = IsVariableKind(kx), yVar = IsVariableKind(ky);
  if (IsConstantKind(kx) && yVar && ty.kind == TermKind::Cell && !(ky & (uint32_t{x.tag()} << 8)))
    return false;
  if (IsConstantKind(ky) && xVar && tx.kind == TermKind::Cell && !(kx & (uint32_t{y.tag()} << 8)))
    return false;
  if (xVar) {
    bool holdsScalar = tx.kind == TermKind::Const && (tx.tag == kTagAtom || tx.tag == kTagInt);
    bool holdsList =
        (tx.kind == TermKind::Const && tx.tag == kTagList) || tx.kind == TermKind::Instance;
    if (holdsScalar && ky == kKindListVar) return false;
    if (holdsList && ky == kKindSingleVar) return false;
    if (tx.kind == TermKind::Cell && ky == kKindSingleVar && ty.kind == TermKind::Instance)
      return false;
  }
  bool ok = UnifyTerms(tx, ty);
  CountWork(kUnifySteps - gRel.steps);
  return ok;
}

bool UnifyHeads(FormulaNode call, Side callSide, PredDef head, Side headSide) {
  if (call.argc() != head.argc()) return false;
  for (uint32_t i = 0; i < call.argc(); ++i)
    if (!UnifyArgs(call.arg(i), callSide, head.arg(i), headSide)) return false;
  return true;
}

// ---- preparing a definition's cells -------------------------------------------------------

bool IsStaticFact(PredDef d) { return d.isFact() && !FactDef{d}.dynamic(); }

// Zeroes d's cells (its own area for a static fact, else work) and returns how its places
// map to cells; region receives the cells' extent.
Side PrepareCells(PredDef d, Addr work, CellRegion& region) {
  if (IsStaticFact(d)) {
    Addr area = FactDef{d}.staticArea();
    if (area) Fill(area, 0, d.varAreaSize());
    region = RegionOf(d, area);
    return {0, area};
  }
  uint32_t size = d.varAreaSize() < gRel.areaSize ? d.varAreaSize() : gRel.areaSize;
  Fill(work, 0, size);
  region = RegionOf(d, work);
  return {work, work};
}

Side RelationSide() { return {gRel.relationArea, gRel.relationArea}; }

// ---- what a body can read -----------------------------------------------------------------
// A node's live set: the variables it mentions and those that the nodes after it in the
// same solution mention (the later children of each conjunction around it). From a node
// on, evaluation reads and binds no other cell of the relation's area, and none of another
// area that it did not zero first, as long as no cell of the set refers to another cell or
// holds a pattern instance: two arrivals at a node whose sets hold equal values then run
// alike.

class ShapeBuilder {
 public:
  ShapeBuilder(RelationDef r, RelationShape& shape) : shape_(shape) {
    uint32_t offset = 0;
    for (uint32_t i = 0; i < r.varCount(); ++i) {
      shape.offsets.push_back(offset);
      offset += VarEntry{r.vars()}.at(i).cellSize();
    }
  }

  // Fills the live sets of n and of the nodes below it; returns what n mentions.
  VariableSet Walk(FormulaNode n, VariableSet after) {
    VariableSet mentioned = 0;
    if (n.tag() == kNodeCompound && n.conn() == kConnSeq) {
      for (uint32_t i = 0; i < n.childCount(); ++i) mentioned |= Walk(n.child(i), after);
    } else if (n.tag() == kNodeCompound) {
      VariableSet later = after;
      for (uint32_t i = n.childCount(); i-- > 0;) {
        VariableSet child = Walk(n.child(i), later);
        later |= child;
        mentioned |= child;
      }
    } else {
      mentioned = Mentioned(n);
    }
    shape_.nodes[n.a].live = mentioned | after;
    return mentioned;
  }

 private:
  // The variable whose cell starts at place; every variable when none does.
  VariableSet Place(uint32_t place) const {
    const std::vector<uint32_t>& o = shape_.offsets;
    auto it = std::lower_bound(o.begin(), o.end(), place);
    size_t i = static_cast<size_t>(it - o.begin());
    if (it == o.end() || *it != place || i >= 64) return kAllVariables;
    return VariableSet{1} << i;
  }

  VariableSet Arg(ArgView a) const {
    uint32_t kind = a.kind();
    if (IsVariableKind(kind)) return Place(a.value());
    if (kind != kKindPattern) return 0;
    VariableSet vars = 0;
    uint32_t heads = PatternItem{a.value()}.remaining();
    for (uint32_t k = 0; k <= heads; ++k) {  // the head elements and the tail
      PatternItem item{a.value() + k * PatternItem::kSize};
      if (item.elemTag() == kElemVar) vars |= Place(item.elemValue());
    }
    return vars;
  }

  // The variables that CompConst reads in e (a list of pending operations in place of
  // recursion, as expressions may nest deeply).
  VariableSet Expr(ExprOpView e) const {
    VariableSet vars = 0;
    std::vector<Addr> pending{e.a};
    auto operand = [&](OperandView o) {
      if (o.tag() == kOpdVar) vars |= Place(o.value());
      if (o.tag() == kOpdSub && o.value()) pending.push_back(o.value());
    };
    while (!pending.empty()) {
      ExprOpView x{pending.back()};
      pending.pop_back();
      uint8_t op = x.op();
      if (op == kOpdVar) {
        vars |= Place(x.left().value());
      } else if (op != kOpdAtom && op != kOpdList && op != kOpdPattern) {
        operand(x.left());
        if (IsBinaryOp(op)) operand(x.right());
      }
    }
    return vars;
  }

  VariableSet Mentioned(FormulaNode n) const {
    VariableSet vars = 0;
    switch (n.tag()) {
      case kNodeCall:
      case kNodeOtherCall:
        for (uint32_t i = 0; i < n.argc(); ++i) vars |= Arg(n.arg(i));
        return vars;
      case kNodeAssign:
        return Place(n.target()) | Expr(n.assignExpr());
      case kNodeCondition:
        return Expr(n.condExpr());
      default:
        return 0;
    }
  }

  RelationShape& shape_;
};

RelationShape& ShapeOf(RelationDef r) {
  auto [it, added] = gRel.shapes.try_emplace(r.a);
  if (added && !r.body().null()) ShapeBuilder(r, it->second).Walk(r.body(), 0);
  return it->second;
}

void AppendWord(std::string& key, uint32_t word) {
  key.append(reinterpret_cast<const char*>(&word), sizeof word);
}

// The key of a state into gRel.key: kind, node, then each live variable's tag and, when
// bound, its payload. False when the live set is not known or a cell of it refers to
// another cell or holds a pattern instance.
bool StateKey(char kind, Addr node, VariableSet live) {
  if (live == kAllVariables) return false;
  std::string& key = gRel.key;
  key.assign(1, kind);
  AppendWord(key, node);
  for (uint32_t i = 0; live; ++i, live >>= 1) {
    if (!(live & 1)) continue;
    ValueCell cell{gRel.relationArea + gRel.shape->offsets[i]};
    uint8_t tag = cell.tag();
    if (tag == kTagRef || tag == kTagInstance) return false;
    key += static_cast<char>(tag);
    if (tag != kTagUnbound) AppendWord(key, cell.payload());
  }
  return true;
}

// Whether node n, asked for its first solution, can add a match: not when the latest
// arrival of this evaluation had the same live values, as all of its solutions have been
// explored since (a node is not entered again while it is being explored). The latest
// arrival is the one that repeats: choices of values that nothing after them reads come
// between two arrivals.
bool Unexplored(FormulaNode n) {
  if (!gRel.shape) return true;
  auto it = gRel.shape->nodes.find(n.a);
  if (it == gRel.shape->nodes.end()) return true;
  RelationNode& node = it->second;
  if (!StateKey('N', n.a, node.live)) return true;
  if (node.evaluation == gRel.evaluation && node.state == gRel.key) return false;
  node.evaluation = gRel.evaluation;
  node.state = gRel.key;
  return true;
}

// Whether every fact and rule that a state term could add is matched already (then no
// further solution can add one).
bool Saturated() { return gRel.matches.size() >= gRel.groupStates; }

void Match(Addr def) {
  if (gRel.matched.insert(def).second) gRel.matches.push_back(def);
}

// ---- body nodes ---------------------------------------------------------------------------

// Whether the state term matches definition p; no binding survives the test.
bool StateTermMatches(FormulaNode term, PredDef p) {
  Side ps = PrepareCells(p, gRel.calleeArea, gRel.callee);
  uint32_t mark = TrailMark();
  bool ok = UnifyHeads(term, RelationSide(), PredDef{p}, ps);
  UndoTo(mark);
  return ok;
}

// The definitions of group that a state term or call can meet. In a large group, the first
// argument that holds an atom or integer (a constant or a bound variable of the relation)
// sorts them out: a head that fixes another atom or integer there cannot unify, so only
// the definitions of that value and the open ones are tried, in group order.
GroupCursor DefinitionsFor(FormulaNode term, Addr group) {
  if (!GroupHasAtLeast(group, kGroupIndexMinimum)) return DefinitionsOf(group);
  for (uint32_t i = 0; i < term.argc(); ++i) {
    Term t = FromArg(term.arg(i), RelationSide());
    if (t.kind != TermKind::Const || (t.tag != kTagAtom && t.tag != kTagInt)) continue;
    return DefinitionsMeeting(group, i, ValueKey(t.tag, t.payload));
  }
  return DefinitionsOf(group);
}

bool EvalStateTerm(FormulaNode n, bool first) {
  if (!first) return false;
  GroupCursor cursor = DefinitionsFor(n, gRel.group);
  while (Addr def = cursor.Next()) {
    if (!Spend()) return false;
    if (def != gRel.excluded && StateTermMatches(n, PredDef{def})) Match(def);
  }
  return true;
}

// Working words of relation-body nodes (used only while linking): a "," compound keeps
// its current alternative in its alternative word; a call of another predicate, like an
// assignment, keeps its trail mark in work3 (the owner word keeps naming the relation).

// Tries the facts that the cursor gives; the first that unifies with the call succeeds and
// leaves the rest of the search in the cursor.
bool SearchFacts(FormulaNode call, GroupCursor& cursor) {
  uint32_t mark = call.work3();
  while (Addr def = cursor.Next()) {
    PredDef fact{def};
    if (!fact.isFact()) continue;
    if (!Spend()) return false;
    Side fs = PrepareCells(fact, gRel.calleeArea, gRel.callee);
    if (UnifyHeads(call, RelationSide(), fact, fs)) return true;
    UndoTo(mark);
  }
  return false;
}

bool EvalOtherCall(FormulaNode n, bool first) {
  if (first) {
    n.set_work3(TrailMark());
    GroupCursor& cursor = gRel.factCursors[n.a];
    cursor = DefinitionsFor(n, FindGroup(n.name(), n.argc()));
    return SearchFacts(n, cursor);
  }
  UndoTo(n.work3());
  return SearchFacts(n, gRel.factCursors[n.a]);
}

bool EvalAssignment(FormulaNode n, bool first) {
  if (!first) {
    UndoTo(n.work3());
    return false;
  }
  n.set_work3(TrailMark());
  ConstValue v = CompConst(n.assignExpr());
  if (v.known) {
    Term target = FromCell(gRel.relationArea + n.target());
    if (target.kind == TermKind::Cell) Bind(target.payload, v.tag, v.payload);
  }
  return true;
}

bool EvalCondition(FormulaNode n, bool first) {
  if (!first) return false;
  ConstValue v = CompConst(n.condExpr());
  return !v.known || v.payload != 0;
}

bool EvalAlternatives(FormulaNode n, bool first) {
  uint32_t count = n.childCount();
  uint32_t index = first ? 0 : n.alternative();
  bool ok = index < count && RelEval(n.child(index), first);
  while (!ok && ++index < count) ok = RelEval(n.child(index), true);
  n.set_alternative(static_cast<uint16_t>(index));
  return ok;
}

bool EvalConjunction(FormulaNode n, bool first) {
  uint32_t count = n.childCount();
  if (count == 0) return first;
  uint32_t i = first ? 0 : count - 1;
  bool askFirst = first;
  for (;;) {
    if (RelEval(n.child(i), askFirst)) {
      if (i + 1 == count) return true;
      ++i;
      askFirst = true;
    } else {
      if (i == 0) return false;
      --i;
      askFirst = false;
    }
  }
}

// ---- compile-time values ------------------------------------------------------------------

// The value a cell of the relation's area holds, when it is an atom, an integer or a list
// constant; anything else (unbound, a pattern instance) is unknown.
ConstValue CellValue(Addr cell) {
  Term t = FromCell(cell);
  if (t.kind != TermKind::Const) return ConstValue::Unknown();
  if (t.tag != kTagAtom && t.tag != kTagInt && t.tag != kTagList) return ConstValue::Unknown();
  return ConstValue::Of(t.tag, t.payload);
}

int32_t AsInt(const ConstValue& v) { return static_cast<int32_t>(v.payload); }
bool KnownInt(const ConstValue& v) { return v.known && v.tag == kTagInt; }
ConstValue IntValue(int64_t v) { return ConstValue::Of(kTagInt, static_cast<uint32_t>(v)); }
ConstValue Truth(bool b) { return IntValue(b ? 1 : 0); }

// Only the arithmetic and logical operations come here; a zero divisor leaves the value
// unknown.
ConstValue Arithmetic(uint8_t op, ConstValue a, ConstValue b) {
  if (!KnownInt(a) || !KnownInt(b)) return ConstValue::Unknown();
  int32_t out = 0;
  if (IntegerOperation(op, AsInt(a), AsInt(b), out) != IntOpStatus::Done)
    return ConstValue::Unknown();
  return IntValue(out);
}

// ---- one evaluation -----------------------------------------------------------------------

// Fills the relation's area and def's cells with zeros and unifies r's head with def's,
// recording nothing.
bool UnifyRelationHead(PredDef def, RelationDef r) {
  uint32_t size = r.varAreaSize() < gRel.areaSize ? r.varAreaSize() : gRel.areaSize;
  Fill(gRel.relationArea, 0, size);
  gRel.relation = RegionOf(r, gRel.relationArea);
  gRel.callee = CellRegion{};
  Side ds = PrepareCells(def, gRel.definitionArea, gRel.definition);
  gRel.recordingOff = true;
  gRel.trail.clear();
  bool unified = def.argc() == r.argc();
  for (uint32_t i = 0; unified && i < r.argc(); ++i)
    unified = UnifyArgs(r.arg(i), RelationSide(), def.arg(i), ds);
  gRel.recordingOff = false;
  return unified;
}

// The facts and rules of group (counted once per linking).
uint32_t StatesOf(Addr group) {
  auto [it, added] = gRel.statesByGroup.try_emplace(group, 0);
  if (added)
    for (GroupCursor c = DefinitionsOf(group); c.Next();) ++it->second;
  return it->second;
}

// Enumerates the solutions of r's body into gRel.matches, leaving excluded out, until none
// is left or no further solution could add a match.
void Explore(RelationDef r, Addr group, Addr excluded) {
  gRel.trail.clear();
  gRel.group = group;
  gRel.excluded = excluded;
  gRel.groupStates = StatesOf(group) - (excluded ? 1 : 0);
  ++gRel.evaluation;
  FormulaNode body = r.body();
  if (Saturated() || !RelEval(body, true)) return;
  while (!Saturated() && RelEval(body, false)) {
  }
}

}  // namespace

// ---- public entry points ------------------------------------------------------------------

void PrepareRelationAreas() {
  uint32_t largest = 0;
  auto consider = [&](PredDef d) {
    if (d.varAreaSize() > largest) largest = d.varAreaSize();
  };
  ForEachFact(consider);
  ForEachRule(consider);
  ForEachRelation(consider);
  // Slack past the largest area: a cell at its end is read as 9 bytes whatever its size.
  // The areas outlive the pool (they are kept from one linking to the next).
  uint32_t size = largest + 16;
  if (size > gRel.areaSize) {
    for (Addr* area : {&gRel.relationArea, &gRel.definitionArea, &gRel.calleeArea}) {
      SpaceFree(*area);
      *area = SpaceAllocZeroed(size);
    }
    gRel.areaSize = size;
  }
  for (Addr area : {gRel.relationArea, gRel.definitionArea, gRel.calleeArea})
    Fill(area, 0, gRel.areaSize);
  gRel.trail.clear();
  gRel.trail.reserve(20);
  gRel.factCursors.clear();
  ResetGroupIndexes();
  gRel.ForgetOutcomes();
  gRel.work = gRel.evaluationWork = 0;
  gRel.stopped = false;
}

void EndRelationEvaluation() {
  ForEachFact([](FactDef f) {
    if (!f.dynamic() && f.staticArea()) Fill(f.staticArea(), 0, f.varAreaSize());
  });
  gRel.factCursors.clear();
  ResetGroupIndexes();
  gRel.ForgetOutcomes();
}

uint32_t EvaluateRelation(PredDef def, RelationDef r, Addr group) {
  gRel.matches.clear();
  gRel.matched.clear();
  gRel.evaluationWork = 0;
  if (gRel.stopped) return kOwnOutcome;
  if (!gRel.relationArea) PrepareRelationAreas();
  bool unified = UnifyRelationHead(def, r);
  FormulaNode body = r.body();
  gRel.shape = &ShapeOf(r);
  auto root = gRel.shape->nodes.find(body.a);
  bool keyed = !unified                          ? StateKey('F', body.a, 0)
               : root != gRel.shape->nodes.end() ? StateKey('S', body.a, root->second.live)
                                                 : false;
  if (keyed) {
    auto known = gRel.outcomeByKey.find(gRel.key);
    if (known != gRel.outcomeByKey.end()) return known->second;
  }
  std::string key = keyed ? gRel.key : std::string();  // Explore reuses gRel.key
  // A keyed evaluation cannot reach def's cells, so it gives the same matches whether def
  // is tried or not, and the three-character arrow is left to the caller.
  if (unified) Explore(r, group, keyed || !r.doubleArrow() ? 0 : def.a);
  if (gRel.stopped) {
    LinkError(kRelationTooCostly + DefinitionHeadText(r) + "\r\n");
    gRel.matches.clear();
    return kOwnOutcome;
  }
  if (!keyed) return kOwnOutcome;
  uint32_t id = static_cast<uint32_t>(gRel.outcomes.size());
  RelationOutcome& outcome = gRel.outcomes.emplace_back();
  outcome.defs = gRel.matches;
  outcome.sorted = gRel.matches;
  std::sort(outcome.sorted.begin(), outcome.sorted.end());
  gRel.outcomeByKey.emplace(std::move(key), id);
  return id;
}

const std::vector<Addr>& OutcomeDefs(uint32_t outcome) {
  return outcome == kOwnOutcome ? gRel.matches : gRel.outcomes[outcome].defs;
}

bool OutcomeHolds(uint32_t outcome, Addr def) {
  if (outcome == kOwnOutcome) return gRel.matched.contains(def);
  const std::vector<Addr>& sorted = gRel.outcomes[outcome].sorted;
  return std::binary_search(sorted.begin(), sorted.end(), def);
}

void RelApply(PredDef def, RelationDef r, Addr group) {
  uint32_t outcome = EvaluateRelation(def, r, group);
  for (Addr d : OutcomeDefs(outcome))
    if (!r.doubleArrow() || d != def.a) WorkingAppendOnce(d);
}

bool RelEval(FormulaNode n, bool first) {
  if (!Spend()) return false;
  if (first && !Unexplored(n)) return false;
  switch (n.tag()) {
    case kNodeCompound:
      return n.conn() == kConnSeq ? EvalAlternatives(n, first) : EvalConjunction(n, first);
    case kNodeCall:
      return EvalStateTerm(n, first);
    case kNodeOtherCall:
      return EvalOtherCall(n, first);
    case kNodeAssign:
      return EvalAssignment(n, first);
    case kNodeCondition:
      return EvalCondition(n, first);
    default:
      return false;
  }
}

ConstValue CompConst(ExprOpView e) {
  uint8_t op = e.op();
  switch (op) {
    case kOpPlain:
      return CompConstQ(e.left());
    case kOpdAtom:
    case kOpdList:
      return ConstValue::Of(e.left().tag(), e.left().value());
    case kOpdVar:
      return CellValue(gRel.relationArea + e.left().value());
    case kOpdPattern:
      return ConstValue::Unknown();
    case kOpAdd:
    case kOpSub:
    case kOpMul:
    case kOpDiv:
    case kOpRem:
    case kOpAnd:
    case kOpOr:
      return Arithmetic(op, CompConstQ(e.left()), CompConstQ(e.right()));
    case kOpLt:
    case kOpGt:
    case kOpLe:
    case kOpGe:
    case kOpEq:
    case kOpNe: {
      ConstValue a = CompConstQ(e.left()), b = CompConstQ(e.right());
      if (!a.known || !b.known) return ConstValue::Unknown();
      return CompEqual(op, a, b);
    }
    case kOpNeg:
    case kOpNot: {
      ConstValue a = CompConstQ(e.left());
      if (!KnownInt(a)) return ConstValue::Unknown();
      return op == kOpNeg ? IntValue(0u - a.payload) : Truth(a.payload == 0);
    }
    default:
      FatalFailure("CompConst - Illegal operation", op);
  }
}

ConstValue CompConstQ(OperandView operand) {
  switch (operand.tag()) {
    case kOpdSub:
      return CompConst(ExprOpView{operand.value()});
    case kOpdAtom:
    case kOpdInt:
    case kOpdList:
      return ConstValue::Of(operand.tag(), operand.value());
    case kOpdVar:
      return CellValue(gRel.relationArea + operand.value());
    case kOpdAt:
    case kOpdPattern:
      return ConstValue::Unknown();
    default:
      FatalFailure("CompConstQ - Illegal operand", operand.tag());
  }
}

ConstValue CompEqual(uint8_t relation, ConstValue a, ConstValue b) {
  if (!a.known || !b.known || a.tag != b.tag) return ConstValue::Unknown();
  int c = 0;
  switch (a.tag) {
    case kTagAtom:
      c = CompareAtoms(a.payload, b.payload);
      break;
    case kTagInt:
      c = CompareInts(AsInt(a), AsInt(b));
      break;
    case kTagList:
      if (!CompareListConstants(a.payload, b.payload, c)) return ConstValue::Unknown();
      break;
    default:
      FatalFailure("CompEqual - Illegal type", a.tag);
  }
  bool holds = false;
  if (!ComparisonHolds(relation, c, holds)) FatalFailure("CompEqual - Illegal operation", relation);
  return Truth(holds);
}

}  // namespace vesk
