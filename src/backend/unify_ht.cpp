// UnifyHT propagation: the fixed point that flags every variable that may meet a list
// split into head and tail, over the goal and the rules.
#include "backend/unify_ht.h"

#include <algorithm>
#include <deque>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "backend/var_scope.h"
#include "frontend/builtins.h"
#include "model/program.h"
#include "model/records.h"

namespace vesk {

namespace {

// While UnifyHT propagation runs: the variable tables in which a flag was set.
std::vector<Addr>* gRaisedTables = nullptr;

// Sets the UnifyHT flag of variable v of table; true when it was clear.
bool RaiseFlag(VarEntry v, Addr table) {
  if (v.UnifyHT()) return false;
  v.set_UnifyHT(1);
  if (gRaisedTables) gRaisedTables->push_back(table);
  return true;
}

// ---- list patterns and expressions -------------------------------------------------------

// Number of head elements of a pattern (items before the tail item).
uint32_t HeadCount(Addr pattern) { return PatternItem{pattern}.remaining(); }

bool TailIsVariable(Addr pattern) { return PatternItem{pattern}.tail().elemTag() == kElemVar; }

// Whether an expression may yield a list: a variable flagged UnifyHT or a list pattern.
bool ContainsList(ExprOpView e, VarScope s) {
  bool found = false;
  auto check = [&](OperandView o) {
    if (o.tag() == kOpdPattern) found = true;
    if (o.tag() == kOpdVar && s.Entry(o.var()).UnifyHT()) found = true;
  };
  ForEachLeafOperand(e, check);
  return found;
}

// ---- UnifyHT propagation -----------------------------------------------------------------

// A call argument meets the head arguments of its candidates at one position. The flags
// only ever get set and every rule is monotone, so the fixed point does not depend on the
// order of the steps: each candidate list keeps a summary per position, and a call
// consults the summary instead of every candidate. A summary is refreshed at its first use
// after a flag of one of its candidates' tables was set; the bodies whose steps read such
// a flag are visited again (PropagateUnifyHT), until no body has anything left to do.
struct PositionSummary {
  bool anyPattern = false;                 // some head holds a list pattern here
  bool anyVar = false;                     // some head holds a plain or list variable here
  bool anyFlaggedVar = false;              // some head variable here has its flag
  bool allVarsFlagged = true;              // every head variable here has its flag
  uint32_t longestPattern = 0;             // most head elements of a pattern here
  uint32_t shortestOpenTail = UINT32_MAX;  // fewest head elements of a pattern here whose
                                           // tail variable has no flag yet
};

struct ListSummary {
  std::vector<Addr> carriers;  // the candidates whose heads hold a variable or a pattern
  std::vector<PositionSummary> positions;
  bool stale = true;
};

bool HeadCanCarryLists(PredDef d) {
  for (uint32_t i = 0; i < d.argc(); ++i) {
    uint32_t k = d.arg(i).kind();
    if (IsPlainOrListVarKind(k) || k == kKindPattern) return true;
  }
  return false;
}

// The head variable at position i of d, if the argument there is one.
bool HeadVarAt(PredDef d, uint32_t i, VarEntry& v) {
  if (i >= d.argc() || !IsPlainOrListVarKind(d.arg(i).kind())) return false;
  v = ScopeOf(d).Entry(d.arg(i).varNumber());
  return true;
}

// The pattern at position i of d, if the argument there is one.
bool HeadPatternAt(PredDef d, uint32_t i, Addr& pattern) {
  if (i >= d.argc() || d.arg(i).kind() != kKindPattern || !d.arg(i).value()) return false;
  pattern = d.arg(i).value();
  return true;
}

class SummaryCache {
 public:
  ListSummary& Of(Addr list) {
    auto [it, fresh] = lists_.try_emplace(list);
    ListSummary& l = it->second;
    if (fresh) {
      uint32_t width = 0;
      for (Candidate c{list}; c.a && c.mark() != kMarkEnd; c = c.next()) {
        PredDef d{c.def()};
        if (!HeadCanCarryLists(d)) continue;
        l.carriers.push_back(c.def());
        if (d.argc() > width) width = d.argc();
        std::vector<Addr>& lists = listsOfTable_[d.vars()];
        if (lists.empty() || lists.back() != list) lists.push_back(list);
      }
      l.positions.resize(width);
    }
    if (l.stale) Refresh(l);
    return l;
  }

  // Marks the summaries of the lists whose carriers use table as stale and hands each
  // such list to fn.
  template <class Fn>
  void TableRaised(Addr table, Fn fn) {
    auto found = listsOfTable_.find(table);
    if (found == listsOfTable_.end()) return;
    for (Addr list : found->second) {
      lists_[list].stale = true;
      fn(list);
    }
  }

