// Which cells may receive a list-pattern instance, over every flow of values the machine
// has. UnifyHT propagation follows the common flows from call to head; this closure adds
// the ones it does not see (tails meeting tails, references made by one unification and
// written through by a later one, rests of lists taken apart by member), so that no
// 9-byte instance is ever written into a 5-byte cell.
//
// The model. Every variable is a node; two nodes are joined when the machine may make one
// cell refer to the other or copy a value between them, which it does in either direction
// depending on addresses, so joined nodes form one class that must share one cell width.
// A class "holds" a pattern when one of its cells may come to hold an instance of that
// pattern, or of a suffix of it (unification binds the tail of a shorter list to the rest
// of the longer one, and member binds its Rest the same way). Instances held by one class
// may meet in a later unification. While none of them can start past its pattern's first
// item they meet aligned: head elements pair up, the shorter tail takes the rest of the
// longer. Once one may be a suffix they meet in any alignment: all their element
// variables form one class, all their tail variables another, and that tail class holds
// every pattern the first one does. A class that holds any pattern needs wide cells.
//
// Rules are met as one set of variables by all their calls, as the propagation's rules do.
// A fact's cells are cleared for every attempt, so each call meets its own copy of them
// (a Com fact's cells live for the whole run and are shared).
//
// Every step only joins classes or adds patterns to them, so the closure is reached by a
// worklist whatever the order, and it only ever adds flags.
#include "backend/instance_flow.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "backend/var_scope.h"
#include "frontend/builtins.h"
#include "model/program.h"
#include "model/records.h"

namespace vesk {

namespace {

constexpr uint32_t kNone = UINT32_MAX;
// Up to this many patterns in one class are met pair by pair; beyond, in any alignment.
constexpr size_t kAlignedLimit = 64;

class InstanceFlow {
 public:
  // The node of variable n of scope s.
  uint32_t VarNode(VarScope s, uint32_t n) {
    s.Entry(n);  // a number outside the table ends in the failure box
    uint64_t key = (uint64_t{s.vars} << 8) | n;
    auto [it, fresh] = varNodes_.try_emplace(key, 0);
    if (fresh) {
      it->second = NewNode();
      vars_.push_back({it->second, s.vars, n});
    }
    return it->second;
  }

  // A fresh node for variable n of table, as one use of a fact sees it: a fact's cells are
  // cleared for every attempt, so values meet through them only within one call.
  uint32_t CopyNode(Addr table, uint32_t n) {
    uint32_t id = NewNode();
    vars_.push_back({id, table, n});
    return id;
  }

  // A node that stands for a value with no variable of its own.
  uint32_t NewNode() {
    uint32_t id = static_cast<uint32_t>(parent_.size());
    parent_.push_back(id);
    classes_.emplace_back();
    queued_.push_back(0);
    return id;
  }

  // The number of the pattern at address p, whose variables are those of scope s.
  uint32_t PatternOf(Addr p, VarScope s) {
    uint64_t key = (uint64_t{p} << 32) | s.vars;
    auto [it, fresh] = patternIds_.try_emplace(key, 0);
    if (fresh) it->second = NewPattern(p, [&](uint32_t n) { return VarNode(s, n); });
    return it->second;
  }

  // A fresh number for the pattern at p, its variables given by node(n).
  template <class NodeOf>
  uint32_t NewPattern(Addr p, NodeOf node) {
    PatternShape shape;
    PatternItem item{p};
    for (uint32_t left = item.remaining(); left > 0; --left, item = item.next())
      shape.elements.push_back(item.elemTag() == kElemVar ? node(item.elemVar()) : kNone);
    if (item.elemTag() == kElemVar) shape.tail = node(item.elemVar());
    patterns_.push_back(std::move(shape));
    return static_cast<uint32_t>(patterns_.size() - 1);
  }

