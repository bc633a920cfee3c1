// Run's entry: the resume-label dispatch, the initialisation of a run, and the loop that
// takes one step after another until a step ends the call.
#include "machine/run.h"

#include "backend/link.h"
#include "backend/temporal.h"
#include "machine/input.h"
#include "machine/output.h"
#include "machine/steps.h"
#include "model/phase.h"
#include "model/program.h"
#include "model/space.h"
#include "model/stacks.h"
#include "model/toolkit.h"

namespace vesk {

namespace {

MachineState gMachine;

constexpr const char* kIllegalLabel = "Run - Illegal label";

// The step that goes on after a pause at label; a label that names no point is fatal.
Step StepOfLabel(int32_t label) {
  switch (label) {
#define VK_LABEL_CASE(name, value, step, kind, sign) \
  case value:                                        \
    return Step::step;
    VK_RESUME_LABELS(VK_LABEL_CASE)
#undef VK_LABEL_CASE
    default:
      FatalFailure(kIllegalLabel, static_cast<uint32_t>(label));
  }
}

Step Dispatch(MachineState& m, Step s) {
  if (InRuleLoop(s)) return RuRun(m, s);
  switch (s) {
#define VK_STEP_CASE(name) \
  case Step::name:         \
    return name(m);
    VK_STEPS(VK_STEP_CASE, VK_STEP_CASE)
#undef VK_STEP_CASE
    case Step::Return:
    case Step::Fault:
      break;
  }
  return s;
}

// Zeroes the success stamps of the goal's nodes, so that the map of alternatives of this
// run reads only this run's stamps.
void ClearStamps(FormulaNode node) {
  node.set_Stamp(0);
  if (!node.isCompound()) return;
  for (uint32_t i = 0; i < node.childCount(); ++i) ClearStamps(node.child(i));
}

void InitMainStack(MachineState& m) {
  StackBlock& ms = MainStackBlock();
  AllocStack(ms, uint64_t{kMainStackUnit} * MainStackUnits());
  m.MsStart = ms.base;
  m.MsBottom = m.MsTop = ms.last();
  Wr8(m.MsBottom, kEntryStackBottom);
  m.MsLimit = ms.base + kStackMargin;
}

void InitDataArea(MachineState& m, GoalRecord goal) {
  StackBlock& data = DataAreaBlock();
  m.SsBase = m.SsTop = data.base;
  m.DataEnd = data.base + data.size;
  m.goalArea = m.DsBase = m.DsTop = goal.varArea();
  Fill(goal.varArea(), 0, goal.varAreaSize());
  LayOutCells(goal.varArea(), goal.vars(), goal.varCount());
  // A list can be walked at most once per cell of the data area before it must repeat.
  m.maxWalk = data.size / 5 + (1u << 20);
}

// Every Lin definition available, every NextBox slot at the empty list, the Com facts'
// cells unbound, every moved list head back in place.
void InitProgramState(MachineState& m) {
  for (Addr d = Program().firstLin; d; d = PredDef{d}.linNext()) PredDef{d}.set_lin(1);
  if (!m.emptyBox) m.emptyBox = SpaceAllocZeroed(16);
  m.emptyCell = m.emptyBox;
  TemporalTable& boxes = Temporal();
  for (uint32_t i = 0; i < boxes.count; ++i) boxes.at(i).set_current(m.emptyBox);
  for (Addr d = Program().firstCom; d; d = FactDef{PredDef{d}}.comNext()) {
    FactDef f{PredDef{d}};
    if (f.varAreaSize()) Fill(f.staticArea(), 0, f.varAreaSize());
  }
  ApplyPatchList();
  // The renewal of "&" walks the trail for plain consumptions; a moved list head would
  // keep renewed facts out of later scans.
  m.listHeadMoves = !(Program().usesWith && Program().firstLin);
}

}  // namespace

MachineState& Machine() { return gMachine; }

void MachineState::Reset() {
  CurGoal = CurNode = CurFrame = CurData = NewData = CurClause = ClauseCursor = 0;
  TriedCount = ArgCount = 0;
  NodeMark = 0;
  staticLo = staticHi = 0;
  staticCom = false;
  MsStart = MsTop = MsBottom = MsLimit = 0;
  SsBase = SsTop = DsBase = DsTop = DataEnd = goalArea = 0;
  ParseStart = ParsePos = TokenStart = 0;
  InputFailed = 0;
  AbortRequested.store(0);
  pollBudget = 0;
  DsRecover = 0;
  SuccessCount = 0;
  label = result = fault = 0;
  maxWalk = 0;
  // emptyBox and emptyCell stay: one block of the space, allocated once per process.
}

Step Init(MachineState& m) {
  GoalRecord goal{Program().goal};
  InitMainStack(m);
  InitDataArea(m, goal);
  InitProgramState(m);
  CloseOutputFile();
  StartRunOutput();
  RewindInput();
  m.ParseStart = m.emptyBox;
  m.ParsePos = Program().sourceText ? Program().sourceText : m.emptyBox;
  m.SuccessCount = 0;
  m.fault = 0;
  ClearStamps(goal.body());
  m.CurGoal = goal.entry();
  m.DsRecover = 0;
  return Step::GoExecute;
}

int32_t Run() {
  MachineState& m = Machine();
  int32_t label = m.label;
  Step s;
  if (label == kLabelStart || label < 0 || label == kLabelGoInput || label == kLabelRuInput)
    Output().written.clear();
  if (label == kLabelStart)
    s = Step::Init;
  else if (label < 0)
    s = Step::Backtrack;
  else
    s = StepOfLabel(label);
  for (;;) {
    s = Dispatch(m, s);
    if (m.fault || s == Step::Fault) [[unlikely]] {
      CloseOutputFile();  // an overflow ends the run: what was written stays in the file
      return m.fault ? m.fault : kRunMainOverflow;
    }
    if (s == Step::Return) return m.result;
  }
}

void StartRun() {
  SetPhase('R');  // failure boxes from here on name the run
  MachineState& m = Machine();
  m.label = kLabelStart;
  m.fault = 0;
  m.InputFailed = 0;
  m.AbortRequested.store(0);
}

bool ChoicesLeft() {
  const MachineState& m = Machine();
  return m.MsTop != m.MsBottom;
}

void RequestAbort() { Machine().AbortRequested.store(1, std::memory_order_relaxed); }

// ---- shared helpers --------------------------------------------------------------------

Addr LowestNeeded(const MachineState& m, Addr cell, Addr top) {
  for (uint32_t walked = 0; walked < m.maxWalk; ++walked) {
    while (CellTag(cell) == kTagRef) {
      cell = CellValue(cell);
      if (cell < top && cell >= m.SsBase) top = cell;
    }
    if (CellTag(cell) != kTagInstance) return top;
    Addr base = CellBase(cell);
    if (base < top && base >= m.SsBase) top = base;
    PatternItem tail = PatternItem{CellValue(cell)}.tail();
    if (tail.elemTag() != kElemVar) return top;
    cell = base + tail.elemValue();
  }
  return top;
}

Addr LowestNeededByGoalList(const MachineState& m, Addr list, Addr top) {
  if (list)
    for (Addr p = list; Rd32(p) != kGoalListEnd; p += 4) top = LowestNeeded(m, Rd32(p), top);
  return top;
}

Addr LowestNeededByRuleList(const MachineState& m, Addr list, Addr top) {
  if (list)
    for (Addr p = list; Rd32(p) != kRuleListEnd; p += 4)
      top = LowestNeeded(m, m.CurData + Rd32(p), top);
  return top;
}

bool ChoiceEntryBelow(const MachineState& m, Addr end) {
  for (Addr p = m.MsTop; p < end;) {
    uint8_t b = Rd8(p);
    if (!IsFrameSizeByte(b)) return true;
    p += uint32_t{b} + 1;
  }
  return false;
}

Step Aborted(MachineState& m) {
  CloseOutputFile();
  return ReturnResult(m, kRunAborted);
}

}  // namespace vesk
