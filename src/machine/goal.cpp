// The goal executor: the goal's nodes run one activation each, keeping their working state
// in their own run-time fields (Cursor, Stamp, ResMark, SavedMs, SavedDs, SavedSs).
#include "machine/steps.h"
#include "machine/unify.h"
#include "model/machine_records.h"
#include "model/program.h"

namespace vesk {

namespace {

VarContext GoalContext(const MachineState& m) { return {0, m.goalArea}; }

// Pushes a goal-side entry for node, saving the data-stack top and trail mark in the node.
void PushGoalEntry(MachineState& m, uint8_t tag, FormulaNode node, Addr savedSs) {
  Addr e = PushEntry(m, kSizeGoalRetry);
  if (!e) return;
  GoalEntry{e}.set_tag(tag);
  GoalEntry{e}.set_node(node.a);
  node.set_SavedDs(m.DsTop);
  node.set_SavedSs(savedSs);
}

// The node that starts an alternative or a conjunct: a leaf itself, a compound its Before.
Step ExecuteFrom(MachineState& m, FormulaNode node) {
  m.CurGoal = node.isCompound() ? node.Before() : node.a;
  return Step::GoExecute;
}

// Fails a leaf through its Fail link, or backtracks.
Step FailLinkOrBacktrack(MachineState& m, FormulaNode node) {
  if (node.Fail()) return ExecuteFrom(m, FormulaNode{node.Fail()});
  return Step::Backtrack;
}

// Compound entry: pushes the scope's entries and descends to the first leaf.
void EnterCompounds(MachineState& m) {
  FormulaNode x{m.CurGoal};
  while (x.isCompound()) {
    if (x.NotL()) {
      x.set_SavedMs(m.MsTop);
      PushGoalEntry(m, kEntryGoalNot, x, m.SsTop);
    } else {
      if (x.OnceL()) x.set_SavedMs(m.MsTop);
      if (x.PlusLNotLast()) PushGoalEntry(m, kEntryGoalAlt, x, m.SsTop);
    }
    if (x.withArg()) x.set_ResMark(m.SsTop);
    x = FormulaNode{x.Down()};
  }
  m.CurGoal = x.a;
}

// Calls fn(lin byte address) for each consumption of a Lin definition (trail kind 1) on the
// trail between its top, as it is now, and mark, newest first; entries pushed by fn go
// above the walk.
template <class Fn>
void ForEachConsumptionSince(const MachineState& m, Addr mark, Fn fn) {
  for (Addr p = m.SsTop; p > mark;) {
    TrailEntry e{p - TrailEntry::kSize};
    p = e.a - (e.kind() == kTrailListHeadRestore ? TrailEntry::kOldValueSize : 0);
    if (e.kind() == kTrailLinAvailable) fn(e.addr());
  }
}

// The renewal after a conjunct of "&": every Lin definition consumed since mark is made
// available again, with a trail entry that consumes it again on backtracking.
void RenewSince(MachineState& m, Addr mark) {
  ForEachConsumptionSince(m, mark, [&m](Addr lin) {
    TrailPush(m, kTrailLinConsumed, lin);
    Wr8(lin, 1);
  });
}

// The consumption again, after a "&" compound in a resource context, of the definitions it
// renewed.
void ConsumeAgainSince(MachineState& m, Addr mark) {
  ForEachConsumptionSince(m, mark, [&m](Addr lin) {
    if (Rd8(lin) != 1) return;
    TrailPush(m, kTrailLinAvailable, lin);
    Wr8(lin, 2);
  });
}

// Leaves a once scope at goal level with data-stack recovery switched on: the data stack
// is released down to top when no binding still needs it and no choice entry survives.
void RecoverGoalData(MachineState& m, Addr vars, Addr top) {
  if (!m.DsRecover || m.MsTop != m.MsBottom) return;
  if (LowestNeededByGoalList(m, vars, top) >= top) m.DsTop = top;
}

// Step d of closing the enclosing compounds: where control goes after compound a.
Step AfterCompound(MachineState& m, FormulaNode a, bool& climb) {
  climb = false;
  if (a.NextLeaf()) {
    m.CurGoal = a.NextLeaf();
    return Step::GoExecute;
  }
  if (a.Next()) {
    m.CurGoal = a.Next();
    return Step::GoExecute;
  }
  if (a.Exit()) return ReportSolution(m);
  climb = true;
  return Step::GoSuccess;
}

}  // namespace

Step GoExecute(MachineState& m) {
  if (FormulaNode{m.CurGoal}.isCompound()) EnterCompounds(m);
  FormulaNode x{m.CurGoal};
  if (x.tag() == kNodeCall) {
    bool ownList;
    Addr pos = SelectCandidates(m, x, GoalContext(m), ownList);
    x.set_Cursor(pos);
    return GoScan(m);
  }
  m.NodeMark = m.SsTop;
  return GoBuiltin(m, x);
}

// The scan goes on over mismatches itself; the steps it calls return to Run's loop.
Step GoScan(MachineState& m) {
  FormulaNode x{m.CurGoal};
  for (;;) {
    Addr pos = x.Cursor();
    Attempt a = TryCandidate(m, x, GoalContext(m), pos, nullptr);
    x.set_Cursor(pos);
    switch (a) {
      case Attempt::kMatch:
        return PredDef{m.CurClause}.isRule() ? GoRuleMatched(m) : GoFactMatched(m);
      case Attempt::kMismatch:
        if (TracePause(m, PredDef{m.CurClause}.isRule() ? kLabelGoRuleMinus : kLabelGoFactMinus))
          return Step::Return;
        [[fallthrough]];
      case Attempt::kSilentMismatch:
        NextCandidate(m, pos);
        x.set_Cursor(pos);
        continue;
      case Attempt::kNoMore:
        return Step::GoFailure;
      case Attempt::kAbort:
        return Aborted(m);
      case Attempt::kOverflow:
        return Step::Fault;
    }
  }
}

Step GoNextCandidate(MachineState& m) {
  FormulaNode x{m.CurGoal};
  Addr pos = x.Cursor();
  NextCandidate(m, pos);
  x.set_Cursor(pos);
  return Step::GoScan;
}

Step GoFactMatched(MachineState& m) {
  FormulaNode x{m.CurGoal};
  Candidate item{x.Cursor()};
  FactDef fact{PredDef{m.CurClause}};
  if (x.notLevel()) {
    UndoTo(m, m.NodeMark);
    return FailLinkOrBacktrack(m, x);
  }
  if (x.withArg()) x.set_ResMark(m.NodeMark);
  if (!x.onceLevel()) {
    if (item.mark() == kMarkMore)
      PushGoalEntry(m, kEntryGoalRetry, x, m.NodeMark);
    else if (x.PlusNotLast())
      PushGoalEntry(m, kEntryGoalAlt, x, m.NodeMark);
  }
  if (fact.dynamic()) m.DsTop = m.NewData;
  ConsumeDefinition(m, fact);
  if (x.nextBox())
    MoveNextBox(m, x, x.temporal() == kTempANext ? item.a + Candidate::kSize : fact.successors());
  if (TracePause(m, kLabelGoFactPlus)) return Step::Return;
  return Step::GoSuccess;
}

Step GoRuleMatched(MachineState& m) {
  FormulaNode x{m.CurGoal};
  Candidate item{x.Cursor()};
  RuleDef rule{PredDef{m.CurClause}};
  if (x.hasBarrier()) x.set_SavedMs(m.MsTop);
  if (x.withArg()) x.set_ResMark(m.NodeMark);
  if (item.mark() == kMarkMore)
    PushGoalEntry(m, kEntryGoalRetry, x, m.NodeMark);
  else if (x.notLevel())
    PushGoalEntry(m, kEntryGoalNot, x, m.NodeMark);
  else if (x.PlusNotLast())
    PushGoalEntry(m, kEntryGoalAlt, x, m.NodeMark);
  x.set_SavedDs(m.DsTop);
  if (!PushRuleFrame(m, kFromGoal, x.a, 0)) return Step::Fault;
  ConsumeDefinition(m, rule);
  if (TracePause(m, kLabelGoRulePlus)) return Step::Return;
  return Step::GoRuleEntry;
}

Step GoRuleEntry(MachineState& m) {
  m.CurNode = RuleDef{PredDef{m.CurClause}}.entry();
  return Step::RuExecute;
}

Step GoSuccess(MachineState& m) {
  FormulaNode n{m.CurGoal};
  n.set_Stamp(++m.SuccessCount);
  bool climb;
  Step next = AfterCompound(m, n, climb);
  if (!climb) return next;
  for (FormulaNode a{n.After()}; !a.null(); a = FormulaNode{a.Up()}) {
    m.CurGoal = a.a;
    if (a.hasBarrier()) {
      m.MsTop = a.SavedMs();
      if (a.notLevel()) return Step::Backtrack;
      RecoverGoalData(m, a.onceVars(), m.DsBase);
    }
    if (a.Renew()) {
      RenewSince(m, a.ResMark());
      return ExecuteFrom(m, FormulaNode{a.a + FormulaNode::kSize});
    }
    if (a.WithRes()) ConsumeAgainSince(m, a.child(0).ResMark());
    next = AfterCompound(m, a, climb);
    if (!climb) return next;
  }
  // The links of a well-formed goal end in an Exit; a chain that does not is a solution.
  return ReportSolution(m);
}

Step GoFailure(MachineState& m) {
  FormulaNode x{m.CurGoal};
  if (x.notLevel()) {
    if (x.withArg()) x.set_ResMark(m.SsTop);
    return Step::GoSuccess;
  }
  return FailLinkOrBacktrack(m, x);
}

Step GoFailureUndo(MachineState& m) {
  UndoTo(m, m.NodeMark);
  return Step::GoFailure;
}

Step GoBuiltinSucceed(MachineState& m) {
  FormulaNode x{m.CurGoal};
  if (x.withArg()) x.set_ResMark(m.NodeMark);
  if (x.PlusNotLast()) PushGoalEntry(m, kEntryGoalAlt, x, m.NodeMark);
  return Step::GoSuccess;
}

Step GoNegCheckedSuccess(MachineState& m) {
  FormulaNode x{m.CurGoal};
  if (!x.notLevel()) return Step::GoBuiltinSucceed;
  UndoTo(m, m.NodeMark);
  return FailLinkOrBacktrack(m, x);
}

Step GoRetryScan(MachineState& m) {
  m.NodeMark = m.SsTop;
  m.ArgCount = FormulaNode{m.CurGoal}.argc();
  return Step::GoScan;
}

Step GoAltNext(MachineState& m) {
  return ExecuteFrom(m, FormulaNode{m.CurGoal + FormulaNode::kSize});
}

Step GoRuleFinished(MachineState& m) {
  FormulaNode x{m.CurGoal};
  x.set_Stamp(++m.SuccessCount);
  if (x.hasBarrier()) {
    m.MsTop = x.SavedMs();
    if (x.notLevel()) {
      // The negated call succeeded: everything since the call began is undone.
      m.DsTop = x.SavedDs();
      UndoTo(m, x.SavedSs());
      return FailLinkOrBacktrack(m, x);
    }
    RecoverGoalData(m, x.callOnceVars(), x.SavedDs());
  }
  Addr e = PushEntry(m, kSizeGoalMark);
  if (!e) return Step::Fault;
  GoalEntry{e}.set_tag(kEntryGoalMark);
  GoalEntry{e}.set_node(x.a);
  return Step::GoSuccess;
}

Step GoInputAnswered(MachineState& m) {
  FormulaNode x{m.CurGoal};
  if (m.InputFailed) return Step::GoFailure;
  m.ParsePos = m.ParseStart;
  return x.notLevel() ? FailLinkOrBacktrack(m, x) : Step::GoBuiltinSucceed;
}

}  // namespace vesk