  // Joins the classes of a and b.
  void Join(uint32_t a, uint32_t b) {
    a = Find(a);
    b = Find(b);
    if (a == b) return;
    if (classes_[a].holds.size() < classes_[b].holds.size()) std::swap(a, b);
    parent_[b] = a;
    MergeInto(classes_[a].holds, classes_[b].holds);
    MergeInto(classes_[a].meets, classes_[b].meets);
    classes_[a].suffixes |= classes_[b].suffixes;
    classes_[b] = Class{};
    classes_[a].processed = 0;
    Revisit(a);
  }

  // The class of node may hold an instance of pattern (or of a suffix of it).
  void Hold(uint32_t node, uint32_t pattern) { Add(&Class::holds, Find(node), pattern); }

  // As Hold, for an instance that may start past the pattern's first item.
  void HoldSuffix(uint32_t node, uint32_t pattern) {
    MarkSuffixes(Find(node));
    Hold(node, pattern);
  }

  // The value of the class of node, whenever it is an instance, meets pattern (whose
  // variables are then bound to parts of it, and the other way round).
  void Meet(uint32_t node, uint32_t pattern) { Add(&Class::meets, Find(node), pattern); }

  // Two patterns unified as whole arguments: their head elements pair up in order, and the
  // tail of the shorter takes the rest of the longer (equal ones join their tails).
  void MeetAligned(uint32_t p, uint32_t q) {
    const PatternShape& x = patterns_[p];
    const PatternShape& y = patterns_[q];
    size_t common = std::min(x.elements.size(), y.elements.size());
    for (size_t k = 0; k < common; ++k)
      if (x.elements[k] != kNone && y.elements[k] != kNone) Join(x.elements[k], y.elements[k]);
    if (x.elements.size() == y.elements.size()) {
      if (x.tail != kNone && y.tail != kNone) Join(x.tail, y.tail);
    } else if (x.elements.size() < y.elements.size()) {
      if (x.tail != kNone) HoldSuffix(x.tail, q);
    } else if (y.tail != kNone) {
      HoldSuffix(y.tail, p);
    }
  }

  // The class of to receives every instance the class of from may hold, and, with
  // throughTails, every instance reached from those through their tails.
  void Feed(uint32_t from, uint32_t to, bool throughTails) {
    feeds_.push_back({from, to, throughTails});
  }

  // Runs until every class has met the consequences of what it holds.
  void Solve() {
    do {
      while (!work_.empty()) {
        uint32_t r = work_.back();
        work_.pop_back();
        queued_[r] = 0;
        if (Find(r) == r) Settle(r);
      }
      for (const FeedEdge& f : feeds_) RunFeed(f);
    } while (!work_.empty());
  }

  // Sets the flag of every variable whose class may hold an instance.
  void RaiseFlags() {
    for (const VarRef& v : vars_)
      if (!classes_[Find(v.node)].holds.empty()) VarEntry{v.table}.at(v.number).set_UnifyHT(1);
    for (const VarRef& v : followers_)
      if (v.node == kNone || !classes_[Find(v.node)].holds.empty())
        VarEntry{v.table}.at(v.number).set_UnifyHT(1);
  }

  // Variable n of table is to be flagged when the class of node holds a pattern (or at
  // once, for node kNone), without taking part in the class: a cell that only ever takes
  // a copy of one value passes nothing on.
  void FlagWith(Addr table, uint32_t n, uint32_t node) { followers_.push_back({node, table, n}); }

 private:
  struct PatternShape {
    std::vector<uint32_t> elements;  // per head element: its variable's node, or kNone
    uint32_t tail = kNone;           // the node of its tail variable
  };
  struct Class {
    std::vector<uint32_t> holds;  // sorted pattern numbers
    std::vector<uint32_t> meets;  // sorted pattern numbers
    size_t processed = 0;         // holds and meets handled by the last Settle
    bool suffixes = false;        // an instance held may start past its pattern's first item
  };
  struct VarRef {
    uint32_t node;
    Addr table;
    uint32_t number;
  };
  struct FeedEdge {
    uint32_t from, to;
    bool throughTails;
  };

