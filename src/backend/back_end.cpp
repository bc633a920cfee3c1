// The back end's state and its reset.
#include "backend/back_end.h"

namespace vesk {

BackEndState gBackEnd;

void RelationState::Reset() {
  relation = definition = callee = CellRegion{};
  trail.clear();
  recordingOff = false;
  group = excluded = 0;
  steps = depth = 0;
  factCursors.clear();
  evaluation = 0;
  shape = nullptr;
  matches.clear();
  matched.clear();
  groupStates = 0;
  shapes.clear();
  statesByGroup.clear();
  outcomeByKey.clear();
  outcomes.clear();
  successorsByOutcomes.clear();
  work = evaluationWork = 0;
  stopped = false;
}

void BackEndState::Reset() {
  calls.Reset();
  working.count = 0;
  temporal = TemporalTable{};
  relations.Reset();
  groupIndexes.clear();
  printColumn = 0;
}

}  // namespace vesk
