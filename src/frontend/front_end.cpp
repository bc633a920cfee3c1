// The front end's state and its reset.
#include "frontend/front_end.h"

namespace vesk {

FrontEndState gFrontEnd;

void IncludeState::Reset() {
  base.clear();
  records.clear();
}

void FrontEndState::Reset() {
  lexer.Reset();
  errors.Reset();
  stmtVars.Reset();
  formulas.Reset();
  head = HeadState{};
  lastHead = HeadState{};
  nesting = 0;
  includes.Reset();
  scratch.Reset();
  match.Reset();
  sources.Reset();
}

}  // namespace vesk
