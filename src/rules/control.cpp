// The control built-ins at both levels (fail, succ, null, delete, repeat, for) and the
// dispatch of every built-in by the low five bits of its code.
#include "machine/builtin_args.h"
#include "machine/steps.h"
#include "model/machine_records.h"
#include "model/program.h"
#include "model/symbols.h"
#include "model/toolkit.h"

namespace vesk {

namespace {

constexpr const char* kIllegalGoalBuiltin = "VKG - Illegal type of Builtin predicate";
constexpr const char* kIllegalRuleBuiltin = "VKR - Illegal type of Builtin predicate";

// The first letter of delete's option word, 0 without one.
char DeleteOption(FormulaNode node) {
  if (node.argc() == 0) return 0;
  return NameText(node.arg(0).value())[0];
}

bool NoLinAvailable() {
  for (Addr d = Program().firstLin; d; d = PredDef{d}.linNext())
    if (PredDef{d}.lin() == 1) return false;
  return true;
}

// The goal-level detach: no backtracking to anything before this point, and the data
// stack kept only as far as the goal's variables on the node's list need it.
void CutGoal(MachineState& m, FormulaNode node, bool keepData) {
  m.MsTop = m.MsBottom;
  m.SsTop = m.SsBase;
  // Scopes around the node must not cut back to entries that no longer exist.
  for (FormulaNode p{node.parent()}; !p.null(); p = FormulaNode{p.parent()})
    if (p.hasBarrier()) p.set_SavedMs(m.MsBottom);
  if (node.hasBarrier()) node.set_SavedMs(m.MsBottom);
  if (keepData) return;
  m.DsTop = LowestNeededByGoalList(m, node.deleteVars(), m.DsBase);
}

// The rule-level detach: the current frame moves to the bottom of the main stack and no
// longer returns anywhere; the trail is emptied.
void DetachRule(MachineState& m) {
  uint32_t size = Rd8(m.CurFrame - 1);
  Addr moved = m.MsBottom - (size + 1);
  CopyBytes(moved, m.CurFrame - 1, size + 1);
  m.MsTop = moved;
  m.CurFrame = moved + 1;
  RuleFrame frame{m.CurFrame};
  frame.set_caller(0);
  // Every scope of the moved frame now cuts back to the new, empty stack.
  for (uint32_t slot = RuleFrame::kHeaderSize; slot + 4 <= size; slot += 4)
    frame.set_slot(slot, m.MsTop);
  m.SsTop = m.SsBase;
}

// DsTop after a plain repeat: kept over every variable of the rule, so that no binding of
// the rule's cells points into released space.
void KeepAllRuleData(MachineState& m, FormulaNode node) {
  Addr top = m.CurData;
  RuleDef rule{PredDef{node.owner()}};
  VarTable vars{rule.vars(), rule.varCount()};
  for (uint32_t i = 0, offset = 0; i < vars.count; offset += VarEntry{vars.a}.at(i).cellSize(), ++i)
    top = LowestNeeded(m, m.CurData + offset, top);
  m.DsTop = top;
}

struct ForArgs {
  Addr cell;
  int32_t from, to, step;
};

// The arguments of for: an unbound variable, then integers (From and To 0, Step 1 when
// omitted); false when one is in another state or the range is empty for the step.
bool ReadForArgs(FormulaNode node, Addr base, ForArgs& f) {
  f = {0, 0, 0, 1};
  uint32_t argc = node.argc();
  if (argc == 0) return false;
  f.cell = ArgCell(node.arg(0), base);
  if (!f.cell || CellTag(f.cell) != kTagUnbound) return false;
  if (argc > 1 && !IntArg(node.arg(1), base, f.from)) return false;
  if (argc > 2 && !IntArg(node.arg(2), base, f.to)) return false;
  if (argc > 3 && !IntArg(node.arg(3), base, f.step)) return false;
  if (f.step >= 0 ? f.from > f.to : f.from < f.to) return false;
  return true;
}

// Fills the fields that goal and rule repeat entries share.
void FillRepeat(RepeatEntry e, uint8_t tag, Addr node, uint8_t mode, Addr cell, uint32_t count,
                uint32_t step) {
  e.set_tag(tag);
  e.set_node(node);
  e.set_mode(mode);
  e.set_cell(cell);
  e.set_count(count);
  e.set_step(step);
}

bool PushGoalRepeat(MachineState& m, FormulaNode node, uint8_t mode, Addr cell, uint32_t count,
                    uint32_t step) {
  Addr e = PushEntry(m, kSizeGoalRepeat);
  if (!e) return false;
  FillRepeat(RepeatEntry{e}, kEntryGoalRepeat, node.a, mode, cell, count, step);
  node.set_SavedDs(m.DsTop);
  node.set_SavedSs(m.SsTop);
  return true;
}

bool PushRuleRepeat(MachineState& m, FormulaNode node, uint8_t mode, Addr cell, uint32_t count,
                    uint32_t step) {
  Addr e = PushEntry(m, kSizeRuleRepeat);
  if (!e) return false;
  RepeatEntry entry{e};
  FillRepeat(entry, kEntryRuleRepeat, node.a, mode, cell, count, step);
  entry.set_frame(m.CurFrame);
  entry.set_savedDs(m.DsTop);
  entry.set_savedSs(m.SsTop);
  return true;
}

}  // namespace

// ---- goal level ------------------------------------------------------------------------

Step GoBiFail(MachineState& m, FormulaNode) {
  return TraceThen(m, kLabelGoBuiltinMinus, Step::GoFailure);
}

Step GoBiSucc(MachineState&, FormulaNode) { return Step::GoBuiltinSucceed; }

Step GoBiNull(MachineState& m, FormulaNode) {
  if (NoLinAvailable()) return TraceThen(m, kLabelGoNullPlus, Step::GoNegCheckedSuccess);
  return TraceThen(m, kLabelGoNullMinus, Step::GoFailure);
}

Step GoBiDelete(MachineState& m, FormulaNode node) {
  char option = DeleteOption(node);
  if (option == 'd' || option == 'n') {
    m.DsRecover = option == 'd';
    return Step::GoBuiltinSucceed;
  }
  CutGoal(m, node, option == 'f');
  return TraceThen(m, option == 'f' ? kLabelGoDeleteFast : kLabelGoDelete, Step::GoBuiltinSucceed);
}

Step GoBiRepeat(MachineState& m, FormulaNode node) {
  uint32_t count = 0;
  if (node.argc() == 0) {
    CutGoal(m, node, false);
  } else {
    int32_t n;
    if (!IntArg(node.arg(0), 0, n) || n < 1)
      return TraceThen(m, kLabelGoBuiltinMinus, Step::GoFailure);
    count = static_cast<uint32_t>(n);
  }
  if (!PushGoalRepeat(m, node, kRepeatCount, 0, count, 0)) return Step::Fault;
  return TraceThen(m, kLabelGoRepeatPlus, Step::GoBuiltinSucceed);
}

Step GoBiFor(MachineState& m, FormulaNode node) {
  ForArgs f;
  if (!ReadForArgs(node, 0, f)) return TraceThen(m, kLabelGoBuiltinMinus, Step::GoFailure);
  // Bound with a trail entry below the loop's own mark: a cut that drops the loop leaves
  // the binding to be undone by the next deeper backtracking.
  BindValue(m, f.cell, kTagInt, static_cast<uint32_t>(f.from));
  if (!PushGoalRepeat(m, node, kRepeatFor, f.cell, static_cast<uint32_t>(f.to),
                      static_cast<uint32_t>(f.step)))
    return Step::Fault;
  return TraceThen(m, kLabelGoRepeatPlus, Step::GoBuiltinSucceed);
}

Step GoBiMember(MachineState&, FormulaNode node) { FatalFailure(kIllegalGoalBuiltin, node.tag()); }

// ---- rule level ------------------------------------------------------------------------

Step RuBiFail(MachineState& m, FormulaNode) {
  return TraceThen(m, kLabelRuBuiltinMinus, Step::RuFailUnlessNeg);
}

Step RuBiSucc(MachineState&, FormulaNode) { return Step::RuSucceed; }

Step RuBiNull(MachineState& m, FormulaNode) {
  if (NoLinAvailable()) return TraceThen(m, kLabelRuNullPlus, Step::RuSucceedUnlessNeg);
  return TraceThen(m, kLabelRuNullMinus, Step::RuFailUnlessNeg);
}

Step RuBiDelete(MachineState& m, FormulaNode node) {
  char option = DeleteOption(node);
  if (option == 'd' || option == 'n') {
    m.DsRecover = option == 'd';
    return Step::RuSucceed;
  }
  DetachRule(m);
  // Without fast, DsTop comes down to CurData, lowered over the variables of the list.
  if (option != 'f') m.DsTop = LowestNeededByRuleList(m, node.deleteVars(), m.CurData);
  return TraceThen(m, option == 'f' ? kLabelRuDeleteFast : kLabelRuDelete, Step::RuSucceed);
}

Step RuBiRepeat(MachineState& m, FormulaNode node) {
  uint32_t count = 0;
  if (node.argc() == 0) {
    DetachRule(m);
    KeepAllRuleData(m, node);
  } else {
    int32_t n;
    if (!IntArg(node.arg(0), m.CurData, n) || n < 1)
      return TraceThen(m, kLabelRuBuiltinMinus, Step::RuFailUnlessNeg);
    count = static_cast<uint32_t>(n);
  }
  if (!PushRuleRepeat(m, node, kRepeatCount, 0, count, 0)) return Step::Fault;
  return TraceThen(m, kLabelRuRepeatPlus, Step::RuSucceed);
}

Step RuBiFor(MachineState& m, FormulaNode node) {
  ForArgs f;
  // for admits no not, so failing unless negated with the undo is failing with the undo.
  if (!ReadForArgs(node, m.CurData, f))
    return TraceThen(m, kLabelRuBuiltinMinusUndo, Step::RuFailUnlessNegUndo);
  BindValue(m, f.cell, kTagInt, static_cast<uint32_t>(f.from));
  if (!PushRuleRepeat(m, node, kRepeatFor, f.cell, static_cast<uint32_t>(f.to),
                      static_cast<uint32_t>(f.step)))
    return Step::Fault;
  return TraceThen(m, kLabelRuRepeatPlus, Step::RuSucceed);
}

// ---- dispatch --------------------------------------------------------------------------

#define VK_DECLARE_EXECUTORS(name)             \
  Step GoBi##name(MachineState&, FormulaNode); \
  Step RuBi##name(MachineState&, FormulaNode);
VK_BUILTIN_EXECUTORS(VK_DECLARE_EXECUTORS)
#undef VK_DECLARE_EXECUTORS

namespace {
using Executor = Step (*)(MachineState&, FormulaNode);

#define VK_GOAL_EXECUTOR(name) GoBi##name,
constexpr Executor kGoalExecutors[] = {VK_BUILTIN_EXECUTORS(VK_GOAL_EXECUTOR)};
#undef VK_GOAL_EXECUTOR
#define VK_RULE_EXECUTOR(name) RuBi##name,
constexpr Executor kRuleExecutors[] = {VK_BUILTIN_EXECUTORS(VK_RULE_EXECUTOR)};
#undef VK_RULE_EXECUTOR
constexpr uint32_t kExecutorCount = sizeof(kGoalExecutors) / sizeof(kGoalExecutors[0]);
static_assert(kExecutorCount == 28, "one executor per built-in code");
}  // namespace

Step GoBuiltin(MachineState& m, FormulaNode node) {
  uint32_t code = node.tag() & 0x1F;
  if (code >= kExecutorCount) FatalFailure(kIllegalGoalBuiltin, node.tag());
  return kGoalExecutors[code](m, node);
}

Step RuBuiltin(MachineState& m, FormulaNode node) {
  uint32_t code = node.tag() & 0x1F;
  if (code >= kExecutorCount) FatalFailure(kIllegalRuleBuiltin, node.tag());
  return kRuleExecutors[code](m, node);
}

}  // namespace vesk