  uint32_t Find(uint32_t x) {
    while (parent_[x] != x) x = parent_[x] = parent_[parent_[x]];
    return x;
  }

  void Add(std::vector<uint32_t> Class::*set, uint32_t r, uint32_t pattern) {
    std::vector<uint32_t> one{pattern};
    if (MergeInto(classes_[r].*set, one)) Revisit(r);
  }

  void MarkSuffixes(uint32_t r) {
    if (classes_[r].suffixes) return;
    classes_[r].suffixes = true;
    classes_[r].processed = 0;
    Revisit(r);
  }

  // Instances held by one class can meet each other and the patterns the class meets.
  // While every instance starts at its pattern's first item they meet aligned; once one
  // may start further on, they meet in any alignment: all their elements join, all their
  // tails join, and that tail class may hold any of them.
  void Settle(uint32_t r) {
    const Class& c = classes_[r];
    if (c.holds.empty() || c.processed == c.holds.size() + c.meets.size()) return;
    std::vector<uint32_t> held = c.holds, all;
    std::set_union(c.holds.begin(), c.holds.end(), c.meets.begin(), c.meets.end(),
                   std::back_inserter(all));
    classes_[r].processed = all.size();
    if (!c.suffixes && all.size() <= kAlignedLimit) {
      for (uint32_t p : held)
        for (uint32_t q : all)
          if (p != q && (q > p || !std::binary_search(held.begin(), held.end(), q)))
            MeetAligned(p, q);
      return;
    }
    uint32_t element = kNone, tail = kNone;
    for (uint32_t p : all) {
      for (uint32_t e : patterns_[p].elements)
        if (e != kNone) JoinOrStart(element, e);
      if (patterns_[p].tail != kNone) JoinOrStart(tail, patterns_[p].tail);
    }
    if (tail == kNone) return;
    uint32_t t = Find(tail);
    MarkSuffixes(t);
    if (MergeInto(classes_[t].holds, all)) Revisit(t);
  }

  void RunFeed(const FeedEdge& f) {
    std::vector<uint32_t> reached;
    std::vector<uint32_t> roots{Find(f.from)};
    for (size_t i = 0; i < roots.size(); ++i) {
      const std::vector<uint32_t>& held = classes_[roots[i]].holds;
      reached.insert(reached.end(), held.begin(), held.end());
      if (!f.throughTails) break;
      for (uint32_t p : held)
        if (uint32_t t = patterns_[p].tail; t != kNone)
          if (std::find(roots.begin(), roots.end(), Find(t)) == roots.end())
            roots.push_back(Find(t));
    }
    std::sort(reached.begin(), reached.end());
    reached.erase(std::unique(reached.begin(), reached.end()), reached.end());
    uint32_t to = Find(f.to);
    if (!reached.empty()) MarkSuffixes(to);
    if (MergeInto(classes_[to].holds, reached)) Revisit(to);
  }

  // Joins node to the class first stands for, or makes node that class when first is unset.
  void JoinOrStart(uint32_t& first, uint32_t node) {
    if (first == kNone)
      first = node;
    else
      Join(first, node);
  }

  // Adds the sorted set from to the sorted set to; true when to grew.
  static bool MergeInto(std::vector<uint32_t>& to, const std::vector<uint32_t>& from) {
    if (from.empty()) return false;
    size_t before = to.size();
    std::vector<uint32_t> merged;
    merged.reserve(before + from.size());
    std::set_union(to.begin(), to.end(), from.begin(), from.end(), std::back_inserter(merged));
    if (merged.size() == before) return false;
    to.swap(merged);
    return true;
  }

  void Revisit(uint32_t r) {
    if (queued_[r]) return;
    queued_[r] = 1;
    work_.push_back(r);
  }