 private:
  void Refresh(ListSummary& l) {
    l.stale = false;
    for (uint32_t i = 0; i < l.positions.size(); ++i) {
      PositionSummary p;
      for (Addr def : l.carriers) {
        PredDef d{def};
        VarEntry v{0};
        Addr pattern = 0;
        if (HeadVarAt(d, i, v)) {
          p.anyVar = true;
          if (v.UnifyHT())
            p.anyFlaggedVar = true;
          else
            p.allVarsFlagged = false;
        } else if (HeadPatternAt(d, i, pattern)) {
          p.anyPattern = true;
          uint32_t h = HeadCount(pattern);
          if (h > p.longestPattern) p.longestPattern = h;
          if (TailIsVariable(pattern) &&
              !ScopeOf(d).Entry(PatternItem{pattern}.tail().elemVar()).UnifyHT() &&
              h < p.shortestOpenTail)
            p.shortestOpenTail = h;
        }
      }
      l.positions[i] = p;
    }
  }

  std::unordered_map<Addr, ListSummary> lists_;
  std::unordered_map<Addr, std::vector<Addr>> listsOfTable_;  // carriers' tables
};

// Gives every head variable at position i of the list's candidates its flag.
bool FlagAllHeadVars(ListSummary& l, uint32_t i) {
  PositionSummary& p = l.positions[i];
  if (p.allVarsFlagged) return false;
  bool changed = false;
  for (Addr def : l.carriers) {
    VarEntry v{0};
    if (HeadVarAt(PredDef{def}, i, v)) changed |= RaiseFlag(v, PredDef{def}.vars());
  }
  p.allVarsFlagged = true;
  if (changed) p.anyFlaggedVar = true;
  return changed;
}

// Gives its flag to the tail variable of every head pattern at position i that has fewer
// head elements than the call's pattern: that tail takes the rest of the call's list.
bool FlagShorterHeadTails(ListSummary& l, uint32_t i, uint32_t callHeads) {
  PositionSummary& p = l.positions[i];
  if (p.shortestOpenTail >= callHeads) return false;
  bool changed = false;
  uint32_t shortest = UINT32_MAX;
  for (Addr def : l.carriers) {
    PredDef d{def};
    Addr pattern = 0;
    if (!HeadPatternAt(d, i, pattern) || !TailIsVariable(pattern)) continue;
    uint32_t h = HeadCount(pattern);
    VarEntry tail = ScopeOf(d).Entry(PatternItem{pattern}.tail().elemVar());
    if (h < callHeads)
      changed |= RaiseFlag(tail, d.vars());
    else if (!tail.UnifyHT() && h < shortest)
      shortest = h;
  }
  p.shortestOpenTail = shortest;
  return changed;
}

// One call argument c (in scope s) against the heads of the list at position i.
bool PropagatePosition(ArgView c, VarScope s, ListSummary& l, uint32_t i) {
  if (i >= l.positions.size()) return false;
  const PositionSummary& p = l.positions[i];
  uint32_t ck = c.kind();
  if (IsPlainOrListVarKind(ck)) {
    VarEntry v = s.Entry(c.varNumber());
    bool changed = false;
    if (!v.UnifyHT() && (p.anyPattern || p.anyFlaggedVar)) changed = RaiseFlag(v, s.vars);
    if (v.UnifyHT()) {
      changed |= FlagAllHeadVars(l, i);
      // The variable may bring a pattern longer than any head's: every open head tail
      // may then take the rest of it.
      changed |= FlagShorterHeadTails(l, i, UINT32_MAX);
    }
    return changed;
  }
  if (ck != kKindPattern || !c.value()) return false;
  // A pattern passes its list on to every head variable.
  bool changed = FlagAllHeadVars(l, i);
  uint32_t hc = HeadCount(c.value());
  // Its tail takes the rest of a longer head pattern, or, through a head variable that
  // passes the instance on, the rest of any pattern met later.
  if ((hc < p.longestPattern || p.anyVar) && TailIsVariable(c.value()))
    changed |= RaiseFlag(s.Entry(PatternItem{c.value()}.tail().elemVar()), s.vars);
  changed |= FlagShorterHeadTails(l, i, hc);
  return changed;
}

bool PropagateCall(FormulaNode call, VarScope s, SummaryCache& cache) {
  ListSummary& l = cache.Of(call.builtCandidates());
  if (l.carriers.empty()) return false;
  bool changed = false;
  for (uint32_t i = 0; i < call.argc(); ++i) changed |= PropagatePosition(call.arg(i), s, l, i);
  return changed;
}

bool PropagateAssignment(FormulaNode node, VarScope s) {
  VarEntry target = s.Entry(node.targetVar());
  ExprOpView e = node.assignExpr();
  if (target.UnifyHT()) {
    OperandView l = e.left();
    if (l.tag() == kOpdVar) return RaiseFlag(s.Entry(l.var()), s.vars);
    // The target passes the pattern's instance on; its tail may take the rest of a
    // longer pattern met later.
    if (l.tag() == kOpdPattern && TailIsVariable(l.value()))
      return RaiseFlag(s.Entry(PatternItem{l.value()}.tail().elemVar()), s.vars);
    return false;
  }
  return ContainsList(e, s) && RaiseFlag(target, s.vars);
}

// member's third argument takes the rest of its list: when the list may be a pattern
// instance, so may the rest, which a Rest variable or the tail of a Rest pattern receives.
bool PropagateMember(FormulaNode node, VarScope s) {
  if (node.argc() < 3) return false;
  ArgView list = node.arg(1), rest = node.arg(2);
  if (!IsPlainOrListVarKind(list.kind()) || !s.Entry(list.varNumber()).UnifyHT()) return false;
  if (IsPlainOrListVarKind(rest.kind())) return RaiseFlag(s.Entry(rest.varNumber()), s.vars);
  if (rest.kind() == kKindPattern && rest.value() && TailIsVariable(rest.value()))
    return RaiseFlag(s.Entry(PatternItem{rest.value()}.tail().elemVar()), s.vars);
  return false;
}

bool PropagateBody(FormulaNode n, VarScope s, SummaryCache& cache) {
  if (n.isCompound()) {
    bool changed = false;
    for (uint32_t i = 0; i < n.childCount(); ++i) changed |= PropagateBody(n.child(i), s, cache);
    return changed;
  }
  if (n.tag() == kNodeCall) return PropagateCall(n, s, cache);
  if (n.tag() == kNodeAssign) return PropagateAssignment(n, s);
  if (n.tag() == kBiMember) return PropagateMember(n, s);
  return false;
}

}  // namespace

void PropagateUnifyHT() {
  // The goal, then the rules; each body is visited once, and again whenever a flag was
  // set that one of its steps reads: a flag of its own table, or of a table of the
  // candidates of one of its calls.
  struct Body {
    FormulaNode top;
    VarScope scope;
  };
  std::vector<Body> bodies;
  if (Addr g = Program().goal) bodies.push_back({GoalRecord{g}.body(), ScopeOf(GoalRecord{g})});
  ForEachRule([&](RuleDef r) { bodies.push_back({r.body(), ScopeOf(r)}); });
  std::unordered_map<Addr, std::vector<uint32_t>> bodiesOfTable, bodiesOfList;
  for (uint32_t b = 0; b < bodies.size(); ++b) {
    bodiesOfTable[bodies[b].scope.vars].push_back(b);
    auto note = [&](Addr list) {
      std::vector<uint32_t>& users = bodiesOfList[list];
      if (users.empty() || users.back() != b) users.push_back(b);
    };
    ForEachCall(bodies[b].top, [&](FormulaNode call) { note(call.builtCandidates()); });
  }

  SummaryCache cache;
  std::deque<uint32_t> queue;
  std::vector<char> queued(bodies.size(), 1);
  for (uint32_t b = 0; b < bodies.size(); ++b) queue.push_back(b);
  auto revisit = [&](uint32_t b) {
    if (queued[b]) return;
    queued[b] = 1;
    queue.push_back(b);
  };
  std::vector<Addr> raised;
  std::unordered_set<Addr> staleLists;
  gRaisedTables = &raised;
  while (!queue.empty()) {
    uint32_t b = queue.front();
    queue.pop_front();
    queued[b] = 0;
    raised.clear();
    PropagateBody(bodies[b].top, bodies[b].scope, cache);
    if (raised.empty()) continue;
    std::sort(raised.begin(), raised.end());
    raised.erase(std::unique(raised.begin(), raised.end()), raised.end());
    staleLists.clear();
    for (Addr table : raised) {
      if (auto users = bodiesOfTable.find(table); users != bodiesOfTable.end())
        for (uint32_t user : users->second) revisit(user);
      cache.TableRaised(table, [&](Addr list) { staleLists.insert(list); });
    }
    for (Addr list : staleLists)
      if (auto users = bodiesOfList.find(list); users != bodiesOfList.end())
        for (uint32_t user : users->second) revisit(user);
  }
  gRaisedTables = nullptr;
}

}  // namespace vesk
