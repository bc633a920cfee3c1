// The rule executor: rule bodies walked along their control links, with their calls,
// assignments, conditions and scopes, in the frames the main stack holds.
#include "backend/eval.h"
#include "machine/steps.h"
#include "machine/unify.h"
#include "model/machine_records.h"

namespace vesk {

namespace {

VarContext RuleContext(const MachineState& m) { return {m.CurData, m.CurData}; }

RuleFrame Frame(const MachineState& m) { return RuleFrame{m.CurFrame}; }

void PushRuleAlt(MachineState& m, uint8_t tag, Addr node, Addr savedSs) {
  Addr e = PushEntry(m, kSizeRuleAlt);
  if (!e) return;
  RuleAltEntry entry{e};
  entry.set_tag(tag);
  entry.set_node(node);
  entry.set_frame(m.CurFrame);
  entry.set_savedDs(m.DsTop);
  entry.set_savedSs(savedSs);
}

void PushRuleRetry(MachineState& m, Addr node) {
  Addr e = PushEntry(m, kSizeRuleRetry);
  if (!e) return;
  RuleRetryEntry entry{e};
  entry.set_tag(kEntryRuleRetry);
  entry.set_node(node);
  entry.set_position(m.ClauseCursor);
  entry.set_frame(m.CurFrame);
  entry.set_savedDs(m.DsTop);
  entry.set_savedSs(m.NodeMark);
}

// The consumption of a Lin fact by a rule-body call: after nine or more consumed candidates
// passed at the head of the call's own list, the list head moves past them and the fact,
// unless "&" may renew what was consumed (a moved head would hide the renewed facts).
void ConsumeFact(MachineState& m, FormulaNode call, PredDef d) {
  if (d.lin() != 1) return;
  int32_t tried = static_cast<int32_t>(m.TriedCount);
  if (tried < static_cast<int32_t>(kListHeadMoveItems) || !m.listHeadMoves) {
    TrailPush(m, kTrailLinAvailable, d.linAddr());
  } else if (tried == static_cast<int32_t>(kListHeadMoveItems)) {
    TrailPush(m, kTrailListHeadMove, call.candidatesAddr());
    call.set_candidates(m.ClauseCursor + Candidate::kSize);
  } else {
    if (m.SsTop + TrailEntry::kOldValueSize + TrailEntry::kSize > m.DsTop) {
      m.fault = kRunDataOverflow;
      return;
    }
    Wr32(m.SsTop, call.candidates());
    m.SsTop += TrailEntry::kOldValueSize;
    TrailPush(m, kTrailListHeadRestore, call.candidatesAddr());
    call.set_candidates(m.ClauseCursor + Candidate::kSize);
  }
  d.set_lin(2);
}

// Leaving a once scope with recovery on: the data stack is released down to CurData when
// no variable of the list needs anything below it and no choice entry of a callee of an
// earlier conjunct survives below the current frame.
void RecoverRuleData(MachineState& m, Addr list) {
  if (!m.DsRecover) return;
  if (LowestNeededByRuleList(m, list, m.CurData) < m.CurData) return;
  if (ChoiceEntryBelow(m, m.CurFrame - 1)) return;
  m.DsTop = m.CurData;
}

// Enter compound: the scope's entries, then down to the first leaf.
void EnterCompounds(MachineState& m) {
  FormulaNode c{m.CurNode};
  while (c.isCompound()) {
    if (c.NotL()) {
      Frame(m).set_slot(c.slotOffset(), m.MsTop);
      PushRuleAlt(m, kEntryRuleNot, c.a, m.SsTop);
    } else {
      if (c.OnceL()) Frame(m).set_slot(c.slotOffset(), m.MsTop);
      if (c.PlusLNotLast()) PushRuleAlt(m, kEntryRuleAlt, c.a, m.SsTop);
    }
    c = FormulaNode{c.Down()};
  }
  m.CurNode = c.a;
}

// Where control goes after node x succeeded: its next leaf, the rule's end, the next
// compound; false when the enclosing compounds must be closed.
bool ContinueAfter(MachineState& m, FormulaNode x, Step& next) {
  if (x.NextLeaf()) {
    m.CurNode = x.NextLeaf();
    next = Step::RuExecute;
  } else if (x.Exit()) {
    next = Step::RuLeaveRule;
  } else if (x.Next()) {
    m.CurNode = x.Next();
    next = Step::RuExecute;
  } else {
    return false;
  }
  return true;
}

// The trail mark saved by the entry that a negated call pushed right after storing its
// barrier slot (a RuleRetry or a RuleNot, both with the mark in their last four bytes), or
// NodeMark when no such entry is found there.
Addr NegatedCallMark(const MachineState& m, FormulaNode call, Addr slot) {
  if (slot >= m.MsStart + kSizeRuleRetry && Rd8(slot - kSizeRuleRetry) == kEntryRuleRetry &&
      RuleRetryEntry{slot - kSizeRuleRetry}.node() == call.a)
    return Rd32(slot - 4);
  if (slot >= m.MsStart + kSizeRuleNot && Rd8(slot - kSizeRuleNot) == kEntryRuleNot &&
      RuleAltEntry{slot - kSizeRuleNot}.node() == call.a)
    return Rd32(slot - 4);
  return m.NodeMark;
}

// ---- assignments -------------------------------------------------------------------------

// The copy of a list-pattern instance needs a wide cell: a variable whose table entry says
// it can hold none fails instead of overwriting its neighbour.
bool MayHoldInstance(FormulaNode node, uint8_t var) {
  RuleDef owner{PredDef{node.owner()}};
  return var < owner.varCount() && owner.var(var).UnifyHT();
}

bool CopyInto(MachineState& m, Addr to, Addr from, bool wide) {
  if (CellTag(from) == kTagInstance) {
    if (!wide) return false;
    BindInstance(m, to, CellValue(from), CellBase(from));
  } else {
    BindValue(m, to, CellTag(from), CellValue(from));
  }
  return true;
}

bool AssignVariable(MachineState& m, FormulaNode node, Addr target, Addr targetCell) {
  OperandView src = node.assignExpr().left();
  Addr source = Deref(m.CurData + src.value());
  uint8_t tt = CellTag(target), st = CellTag(source);
  if (tt == kTagUnbound) {
    if (target == source) return true;
    if (st == kTagUnbound) {
      BindRef(m, target, source);
      return true;
    }
    return CopyInto(m, target, source,
                    target != targetCell || MayHoldInstance(node, node.targetVar()));
  }
  if (st == kTagUnbound)
    return CopyInto(m, source, target,
                    source != m.CurData + src.value() || MayHoldInstance(node, src.var()));
  if (st == kTagAtom || st == kTagInt) return tt == st && CellValue(target) == CellValue(source);
  if (st != kTagList && st != kTagInstance) return false;
  if (tt != kTagList && tt != kTagInstance) return false;
  return UnifyCells(m, target, source);
}

bool Assign(MachineState& m, FormulaNode node) {
  Addr targetCell = m.CurData + node.target();
  Addr target = Deref(targetCell);
  ExprOpView e = node.assignExpr();
  uint32_t v = e.left().value();
  uint8_t tt = CellTag(target);
  switch (e.op()) {
    case kOpdAtom:
      if (tt == kTagUnbound) return BindValue(m, target, kTagAtom, v), true;
      return tt == kTagAtom && CellValue(target) == v;
    case kOpdList:
      if (tt == kTagUnbound) return BindValue(m, target, kTagList, v), true;
      if (tt == kTagList) return ListsEqual(m, CellValue(target), v);
      if (tt == kTagInstance)
        return UnifyListWithPattern(m, v, CellValue(target), CellBase(target));
      return false;
    case kOpdVar:
      return AssignVariable(m, node, target, targetCell);
    case kOpdPattern:
      if (tt == kTagUnbound) {
        if (target == targetCell && !MayHoldInstance(node, node.targetVar())) return false;
        BindInstance(m, target, v, m.CurData);
        return true;
      }
      if (tt == kTagList) return UnifyListWithPattern(m, CellValue(target), v, m.CurData);
      if (tt == kTagInstance)
        return UnifyPatterns(m, CellValue(target), CellBase(target), v, m.CurData);
      return false;
    default: {
      Eval().error = false;
      int32_t value = EvalExpr(e, m.CurData);
      if (Eval().error) return false;
      if (tt == kTagUnbound)
        return BindValue(m, target, kTagInt, static_cast<uint32_t>(value)), true;
      return tt == kTagInt && static_cast<int32_t>(CellValue(target)) == value;
    }
  }
}

// True for a call that is not negated, has no once level, barrier or "+" alternative after
// it: what a match does then is only the retry entry. The record's bytes 2 to 4 (notLevel,
// onceLevel, hasBarrier) are read as one word.
bool PlainCall(FormulaNode n) { return (Rd32(n.a + 2) & 0xFFFFFFu) == 0 && !n.PlusNotLast(); }

// ---- the steps -----------------------------------------------------------------------------
// Each step's body is inlined both into its public function (which Run's label dispatch
// calls) and into RuRun's loop; a body that goes on with another step at once calls that
// step's body, as a step that returns the next step leaves the check for an overflow to
// whoever runs the steps.

#define VK_STEP_BODY [[gnu::always_inline]] inline Step

VK_STEP_BODY DoRuEnterFrame(MachineState& m) {
  if (!PushRuleFrame(m, kFromRule, m.CurNode, m.CurFrame)) return Step::Fault;
  m.CurNode = RuleDef{PredDef{m.CurClause}}.entry();
  return Step::RuExecute;
}

VK_STEP_BODY DoRuSucceed(MachineState& m) {
  FormulaNode x{m.CurNode};
  if (x.PlusNotLast()) PushRuleAlt(m, kEntryRuleAlt, x.a, m.NodeMark);
  return Step::RuProceed;
}

VK_STEP_BODY DoRuProceed(MachineState& m) {
  Step next;
  if (ContinueAfter(m, FormulaNode{m.CurNode}, next)) return next;
  for (FormulaNode c{FormulaNode{m.CurNode}.After()}; !c.null(); c = FormulaNode{c.Up()}) {
    m.CurNode = c.a;
    if (c.hasBarrier()) {
      m.MsTop = Frame(m).slot(c.slotOffset());
      if (c.notLevel()) return Step::Backtrack;
      RecoverRuleData(m, c.onceVars());
    }
    if (ContinueAfter(m, c, next)) return next;
  }
  // The links of a well-formed body end in an Exit; a chain that does not ends the rule.
  return Step::RuLeaveRule;
}

VK_STEP_BODY DoRuFactSuccess(MachineState& m) {
  FormulaNode n{m.CurNode};
  FactDef fact{PredDef{m.CurClause}};
  if (PlainCall(n)) {
    if (Candidate{m.ClauseCursor}.mark() == kMarkMore) PushRuleRetry(m, n.a);
  } else {
    if (n.notLevel()) {
      UndoTo(m, m.NodeMark);
      return Step::RuFailNode;
    }
    if (!n.onceLevel()) {
      if (Candidate{m.ClauseCursor}.mark() == kMarkMore)
        PushRuleRetry(m, n.a);
      else if (n.PlusNotLast())
        PushRuleAlt(m, kEntryRuleAlt, n.a, m.NodeMark);
    }
  }
  if (fact.dynamic()) m.DsTop = m.NewData;
  ConsumeFact(m, n, fact);
  if (n.nextBox())
    MoveNextBox(m, n,
                n.temporal() == kTempANext ? m.ClauseCursor + Candidate::kSize : fact.successors());
  if (TracePause(m, kLabelRuFactPlus)) return Step::Return;
  return DoRuProceed(m);
}

VK_STEP_BODY DoRuEnterRule(MachineState& m) {
  FormulaNode n{m.CurNode};
  PredDef rule{m.CurClause};
  if (PlainCall(n)) {
    if (Candidate{m.ClauseCursor}.mark() == kMarkMore) PushRuleRetry(m, n.a);
  } else {
    if (n.hasBarrier()) Frame(m).set_slot(n.slotOffset(), m.MsTop);
    if (Candidate{m.ClauseCursor}.mark() == kMarkMore)
      PushRuleRetry(m, n.a);
    else if (n.notLevel())
      PushRuleAlt(m, kEntryRuleNot, n.a, m.NodeMark);
    else if (n.PlusNotLast())
      PushRuleAlt(m, kEntryRuleAlt, n.a, m.NodeMark);
  }
  if (rule.lin() == 1) ConsumeDefinition(m, rule);
  if (TracePause(m, kLabelRuRulePlus)) return Step::Return;
  return DoRuEnterFrame(m);
}

// The scan goes on over mismatches itself, so that a call costs one step however many
// candidates it passes; the steps it calls go on in whatever runs the steps.
VK_STEP_BODY DoRuScan(MachineState& m) {
  FormulaNode x{m.CurNode};
  for (;;) {
    switch (TryCandidate(m, x, RuleContext(m), m.ClauseCursor, &m.TriedCount)) {
      case Attempt::kMatch:
        return PredDef{m.CurClause}.isRule() ? DoRuEnterRule(m) : DoRuFactSuccess(m);
      case Attempt::kMismatch:
        if (TracePause(m, PredDef{m.CurClause}.isRule() ? kLabelRuRuleMinus : kLabelRuFactMinus))
          return Step::Return;
        [[fallthrough]];
      case Attempt::kSilentMismatch:
        NextCandidate(m, m.ClauseCursor);
        m.TriedCount = kTriedFromElsewhere;
        continue;
      case Attempt::kNoMore:
        return Step::RuFailUnlessNeg;
      case Attempt::kAbort:
        return Aborted(m);
      case Attempt::kOverflow:
        return Step::Fault;
    }
  }
}

VK_STEP_BODY DoRuCall(MachineState& m) {
  FormulaNode x{m.CurNode};
  bool ownList;
  m.ClauseCursor = SelectCandidates(m, x, RuleContext(m), ownList);
  m.TriedCount = ownList ? 1 : kTriedFromElsewhere;
  return DoRuScan(m);
}

VK_STEP_BODY DoRuExecute(MachineState& m) {
  if (FormulaNode{m.CurNode}.isCompound()) EnterCompounds(m);
  FormulaNode x{m.CurNode};
  uint8_t tag = x.tag();
  if (tag == kNodeCall) return DoRuCall(m);
  m.NodeMark = m.SsTop;
  if (tag == kNodeAssign) return Assign(m, x) ? Step::RuSucceed : Step::RuFailNode;
  if (tag == kNodeCondition) {
    Eval().error = false;
    int32_t value = EvalExpr(x.condExpr(), m.CurData);
    if (value != 0 && !Eval().error) {
      if (TracePause(m, kLabelRuCondPlus)) return Step::Return;
      return Step::RuSucceed;
    }
    if (TracePause(m, kLabelRuCondMinus)) return Step::Return;
    return Step::RuFailNode;
  }
  return RuBuiltin(m, x);
}

VK_STEP_BODY DoRuNextCandidate(MachineState& m) {
  NextCandidate(m, m.ClauseCursor);
  m.TriedCount = kTriedFromElsewhere;
  return Step::RuScan;
}

VK_STEP_BODY DoRuLeaveRule(MachineState& m) {
  RuleFrame f = Frame(m);
  FormulaNode c{f.caller()};
  if (c.null()) {
    // A detached rule (delete, plain repeat) has finished: the run ends with a solution.
    m.MsTop = m.MsBottom;
    m.SsTop = m.SsBase;
    m.DsTop = LowestNeededByGoalList(m, FormulaNode{m.CurGoal}.deleteVars(), m.DsBase);
    return ReportSolution(m);
  }
  if (f.origin() != kFromRule) return Step::GoRuleFinished;
  m.CurNode = c.a;
  m.CurFrame = f.callerFrame();
  m.CurData = Frame(m).data();
  if (c.hasBarrier()) {
    Addr slot = Frame(m).slot(c.slotOffset());
    if (c.notLevel()) {
      Addr mark = NegatedCallMark(m, c, slot);
      m.MsTop = slot;
      m.DsTop = m.CurData;
      UndoTo(m, mark);
      return Step::RuFailNode;
    }
    m.MsTop = slot;
    RecoverRuleData(m, c.callOnceVars());
  }
  // Nothing here pushes, so no overflow can have been recorded: the call's success goes on
  // at once.
  return DoRuProceed(m);
}

// ---- leaf tails

VK_STEP_BODY DoRuSucceedUnlessNeg(MachineState& m) {
  return FormulaNode{m.CurNode}.notLevel() ? Step::RuFailNode : Step::RuSucceed;
}

VK_STEP_BODY DoRuSucceedUnlessNegUndo(MachineState& m) {
  if (!FormulaNode{m.CurNode}.notLevel()) return Step::RuSucceed;
  UndoTo(m, m.NodeMark);
  return Step::RuFailNode;
}

VK_STEP_BODY DoRuFailNode(MachineState& m) {
  FormulaNode x{m.CurNode};
  if (!x.Fail()) return Step::Backtrack;
  m.CurNode = x.Fail();
  return Step::RuExecute;
}

VK_STEP_BODY DoRuFailNodeUndo(MachineState& m) {
  UndoTo(m, m.NodeMark);
  return Step::RuFailNode;
}

VK_STEP_BODY DoRuFailUnlessNeg(MachineState& m) {
  return FormulaNode{m.CurNode}.notLevel() ? Step::RuProceed : Step::RuFailNode;
}

VK_STEP_BODY DoRuFailUnlessNegUndo(MachineState& m) {
  FormulaNode x{m.CurNode};
  if (x.notLevel()) {
    UndoTo(m, m.NodeMark);
    return Step::RuProceed;
  }
  if (!x.Fail()) return Step::Backtrack;
  UndoTo(m, m.NodeMark);
  m.CurNode = x.Fail();
  return Step::RuExecute;
}

VK_STEP_BODY DoRuRetryScan(MachineState& m) {
  m.TriedCount = kTriedFromElsewhere;
  m.NodeMark = m.SsTop;
  m.ArgCount = FormulaNode{m.CurNode}.argc();
  return Step::RuScan;
}

VK_STEP_BODY DoRuAltResume(MachineState& m) {
  RuleAltEntry entry{m.MsTop};
  FormulaNode sibling{entry.node() + FormulaNode::kSize};
  m.CurNode = sibling.Before();
  m.MsTop += kSizeRuleAlt;
  return Step::RuExecute;
}

#undef VK_STEP_BODY

}  // namespace

// ---- the public steps ----------------------------------------------------------------------

#define VK_PUBLIC_STEP(name) \
  Step name(MachineState& m) { return Do##name(m); }
VK_RULE_LOOP_STEPS(VK_PUBLIC_STEP)
#undef VK_PUBLIC_STEP

Step RuInputAnswered(MachineState& m) {
  if (m.InputFailed) {
    if (TracePause(m, kLabelRuBuiltinMinus)) return Step::Return;
    return Step::RuFailUnlessNeg;
  }
  m.ParsePos = m.ParseStart;
  return Step::RuSucceedUnlessNeg;
}

// The steps of the rule executor follow one another here without a return to Run: a step
// that goes on with one of them is dispatched by this switch, after the same check for a
// recorded overflow that Run makes after each step.
Step RuRun(MachineState& m, Step s) {
  for (;;) {
    switch (s) {
#define VK_LOOP_CASE(name) \
  case Step::name:         \
    s = Do##name(m);       \
    break;
      VK_RULE_LOOP_STEPS(VK_LOOP_CASE)
#undef VK_LOOP_CASE
      case Step::Backtrack:
        s = Backtrack(m);
        break;
      default:
        return s;
    }
    if (m.fault) [[unlikely]]
      return s;
  }
}

}  // namespace vesk
