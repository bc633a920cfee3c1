/*
 * Turns plain specs (Arg, Opd, Node) into linked records in the pool. A test composes specs by
 * value; WriteNode then walks the tree, allocating arguments, patterns, expressions in place and
 * candidate lists as it reaches them. SetHead fills the part that facts, rules and relations
 * share, StoreDefinition enters the record in the program, and SetGoal attaches the goal to
 * Program(). Candidates are pool addresses, so the definitions a resolved call names must be
 * created before its spec.
 */
#include "support/record_builder.h"

#include "model/pool.h"
#include "model/program.h"
#include "model/symbols.h"

namespace vesk::test {

// ---- arguments -----------------------------------------------------------------------------

Arg Atom(const char* text) { return {kKindAtom, kTagAtom, AtomOf(text)}; }
Arg Int(int32_t v) { return {kKindInt, kTagInt, static_cast<uint32_t>(v)}; }
Arg Var(uint8_t n) { return {kKindVar, 0, 0, n}; }
Arg SingleVar(uint8_t n) { return {kKindSingleVar, 0, 0, n}; }
Arg ListVar(uint8_t n) { return {kKindListVar, 0, 0, n}; }

Arg Pattern(std::vector<int> elems, int tail) {
  Arg a{kKindPattern};
  a.elems = std::move(elems);
  a.tail = tail;
  return a;
}

// The bounds travel in aux and aux2, and the size counts both ends: 2..5 gives 5 - 2 + 1 = 4.
Arg IntDim(int32_t v, int32_t lo, int32_t hi) {
  return {kKindArray,
          kTagInt,
          static_cast<uint32_t>(v),
          0,
          kSubInterval,
          static_cast<uint32_t>(lo),
          static_cast<uint32_t>(hi),
          static_cast<uint32_t>(hi - lo + 1)};
}

Arg EnumDim(const char* text, uint32_t size) {
  return {kKindArray, kTagAtom, AtomOf(text), 0, kSubEnum, 0, 0, size};
}

// Uses one item per element plus a last one for the tail, so empty elems still give one item.
// Elements {1, kNoVar} with tail 3 give remaining 2, 1, 0, tags kElemVar, kElemAnon, kElemVar and
// variables 1, 0, 3.
Addr WritePattern(const std::vector<int>& elems, int tail) {
  uint32_t items = static_cast<uint32_t>(elems.size()) + 1;
  Addr p = PoolAllocZeroed(items * PatternItem::kSize);
  for (uint32_t i = 0; i < items; ++i) {
    PatternItem it{p + i * PatternItem::kSize};
    it.set_remaining(items - 1 - i);
    bool isTail = i + 1 == items;
    int var = isTail ? tail : elems[i];
    // A variable has the same tag in either position; without one, the position decides between
    // the constant list and the anonymous element.
    uint8_t tag = var != kNoVar ? uint8_t{kElemVar}
                  : isTail      ? uint8_t{kTagList}
                                : uint8_t{kElemAnon};
    it.set_elemTag(tag);
    // kNoVar is -1 and would turn into 255 in a byte, so an item without a variable stores 0.
    it.set_elemVar(var != kNoVar ? static_cast<uint8_t>(var) : 0);
  }
  return p;
}

// The argument records form one block, allocated before the items of any pattern among them, so
// they stay adjacent and can be indexed with at(i).
Addr WriteArgs(const std::vector<Arg>& args) {
  Addr a = PoolAllocZeroed(static_cast<uint32_t>(args.size()) * ArgView::kSize);
  for (uint32_t i = 0; i < args.size(); ++i) {
    ArgView v = ArgView{a}.at(i);
    const Arg& s = args[i];
    v.set_kind(s.kind);
    v.set_tag(s.tag);
    // A pattern keeps its items outside the record and stores their address here; the value in its
    // spec is ignored.
    v.set_value(s.kind == kKindPattern ? WritePattern(s.elems, s.tail) : s.value);
    v.set_arraySub(s.arraySub);
    bool isVar = s.kind == kKindVar || s.kind == kKindSingleVar || s.kind == kKindListVar;
    // For the three variable kinds aux carries the variable's number, and an aux set in the spec
    // is dropped.
    v.set_aux(isVar ? s.var : s.aux);
    v.set_aux2(s.aux2);
    v.set_size(s.size);
  }
  return a;
}

// ---- operands and expressions ------------------------------------------------------------

Opd OVar(uint8_t n) { return {kOpdVar, 0, n}; }
Opd OInt(int32_t v) { return {kOpdInt, static_cast<uint32_t>(v)}; }

Opd OPattern(std::vector<int> elems, int tail) {
  Opd o{kOpdPattern};
  o.elems = std::move(elems);
  o.tail = tail;
  return o;
}

namespace {

void WriteOperand(OperandView o, const Opd& s) {
  o.set_tag(s.tag);
  o.set_value(s.tag == kOpdPattern ? WritePattern(s.elems, s.tail) : s.value);
  o.set_var(s.var);
}

}  // namespace

void WriteExpr(ExprOpView e, uint8_t op, const Opd& left, const Opd& right) {
  e.set_op(op);
  WriteOperand(e.left(), left);
  WriteOperand(e.right(), right);
}

ExprOpView Expr(uint8_t op, const Opd& left, const Opd& right) {
  ExprOpView e{PoolAllocZeroed(ExprOpView::kSize)};
  WriteExpr(e, op, left, right);
  return e;
}

// ---- formula nodes -------------------------------------------------------------------------

Node Call(const char* name, std::vector<Arg> args, uint8_t options) {
  Node n;
  n.name = name;
  n.args = std::move(args);
  n.options = options;
  return n;
}

// Sets resolved even when defs is empty, so WriteNode can tell a call resolved to nothing from one
// not resolved yet.
Node ResolvedCall(const char* name, std::vector<Arg> args, std::vector<Addr> defs) {
  Node n = Call(name, std::move(args));
  n.resolved = true;
  n.candidates = std::move(defs);
  return n;
}

Node Next(const char* name, std::vector<Arg> args) {
  Node n = Call(name, std::move(args));
  n.temporal = kTempNext;
  return n;
}

Node Other(const char* name, std::vector<Arg> args) {
  Node n = Call(name, std::move(args));
  n.tag = kNodeOtherCall;
  return n;
}

// Has no branch of its own in WriteNode: it is written like a call, with zero arguments.
Node Delete() {
  Node n;
  n.tag = kNodeDelete;
  n.name = "delete";
  return n;
}

Node Assign(uint8_t target, uint8_t op, Opd left, Opd right) {
  Node n;
  n.tag = kNodeAssign;
  n.target = target;
  n.op = op;
  n.left = std::move(left);
  n.right = std::move(right);
  return n;
}

// The right operand keeps its default, the integer 0, and WriteExpr still writes it.
Node Assign(uint8_t target, Opd source) { return Assign(target, kOpPlain, std::move(source)); }

// Borrows Assign to fill the operator and operands, then changes the tag; the target 0 is never
// written, because WriteNode stores a target for assignments only.
Node Cond(uint8_t op, Opd left, Opd right) {
  Node n = Assign(0, op, std::move(left), std::move(right));
  n.tag = kNodeCondition;
  return n;
}

Node Compound(uint8_t conn, std::vector<Node> kids) {
  Node n;
  n.tag = kNodeCompound;
  n.conn = conn;
  n.kids = std::move(kids);
  return n;
}

Node Seq(std::vector<Node> kids) { return Compound(kConnSeq, std::move(kids)); }
Node Plus(std::vector<Node> kids) { return Compound(kConnPlus, std::move(kids)); }
Node Times(std::vector<Node> kids) { return Compound(kConnTimes, std::move(kids)); }
Node With(std::vector<Node> kids) { return Compound(kConnWith, std::move(kids)); }

// Levels add up through nesting: in Not(Seq({Not(a), b})) the sequence and b end with notLevel 1
// and a with 2. Wrap a finished subtree, since kids added afterwards do not receive the levels.
Node Under(uint8_t addNot, uint8_t addOnce, Node s) {
  s.notLevel += addNot;
  s.onceLevel += addOnce;
  for (Node& k : s.kids) k = Under(addNot, addOnce, std::move(k));
  return s;
}

Node Not(Node s) { return Under(1, 0, std::move(s)); }
Node Once(Node s) { return Under(0, 2, std::move(s)); }

Addr CandidateList(const std::vector<Addr>& defs) {
  // The extra byte keeps the request above zero for an empty list, which then holds no candidate
  // and no kMarkLast.
  Addr list = PoolAllocZeroed(static_cast<uint32_t>(defs.size()) * Candidate::kSize + 1);
  for (size_t i = 0; i < defs.size(); ++i) {
    Candidate c{list + static_cast<uint32_t>(i) * Candidate::kSize};
    c.set_mark(i + 1 == defs.size() ? kMarkLast : kMarkMore);
    c.set_def(defs[i]);
  }
  return list;
}

// Expects n to lie in zeroed memory, since fields that do not apply to the tag are left untouched.
void WriteNode(const Node& s, FormulaNode n) {
  n.set_tag(s.tag);
  n.set_conn(s.conn);
  n.set_notLevel(s.notLevel);
  n.set_onceLevel(s.onceLevel);
  if (s.tag == kNodeCompound) {
    uint32_t count = static_cast<uint32_t>(s.kids.size());
    n.set_childCount(count);
    // All children are allocated as one block before any of them is written, so child(i) can index
    // them while their own subtrees go elsewhere in the pool.
    n.set_children(PoolAllocZeroed(count * FormulaNode::kSize));
    for (uint32_t i = 0; i < count; ++i) WriteNode(s.kids[i], n.child(i));
  } else if (s.tag == kNodeAssign) {
    n.set_targetVar(s.target);
    WriteExpr(n.assignExpr(), s.op, s.left, s.right);
  } else if (s.tag == kNodeCondition) {
    WriteExpr(n.condExpr(), s.op, s.left, s.right);
  } else {
    n.set_name(InternName(s.name));
    n.set_argc(static_cast<uint32_t>(s.args.size()));
    n.set_args(WriteArgs(s.args));
    n.set_temporal(s.temporal);
    n.set_callOptions(s.options);
    if (s.resolved) {
      Addr list = CandidateList(s.candidates);
      // Both fields get the same address, so a change to the list through one is seen through the
      // other. An unresolved call leaves both as they were.
      n.set_builtCandidates(list);
      n.set_candidates(list);
    }
  }
}

// ---- definitions and the goal ------------------------------------------------------------

namespace {

// A variable table of count entries, entry i named nameOf(i).
template <class NameOf>
Addr WriteVarTable(uint32_t count, NameOf nameOf, const std::vector<uint32_t>& flagged) {
  Addr t = PoolAllocZeroed(count * VarEntry::kSize + 1);
  for (uint32_t i = 0; i < count; ++i) VarEntry{t}.at(i).set_name(InternName(nameOf(i)));
  // The flagged numbers are entry indices, so each must be below count.
  for (uint32_t i : flagged) VarEntry{t}.at(i).set_UnifyHT(1);
  return t;
}

}  // namespace

Addr VarTable(uint32_t count, const std::vector<uint32_t>& flagged) {
  return WriteVarTable(
      count, [](uint32_t i) { return "V" + std::to_string(i); }, flagged);
}

Addr NamedVarTable(const std::vector<const char*>& names, const std::vector<uint32_t>& flagged) {
  return WriteVarTable(
      static_cast<uint32_t>(names.size()), [&](uint32_t i) { return names[i]; }, flagged);
}

// The record behind d must already be allocated at the full size of its kind. The vars count
// covers the variables of the body too, not just those in args.
void SetHead(PredDef d, uint8_t kind, const char* name, const std::vector<Arg>& args, uint32_t vars,
             const std::vector<uint32_t>& flagged) {
  d.set_kind(kind);
  d.set_name(InternName(name));
  d.set_argc(static_cast<uint32_t>(args.size()));
  d.set_args(WriteArgs(args));
  d.set_vars(VarTable(vars, flagged));
  d.set_varCount(vars);
}

FactDef AddFact(const char* name, const std::vector<Arg>& args, uint32_t vars,
                const FactExtras& extras) {
  FactDef f{PredDef{PoolAllocZeroed(FactDef::kSize)}};
  SetHead(f, kDefFact, name, args, vars, extras.flagged);
  f.set_group(extras.group);
  f.set_dynamic(extras.dynamic);
  StoreDefinition(f);
  return f;
}

RuleDef AddRule(const char* name, const std::vector<Arg>& args, const Node& body, uint32_t vars,
                const std::vector<uint32_t>& flagged) {
  // The head is stored before the body is written. A body that must refer to its own rule needs
  // AddRuleHead first, then WriteNode into body().
  RuleDef r = AddRuleHead(name, args, vars, flagged);
  WriteNode(body, r.body());
  return r;
}

RuleDef AddRuleHead(const char* name, const std::vector<Arg>& args, uint32_t vars,
                    const std::vector<uint32_t>& flagged) {
  RuleDef r{PredDef{PoolAllocZeroed(RuleDef::kSize)}};
  SetHead(r, kDefRule, name, args, vars, flagged);
  StoreDefinition(r);
  return r;
}

RelationDef AddRelation(const char* name, const std::vector<Arg>& args, const Node& body,
                        uint32_t vars, bool doubleArrow) {
  RelationDef r{PredDef{PoolAllocZeroed(RelationDef::kSize)}};
  SetHead(r, kDefRelation, name, args, vars);
  r.set_doubleArrow(doubleArrow);
  // Unlike in AddRule, the body is complete before the relation is stored.
  WriteNode(body, r.body());
  StoreDefinition(r);
  return r;
}

GoalRecord SetGoal(const Node& body, uint32_t vars, const std::vector<uint32_t>& flagged) {
  GoalRecord g{PoolAllocZeroed(GoalRecord::kSize)};
  g.set_vars(VarTable(vars, flagged));
  g.set_varCount(vars);
  WriteNode(body, g.body());
  Program().goal = g.a;
  // Looks at the goal node and its direct kids only: Seq({Next(...)}) sets the flag, a Next one
  // compound deeper does not. The flag is only ever switched on, so an earlier goal's setting
  // stays.
  if (body.tag == kNodeCompound)
    for (const Node& k : body.kids) Program().usesTemporal |= k.temporal != kTempNone;
  Program().usesTemporal |= body.temporal != kTempNone;
  return g;
}

Addr ListConst(const std::vector<std::pair<uint8_t, uint32_t>>& items) {
  Addr l = PoolAllocZeroed(static_cast<uint32_t>(items.size() + 1) * ListItem::kSize);
  for (uint32_t i = 0; i < items.size(); ++i) {
    ListItem it{l + i * ListItem::kSize};
    it.set_tag(items[i].first);
    it.set_payload(items[i].second);
    // Each length counts the items from here to the end, without the end item: three items get 3,
    // 2, 1.
    it.set_length(static_cast<uint32_t>(items.size()) - i);
  }
  ListItem{l + static_cast<uint32_t>(items.size()) * ListItem::kSize}.set_tag(kTagListEnd);
  return l;
}

// ---- reading records back ------------------------------------------------------------------

std::vector<uint32_t> Words(Addr list, uint32_t end) {
  std::vector<uint32_t> words;
  for (Addr a = list; a; a += 4) {
    // The word is stored before the test, so end itself is included; without an end the loop stops
    // after 1001 words.
    words.push_back(Rd32(a));
    if (words.back() == end || words.size() > 1000) break;
  }
  return words;
}

RuleDef RuleNamed(const char* name) {
  RuleDef found{PredDef{0}};
  // The walk does not stop at a match, so a later rule of the same name replaces an earlier one.
  ForEachRule([&](RuleDef r) {
    if (std::string(NameText(r.name())) == name) found = r;
  });
  return found;
}

}  // namespace vesk::test
