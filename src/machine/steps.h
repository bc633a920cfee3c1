// The steps of Run's state machine and the resume labels that name them. Every step is a
// function that does its work on the machine state and returns the step to take next, so
// no C++ local lives across a trace pause: a pause stores the label of its continuation and
// the next Run goes on from the registers alone.
#pragma once
#include <cstdint>
#include <cstring>

#include "machine/state.h"
#include "machine/trace.h"
#include "model/records.h"
#include "model/space.h"

namespace vesk {

// ORDER: none; the dispatch in run.cpp is generated from this list. X names a step that
// Run takes from its dispatch, L one that RuRun also takes in its own loop.
#define VK_STEPS(X, L)                                                                      \
  X(Init)                /* label 0: initialise the machine, execute the goal's entry */    \
  X(Backtrack)           /* pop to the latest choice entry and resume it */                 \
  X(GoExecute)           /* execute CurGoal: a compound, a call or a built-in */            \
  X(GoScan)              /* try the candidates of CurGoal from its Cursor */                \
  X(GoNextCandidate)     /* mismatch step, then scan on */                                  \
  X(GoFactMatched)       /* a goal call matched a fact */                                   \
  X(GoRuleMatched)       /* a goal call's head unified with a rule */                       \
  X(GoRuleEntry)         /* the rule executor starts at the rule's entry */                 \
  X(GoSuccess)           /* node success of CurGoal */                                      \
  X(GoFailure)           /* node failure of CurGoal */                                      \
  X(GoFailureUndo)       /* undo to NodeMark, then node failure */                          \
  X(GoBuiltinSucceed)    /* the PlusNotLast check, then node success */                     \
  X(GoNegCheckedSuccess) /* a negated leaf fails; else as GoBuiltinSucceed */               \
  X(GoRetryScan)         /* after GoalRetry: scan on from the advanced Cursor */            \
  X(GoAltNext)           /* after GoalAlt: execute the next alternative */                  \
  X(GoRuleFinished)      /* the rule called by CurGoal has finished */                      \
  X(GoInputAnswered)     /* label 777 */                                                    \
  X(GoTokenMatched)      /* after Go.Pa+: token's trail entry, or a negated token fails */  \
  L(RuExecute)           /* execute CurNode */                                              \
  L(RuCall)              /* select the candidates of the call CurNode */                    \
  L(RuScan)              /* try candidates from ClauseCursor */                             \
  L(RuNextCandidate)     /* mismatch step, then scan on */                                  \
  L(RuFactSuccess)       /* a rule-body call matched a fact */                              \
  L(RuEnterRule)         /* a rule-body call's head unified with a rule */                  \
  L(RuEnterFrame)        /* build the rule frame and execute the rule's entry */            \
  L(RuProceed)           /* CurNode has succeeded */                                        \
  L(RuLeaveRule)         /* the rule's body is done */                                      \
  L(RuSucceed)           /* leaf tails */                                                   \
  L(RuSucceedUnlessNeg)                                                                     \
  L(RuSucceedUnlessNegUndo)                                                                 \
  L(RuFailNode)                                                                             \
  L(RuFailNodeUndo)                                                                         \
  L(RuFailUnlessNeg)                                                                        \
  L(RuFailUnlessNegUndo)                                                                    \
  L(RuRetryScan)     /* after RuleRetry: scan on from ClauseCursor */                       \
  L(RuAltResume)     /* after RuleAlt's trace line: pop it, execute the next alternative */ \
  X(RuInputAnswered) /* label 888 */                                                        \
  X(RuTokenMatched)  /* after Ru.Pa+: token's trail entry, or a negated token fails */

enum class Step : uint8_t {
#define VK_STEP_ENUM(name) name,
  VK_STEPS(VK_STEP_ENUM, VK_STEP_ENUM)
#undef VK_STEP_ENUM
      Return,  // Run returns m.result
  Fault,       // Run returns m.fault (an overflow)
};

#define VK_STEP_DECL(name) Step name(MachineState& m);
VK_STEPS(VK_STEP_DECL, VK_STEP_DECL)
#undef VK_STEP_DECL

// The steps of the rule executor that RuRun takes one after another (with Backtrack): the
// ones that a call, its match, a rule's entry and exit and the plain leaf tails go through
// (the L entries of VK_STEPS).
#define VK_NO_STEP(name)
#define VK_RULE_LOOP_STEPS(X) VK_STEPS(VK_NO_STEP, X)

static_assert(static_cast<unsigned>(Step::Fault) < 64, "a step is a bit of a 64-bit mask");

// The steps that RuRun takes, as a mask of bits by step.
inline constexpr uint64_t kRuleLoopSteps =
#define VK_LOOP_BIT(name) (uint64_t{1} << static_cast<unsigned>(Step::name)) |
    VK_RULE_LOOP_STEPS(VK_LOOP_BIT)(uint64_t{1} << static_cast<unsigned>(Step::Backtrack));
#undef VK_LOOP_BIT

inline bool InRuleLoop(Step s) { return (kRuleLoopSteps >> static_cast<unsigned>(s)) & 1; }

// Takes step s, which must be one that InRuleLoop names, and the steps that follow it as
// long as they are such steps and no push recorded an overflow; returns the next step,
// which Run then takes as it takes the step after any other.
Step RuRun(MachineState& m, Step s);

// Resume labels: where Run goes on after a trace line paused it, the step that goes on,
// and the kind and sign of the trace line written there. Labels 11 to 26 and 211 to 227
// name continuations of built-ins, not built-ins; 205 to 210 are unused.
#define VK_RESUME_LABELS(X)                                    \
  X(GoNullPlus, 1, GoNegCheckedSuccess, GoO, '+')              \
  X(GoDelete, 2, GoBuiltinSucceed, GoDelete, ' ')              \
  X(GoDeleteFast, 3, GoBuiltinSucceed, GoDelete, ' ')          \
  X(GoBuiltinPlus, 11, GoNegCheckedSuccess, GoBI, '+')         \
  X(GoRepeatPlus, 12, GoBuiltinSucceed, GoBI, '+')             \
  X(GoTokenPlus, 13, GoTokenMatched, GoPa, '+')                \
  X(GoFactPlus, 101, GoSuccess, GoF, '+')                      \
  X(GoFactMinus, 102, GoNextCandidate, GoF, '-')               \
  X(GoNullMinus, 103, GoFailure, GoO, '-')                     \
  X(GoBuiltinMinus, 104, GoFailure, GoBI, '-')                 \
  X(GoBuiltinMinusUndo, 105, GoFailureUndo, GoBI, '-')         \
  X(GoPaMinus, 106, GoFailureUndo, GoPa, '-')                  \
  X(GoRulePlus, 107, GoRuleEntry, GoR, '+')                    \
  X(GoRuleMinus, 401, GoNextCandidate, GoR, '-')               \
  X(GoBackRetry, 601, GoRetryScan, GoBack, ' ')                \
  X(GoBackAlt, 602, GoAltNext, GoBack, ' ')                    \
  X(GoBackNot, 603, GoSuccess, GoBack, ' ')                    \
  X(GoBackRepeat, 604, GoSuccess, GoBack, ' ')                 \
  X(GoBackMark, 605, Backtrack, GoBack, ' ')                   \
  X(RuCondPlus, 201, RuSucceed, RuC, '+')                      \
  X(RuNullPlus, 202, RuSucceedUnlessNeg, RuO, '+')             \
  X(RuDelete, 203, RuSucceed, RuDelete, ' ')                   \
  X(RuDeleteFast, 204, RuSucceed, RuDelete, ' ')               \
  X(RuBuiltinPlus, 211, RuSucceedUnlessNeg, RuBI, '+')         \
  X(RuRepeatPlus, 212, RuSucceed, RuBI, '+')                   \
  X(RuBuiltinPlusUndo, 213, RuSucceedUnlessNegUndo, RuBI, '+') \
  X(RuTokenPlus, 214, RuTokenMatched, RuPa, '+')               \
  X(RuFactPlus, 301, RuProceed, RuF, '+')                      \
  X(RuFactMinus, 501, RuNextCandidate, RuF, '-')               \
  X(RuNullMinus, 502, RuFailUnlessNeg, RuO, '-')               \
  X(RuBuiltinMinus, 503, RuFailUnlessNeg, RuBI, '-')           \
  X(RuBuiltinMinusUndo, 504, RuFailUnlessNegUndo, RuBI, '-')   \
  X(RuPaMinus, 505, RuFailUnlessNegUndo, RuPa, '-')            \
  X(RuCondMinus, 506, RuFailNode, RuC, '-')                    \
  X(RuRulePlus, 507, RuEnterFrame, RuR, '+')                   \
  X(RuRuleMinus, 508, RuNextCandidate, RuR, '-')               \
  X(RuBackRetry, 611, RuRetryScan, RuBack, ' ')                \
  X(RuBackAlt, 612, RuAltResume, RuBack, ' ')                  \
  X(RuBackNot, 613, RuProceed, RuBack, ' ')                    \
  X(RuBackRepeat, 614, RuProceed, RuBack, ' ')                 \
  X(GoInput, 777, GoInputAnswered, None, ' ')                  \
  X(RuInput, 888, RuInputAnswered, None, ' ')

// The kinds of trace lines (the text after the line's "Go." or "Ru.": F, O, R, BI, Pa,
// _B, delete).
enum class TraceKind : uint8_t {
  None,
  GoF,
  GoO,
  GoR,
  GoBI,
  GoPa,
  GoBack,
  GoDelete,
  RuF,
  RuO,
  RuR,
  RuC,
  RuBI,
  RuPa,
  RuBack,
  RuDelete,
};

enum ResumeLabel : int32_t {
#define VK_LABEL_ENUM(name, value, step, kind, sign) kLabel##name = value,
  VK_RESUME_LABELS(VK_LABEL_ENUM)
#undef VK_LABEL_ENUM
      kLabelStart = 0,
  kLabelBacktrack = -1,
};

// A trace point is `if (TracePause(m, kLabelX)) return Step::Return;` (machine/trace.h):
// it writes the line of the label's kind when tracing is on and returns true when the line
// filled the page, after storing label as the resume label and kRunTracePause as the result.

// ---- helpers shared by the executors ---------------------------------------------------

// Ends the step with a result code for Run to return.
inline Step ReturnResult(MachineState& m, int32_t result) {
  m.result = result;
  return Step::Return;
}
// The trace point of label, then next: the step a trace pause or the built-in goes on with.
inline Step TraceThen(MachineState& m, int32_t label, Step next) {
  return TracePause(m, label) ? Step::Return : next;
}
// A solution: Run returns 0 and the next call backtracks.
inline Step ReportSolution(MachineState& m) {
  m.label = kLabelBacktrack;
  return ReturnResult(m, kRunSolution);
}

// The lowest data-stack address that cell still needs, given top: references and list-
// pattern instances are followed to the end, along the tails of the instances.
Addr LowestNeeded(const MachineState& m, Addr cell, Addr top);
// The lowest data-stack address that the cells of a goal-side variable list (cell addresses
// ended by 0; 0 for no list) still need, from top down.
Addr LowestNeededByGoalList(const MachineState& m, Addr list, Addr top);
// The same for a rule-side list (offsets from CurData ended by kRuleListEnd).
Addr LowestNeededByRuleList(const MachineState& m, Addr list, Addr top);
// Builds the frame of the rule being entered (CurClause) on the main stack, with NewData as
// its data frame; CurFrame, CurData and DsTop follow it. False on main stack overflow. The
// size byte and the header are written at once; the scope slots are left as they are.
inline bool PushRuleFrame(MachineState& m, uint8_t origin, Addr caller, Addr callerFrame) {
  uint32_t size = RuleDef{PredDef{m.CurClause}}.frameSize();
  Addr sizeByte = PushEntry(m, size + 1);
  if (!sizeByte) return false;
  static_assert(RuleFrame::kHeaderSize == 13, "origin, data, caller, callerFrame");
  uint8_t head[1 + RuleFrame::kHeaderSize];
  head[0] = static_cast<uint8_t>(size);
  head[1] = origin;
  std::memcpy(head + 2, &m.NewData, 4);
  std::memcpy(head + 6, &caller, 4);
  std::memcpy(head + 10, &callerFrame, 4);
  std::memcpy(HostPtr(sizeByte, sizeof head), head, sizeof head);
  m.CurFrame = sizeByte + 1;
  m.DsTop = m.CurData = m.NewData;
  return true;
}
// True when a choice entry (not a rule frame) lies on the main stack from MsTop up to (not
// including) the byte at end.
bool ChoiceEntryBelow(const MachineState& m, Addr end);

// Undoes to mark and closes the output file: the abort result.
Step Aborted(MachineState& m);

// The built-in executors, by the low five bits of the node's code.
Step GoBuiltin(MachineState& m, FormulaNode node);
Step RuBuiltin(MachineState& m, FormulaNode node);

}  // namespace vesk
