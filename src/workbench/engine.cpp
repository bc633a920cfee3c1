// The one reset of every subsystem's state.
#include "workbench/engine.h"

#include "backend/back_end.h"
#include "backend/eval.h"
#include "frontend/front_end.h"
#include "machine/output.h"
#include "machine/state.h"
#include "machine/trace.h"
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
  Trace().Reset();    // the trace counters and page
  Machine().Reset();  // the registers; the run's stacks keep their blocks
  Output().Reset();   // the written-output text and the output file
  SetPhase('P');
}

}  // namespace vesk
