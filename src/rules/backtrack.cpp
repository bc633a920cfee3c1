// Backtracking: the main stack is popped to its latest choice entry, the trail is undone to
// the mark the entry saved, and the entry says where execution goes on.
#include <limits>

#include "backend/temporal.h"
#include "machine/output.h"
#include "machine/steps.h"
#include "model/machine_records.h"
#include "model/toolkit.h"

namespace vesk {

namespace {

constexpr const char* kIllegalStack = "BackTrack - Illegal contents of stack";
constexpr const char* kIllegalTrail = "RestoreAllS - Illegal contents of stack";

// The cells of released data-stack frames (inside the data area, below DsTop) are left
// alone; every other cell is unbound.
void UnbindCell(Addr ssBase, Addr dsTop, Addr cell) {
  if (cell >= ssBase && cell < dsTop) return;
  Wr8(cell, kTagUnbound);
}

// The list-head move of a consumed Lin fact is undone: the fact before the word's
// position is available again.
void MakeAvailableBefore(Addr word) { PredDef{Rd32(Rd32(word) - Candidate::kSize + 2)}.set_lin(1); }

// One step of a for loop: the cell moves on by step; false when it passed the limit or
// left the 32-bit range (then the loop is over).
bool StepFor(Addr cell, int32_t limit, int32_t step) {
  int64_t next = int64_t{static_cast<int32_t>(CellValue(cell))} + step;
  bool over = next > std::numeric_limits<int32_t>::max() ||
              next < std::numeric_limits<int32_t>::min() ||
              (step < 0 ? next < limit : next > limit);
  if (over) return false;
  Wr32(cell + 1, static_cast<uint32_t>(static_cast<int32_t>(next)));
  return true;
}

// Steps a repeat entry in place; true to retry, false when it is used up.
bool RetryRepeat(RepeatEntry e) {
  if (e.mode() == kRepeatCount) {
    uint32_t c = e.count();
    if (c == 0) return true;
    e.set_count(c - 1);
    return c >= 2;
  }
  if (StepFor(e.cell(), static_cast<int32_t>(e.count()), static_cast<int32_t>(e.step())))
    return true;
  Wr8(e.cell(), kTagUnbound);
  return false;
}

void RestoreGoalNode(MachineState& m, FormulaNode n) {
  m.DsTop = n.SavedDs();
  UndoTo(m, n.SavedSs());
}

void RestoreRule(MachineState& m, Addr node, Addr frame, Addr ds, Addr ss) {
  m.CurNode = node;
  m.CurFrame = frame;
  m.CurData = RuleFrame{frame}.data();
  m.DsTop = ds;
  UndoTo(m, ss);
}

}  // namespace

// The trail top and the data-stack limits stay in locals while the entries are undone (a
// write into the space could alias the registers), and the top goes back at the end.
void UndoTo(MachineState& m, Addr mark) {
  Addr top = m.SsTop;
  const Addr ssBase = m.SsBase, dsTop = m.DsTop;
  while (top > mark) {
    top -= TrailEntry::kSize;
    TrailEntry e{top};
    Addr a = e.addr();
    switch (uint8_t kind = e.kind()) {
      case kTrailCell:
        UnbindCell(ssBase, dsTop, a);
        break;
      case kTrailLinAvailable:
        Wr8(a, 1);
        break;
      case kTrailListHeadMove:
        MakeAvailableBefore(a);
        Wr32(a, Rd32(a) - kListHeadMoveItems * Candidate::kSize);
        break;
      case kTrailListHeadRestore:
        MakeAvailableBefore(a);
        top -= TrailEntry::kOldValueSize;
        Wr32(a, Rd32(top));
        break;
      case kTrailLinConsumed:
        Wr8(a, 2);
        break;
      case kTrailParsePosition:
        m.ParsePos = a;
        break;
      default:
        if (kind < kTrailFirstBox || kind > kTrailLastBox ||
            uint32_t{kind} - kTrailFirstBox >= Temporal().count)
          FatalFailure(kIllegalTrail, kind);
        Temporal().at(kind - kTrailFirstBox).set_current(a);
    }
  }
  m.SsTop = top;
}

Step Backtrack(MachineState& m) {
  for (;;) {
    if (AbortDue(m)) [[unlikely]]
      return Aborted(m);
    Addr top = m.MsTop;
    uint8_t tag = Rd8(top);
    while (IsFrameSizeByte(tag)) {
      top += uint32_t{tag} + 1;
      tag = Rd8(top);
    }
    m.MsTop = top;
    switch (tag) {
      case kEntryGoalRetry: {
        FormulaNode n{GoalEntry{top}.node()};
        m.CurGoal = n.a;
        n.set_Cursor(n.Cursor() + Candidate::kSize);
        RestoreGoalNode(m, n);
        m.MsTop += kSizeGoalRetry;
        if (TracePause(m, kLabelGoBackRetry)) return Step::Return;
        return Step::GoRetryScan;
      }
      case kEntryGoalAlt: {
        FormulaNode n{GoalEntry{top}.node()};
        m.CurGoal = n.a;
        RestoreGoalNode(m, n);
        m.MsTop += kSizeGoalAlt;
        if (TracePause(m, kLabelGoBackAlt)) return Step::Return;
        return Step::GoAltNext;
      }
      case kEntryGoalNot: {
        FormulaNode n{GoalEntry{top}.node()};
        m.CurGoal = n.a;
        RestoreGoalNode(m, n);
        m.MsTop += kSizeGoalNot;
        if (n.withArg()) n.set_ResMark(m.SsTop);
        if (TracePause(m, kLabelGoBackNot)) return Step::Return;
        return Step::GoSuccess;
      }
      case kEntryGoalRepeat: {
        RepeatEntry e{top};
        FormulaNode n{e.node()};
        m.CurGoal = n.a;
        RestoreGoalNode(m, n);
        if (!RetryRepeat(e)) {
          m.MsTop += kSizeGoalRepeat;
          continue;
        }
        if (TracePause(m, kLabelGoBackRepeat)) return Step::Return;
        return Step::GoSuccess;
      }
      case kEntryGoalMark:
        m.MsTop += kSizeGoalMark;
        m.CurGoal = GoalEntry{top}.node();
        if (TracePause(m, kLabelGoBackMark)) return Step::Return;
        continue;
      case kEntryRuleRetry: {
        RuleRetryEntry e{top};
        RestoreRule(m, e.node(), e.frame(), e.savedDs(), e.savedSs());
        m.ClauseCursor = e.position() + Candidate::kSize;
        m.MsTop += kSizeRuleRetry;
        if (TracePause(m, kLabelRuBackRetry)) return Step::Return;
        return Step::RuRetryScan;
      }
      case kEntryRuleAlt: {
        RuleAltEntry e{top};
        RestoreRule(m, e.node(), e.frame(), e.savedDs(), e.savedSs());
        // The trace line names the entry's node; the entry is popped after it.
        if (TracePause(m, kLabelRuBackAlt)) return Step::Return;
        return Step::RuAltResume;
      }
      case kEntryRuleNot: {
        RuleAltEntry e{top};
        RestoreRule(m, e.node(), e.frame(), e.savedDs(), e.savedSs());
        m.MsTop += kSizeRuleNot;
        if (TracePause(m, kLabelRuBackNot)) return Step::Return;
        return Step::RuProceed;
      }
      case kEntryRuleRepeat: {
        RepeatEntry e{top};
        RestoreRule(m, e.node(), e.frame(), e.savedDs(), e.savedSs());
        if (!RetryRepeat(e)) {
          m.MsTop += kSizeRuleRepeat;
          continue;
        }
        if (TracePause(m, kLabelRuBackRepeat)) return Step::Return;
        return Step::RuProceed;
      }
      case kEntryStackBottom:
        CloseOutputFile();
        return ReturnResult(m, kRunNoMore);
      default:
        FatalFailure(kIllegalStack, tag);
    }
  }
}

}  // namespace vesk
