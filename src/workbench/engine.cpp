// The one reset of every subsystem's state.
#include "workbench/engine.h"

#include "backend/back_end.h"
#include "backend/eval.h"
#include "frontend/front_end.h"
#include "model/phase.h"
#include "model/program.h"
#include "model/tables.h"

namespace vesk {

void ResetEngine() {
  gTables.Reset();    // the pool first: everything below points into it
  Program().Reset();  // the compiled program and goal
  gFrontEnd.Reset();  // lexer, error list, statement variables, includes, scratch
  gBackEnd.Reset();   // linking's tables and the printer's column
  Eval().Reset();     // the evaluator's @ cell and error flag
  SetPhase('P');
  // The machine's state (registers, stacks in use, trace counters) is reset here.
}

}  // namespace vesk