  std::vector<uint32_t> parent_;
  std::vector<Class> classes_;  // meaningful at the roots
  std::vector<uint8_t> queued_;
  std::vector<uint32_t> work_;
  std::vector<PatternShape> patterns_;
  std::vector<VarRef> vars_;
  std::vector<VarRef> followers_;
  std::vector<FeedEdge> feeds_;
  std::unordered_map<uint64_t, uint32_t> varNodes_;
  std::unordered_map<uint64_t, uint32_t> patternIds_;
};

// ---- where values meet ---------------------------------------------------------------------

// The head arguments at one position of the rules of one candidate list, as one meeting
// point: the head variables there form one class with every call variable passed there
// (a rule's frame is fresh for every call, but its body joins what its calls pass, so its
// variables are one node for all of them, as the propagation's rule for two variables
// has it), that class may hold the head patterns there once a variable arrives, and every
// pattern a call passes there meets each of them.
struct HeadPosition {
  uint32_t variables = kNone;  // the class of the head variables
  std::vector<uint32_t> patterns;
  bool variableArrived = false;
};

class Collector {
 public:
  explicit Collector(InstanceFlow& flow) : flow_(flow) {}

  // Every meeting point of a body whose variables are those of scope s.
  void Body(FormulaNode n, VarScope s) {
    if (n.isCompound()) {
      for (uint32_t i = 0; i < n.childCount(); ++i) Body(n.child(i), s);
      return;
    }
    if (n.tag() == kNodeCall) return Call(n, s);
    if (n.tag() == kNodeAssign) return Assignment(n, s);
    if (n.tag() == kBiMember) return Member(n, s);
  }

 private:
  // The definitions a call may meet: its candidates; a call of the next state is resolved
  // at run time from the successors of the definitions of its predicate, so all of them.
  struct Carriers {
    std::vector<Addr> rules;  // rules whose heads hold a variable or a pattern
    std::vector<Addr> facts;  // facts whose heads hold a variable or a pattern
  };

  static bool HeadCarries(PredDef d) {
    for (uint32_t i = 0; i < d.argc(); ++i)
      if (IsVariableKind(d.arg(i).kind()) || d.arg(i).kind() == kKindPattern) return true;
    return false;
  }

  const Carriers& CarriersOf(FormulaNode call, uint64_t list) {
    auto [it, fresh] = carriers_.try_emplace(list);
    Carriers& carriers = it->second;
    if (!fresh) return carriers;
    auto note = [&](PredDef d) {
      if (d.isRelation() || !HeadCarries(d)) return;
      (d.isRule() ? carriers.rules : carriers.facts).push_back(d.a);
    };
    if (list >> 32)
      ForEachInGroup(static_cast<Addr>(list), note);
    else
      for (Candidate c{call.builtCandidates()}; c.a && c.mark() != kMarkEnd; c = c.next())
        note(PredDef{c.def()});
    return carriers;
  }

  void Call(FormulaNode call, VarScope s) {
    uint8_t temporal = call.temporal();
    uint64_t list = temporal == kTempNext || temporal == kTempANext
                        ? (uint64_t{1} << 32) | FindGroup(call.name(), call.argc())
                        : call.builtCandidates();
    const Carriers& carriers = CarriersOf(call, list);
    if (!carriers.rules.empty())
      for (uint32_t i = 0; i < call.argc(); ++i)
        MeetRules(call.arg(i), s, Position(carriers, list, i));
    for (Addr fact : carriers.facts) MeetFact(call, s, PredDef{fact});
  }

  void MeetRules(ArgView c, VarScope s, HeadPosition& h) {
    uint32_t k = c.kind();
    if (IsVariableKind(k)) {
      flow_.Join(flow_.VarNode(s, c.varNumber()), h.variables);
      if (!h.variableArrived)
        for (uint32_t q : h.patterns) flow_.Hold(h.variables, q);
      h.variableArrived = true;
    } else if (k == kKindPattern && c.value()) {
      uint32_t p = flow_.PatternOf(c.value(), s);
      flow_.Hold(h.variables, p);
      for (uint32_t q : h.patterns) flow_.MeetAligned(p, q);
    }
  }

