// The back end's state and its reset.
#include "backend/back_end.h"

namespace vesk {

BackEndState gBackEnd;

void RelationState::ForgetOutcomes() {
  shape = nullptr;
  matches.clear();
  matched.clear();
  shapes.clear();
  statesByGroup.clear();
  outcomeByKey.clear();
  outcomes.clear();
  successorsByOutcomes.clear();
}

void RelationState::Reset() {
  relation = definition = callee = CellRegion{};
  trail.clear();
  recordingOff = false;
  group = excluded = 0;
  steps = depth = 0;
  factCursors.clear();
  // Numbering can restart at 0 only because ForgetOutcomes below drops the shapes, whose nodes
  // keep numbers of earlier evaluations.
  evaluation = 0;
  groupStates = 0;
  ForgetOutcomes();
  work = evaluationWork = 0;
  stopped = false;
}

void BackEndState::Reset() {
  calls.Reset();
  // Items and capacity stay, so the array's memory is reused.
  working.count = 0;
  temporal = TemporalTable{};
  relations.Reset();
  // The fact cursors that may point into these indexes were dropped by relations.Reset above.
  groupIndexes.clear();
  chains.Reset();
  flatExprs.Reset();
  heads.Reset();
  printColumn = 0;
}

}  // namespace vesk