  HeadPosition& Position(const Carriers& carriers, uint64_t list, uint32_t i) {
    auto [it, fresh] = positions_.try_emplace({list, i});
    HeadPosition& h = it->second;
    if (!fresh) return h;
    h.variables = flow_.NewNode();
    for (Addr rule : carriers.rules) {
      PredDef d{rule};
      if (i >= d.argc()) continue;
      ArgView a = d.arg(i);
      if (IsVariableKind(a.kind()))
        flow_.Join(h.variables, flow_.VarNode(ScopeOf(d), a.varNumber()));
      else if (a.kind() == kKindPattern && a.value())
        h.patterns.push_back(flow_.PatternOf(a.value(), ScopeOf(d)));
    }
    return h;
  }

  // A fact's cells are cleared for every attempt, so its variables carry values between
  // the arguments of one call only: each call meets a copy of them. A Com fact's cells
  // keep their values for the whole run, so all its calls meet the same variables.
  void MeetFact(FormulaNode call, VarScope s, PredDef fact) {
    VarScope fs = ScopeOf(fact);
    bool shared = FactDef{fact}.com() != 0;
    if (!shared && !HeadLinksArguments(fact)) return MeetPlainFact(call, s, fact);
    std::vector<uint32_t> copies(fs.count, kNone);
    auto node = [&](uint32_t n) {
      if (shared) return flow_.VarNode(fs, n);
      fs.Entry(n);
      if (copies[n] == kNone) copies[n] = flow_.CopyNode(fs.vars, n);
      return copies[n];
    };
    ForEachMeeting(call, fact, [&](ArgView c, Shape cs, ArgView a, Shape hs) {
      if (cs == Shape::kVariable && hs == Shape::kVariable)
        flow_.Join(flow_.VarNode(s, c.varNumber()), node(a.varNumber()));
      else if (cs == Shape::kVariable)
        flow_.Hold(flow_.VarNode(s, c.varNumber()), flow_.NewPattern(a.value(), node));
      else if (hs == Shape::kVariable)
        flow_.Hold(node(a.varNumber()), flow_.PatternOf(c.value(), s));
      else
        flow_.MeetAligned(flow_.PatternOf(c.value(), s), flow_.NewPattern(a.value(), node));
    });
  }

  // What an argument brings to a meeting: a variable, a list pattern, or nothing that
  // carries a list instance (a constant, a list constant, _).
  enum class Shape : uint8_t { kNone, kVariable, kPattern };
  static Shape ShapeOf(ArgView a) {
    if (IsVariableKind(a.kind())) return Shape::kVariable;
    if (a.kind() == kKindPattern && a.value()) return Shape::kPattern;
    return Shape::kNone;
  }

  // Calls fn(c, shape of c, a, shape of a) for each position where the call's argument c
  // and the head's argument a both are variables or patterns.
  template <class Fn>
  static void ForEachMeeting(FormulaNode call, PredDef head, Fn fn) {
    uint32_t argc = std::min(call.argc(), head.argc());
    for (uint32_t i = 0; i < argc; ++i) {
      ArgView c = call.arg(i), a = head.arg(i);
      Shape cs = ShapeOf(c), hs = ShapeOf(a);
      if (cs != Shape::kNone && hs != Shape::kNone) fn(c, cs, a, hs);
    }
  }

  // Whether two arguments of the head share a variable, or a head pattern holds one: only
  // then can a value pass through the fact's cells from one argument of a call to another.
  static bool HeadLinksArguments(PredDef fact) {
    uint64_t seen = 0;
    for (uint32_t i = 0; i < fact.argc(); ++i) {
      ArgView a = fact.arg(i);
      if (a.kind() == kKindPattern && a.value() && PatternHasVariable(a.value())) return true;
      if (!IsVariableKind(a.kind())) continue;
      uint64_t bit = uint64_t{1} << (a.varNumber() & 63);
      if (seen & bit) return true;
      seen |= bit;
    }
    return false;
  }

  static bool PatternHasVariable(Addr p) {
    PatternItem item{p};
    for (uint32_t left = item.remaining();; --left, item = item.next()) {
      if (item.elemTag() == kElemVar) return true;
      if (left == 0) return false;
    }
  }

  // A fact whose arguments share nothing: each head variable takes a copy of what the
  // call passes (or refers to it), and needs a wide cell when that may be a list value.
  void MeetPlainFact(FormulaNode call, VarScope s, PredDef fact) {
    VarScope fs = ScopeOf(fact);
    ForEachMeeting(call, fact, [&](ArgView c, Shape cs, ArgView a, Shape hs) {
      if (hs == Shape::kVariable) fs.Entry(a.varNumber());
      if (cs == Shape::kVariable && hs == Shape::kVariable)
        flow_.FlagWith(fs.vars, a.varNumber(), flow_.VarNode(s, c.varNumber()));
      else if (hs == Shape::kVariable)
        flow_.FlagWith(fs.vars, a.varNumber(), kNone);
      else if (cs == Shape::kVariable)
        flow_.Hold(flow_.VarNode(s, c.varNumber()), flow_.PatternOf(a.value(), fs));
      else
        flow_.MeetAligned(flow_.PatternOf(c.value(), s), flow_.PatternOf(a.value(), fs));
    });
  }

  // The target takes the source's value or refers to it, or the source takes the target's;
  // a pattern on the right gives the target an instance of it.
  void Assignment(FormulaNode node, VarScope s) {
    ExprOpView e = node.assignExpr();
    uint32_t target = flow_.VarNode(s, node.targetVar());
    if (e.op() == kOpdVar) flow_.Join(target, flow_.VarNode(s, e.left().var()));
    if (e.op() == kOpdPattern && e.left().value())
      flow_.Hold(target, flow_.PatternOf(e.left().value(), s));
  }

  // The Rest takes the rest of the list from the element found, which may lie past any
  // number of tails of the list.
  void Member(FormulaNode node, VarScope s) {
    if (node.argc() < 3) return;
    ArgView list = node.arg(1), restArg = node.arg(2);
    uint32_t rest = flow_.NewNode();
    if (IsVariableKind(list.kind())) {
      flow_.Feed(flow_.VarNode(s, list.varNumber()), rest, true);
    } else if (list.kind() == kKindPattern && list.value()) {
      uint32_t written = flow_.NewNode();
      flow_.Hold(written, flow_.PatternOf(list.value(), s));
      flow_.Feed(written, rest, true);
    }
    if (IsVariableKind(restArg.kind()))
      flow_.Join(rest, flow_.VarNode(s, restArg.varNumber()));
    else if (restArg.kind() == kKindPattern && restArg.value())
      flow_.Meet(rest, flow_.PatternOf(restArg.value(), s));
  }

  struct PairHash {
    size_t operator()(const std::pair<uint64_t, uint32_t>& p) const {
      return std::hash<uint64_t>()(p.first * 0x9E3779B97F4A7C15ull + p.second);
    }
  };

  InstanceFlow& flow_;
  std::unordered_map<uint64_t, Carriers> carriers_;
  std::unordered_map<std::pair<uint64_t, uint32_t>, HeadPosition, PairHash> positions_;
};

}  // namespace

void WidenInstanceHolders() {
  InstanceFlow flow;
  Collector collect(flow);
  if (Addr g = Program().goal) collect.Body(GoalRecord{g}.body(), ScopeOf(GoalRecord{g}));
  ForEachRule([&](RuleDef r) { collect.Body(r.body(), ScopeOf(r)); });
  flow.Solve();
  flow.RaiseFlags();
}

}  // namespace vesk
