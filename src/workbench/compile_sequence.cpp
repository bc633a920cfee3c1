// The compile sequence: decides what must be recompiled, runs the passes and links.
#include "workbench/compile_sequence.h"

#include "backend/link.h"
#include "backend/warning_places.h"
#include "frontend/errors.h"
#include "frontend/lexer.h"
#include "frontend/passes.h"
#include "model/program.h"
#include "model/symbols.h"
#include "workbench/engine.h"

namespace vesk {

namespace {

// True when an include file of the last program pass is gone or differs in time or size.
bool IncludesChanged(const std::vector<IncludeRecord>& includes) {
  for (const IncludeRecord& record : includes) {
    IncludeRecord now;
    if (!record.statOk || !ReadFileStamp(record.path, now)) return true;
    if (now.mtime != record.mtime || now.size != record.size) return true;
  }
  return false;
}

}  // namespace

CompileOutcome RunCompileSequence(CompileSession& session) {
  if (session.goalChanged) session.goalPresent = true;
  bool needed = session.programChanged || session.goalChanged || IncludesChanged(session.includes);
  session.recompiled = needed;
  if (needed) {
    ResetEngine();
    // The reset drops the compiled program, so the program is always compiled again.
    session.programChanged = true;
    session.needsLink = true;
    if (session.goalPresent) {
      SetLexerText(&session.goalText);
      int goalFailed = CompileGoal();
      session.goalPresent = Compile().goalPresent;
      if (goalFailed && session.goalPresent) return CompileOutcome::GoalErrors;
    }
    SetLexerText(&session.programText);
    SetIncludeBase(session.programDir);
    int programFailed = CompileProgram();
    session.includes = LastIncludes();
    if (programFailed) return CompileOutcome::ProgramErrors;
    session.programChanged = false;
    session.goalChanged = false;
  }
  if (session.needsLink) {
    if (Link() != 0) {
      session.programChanged = true;
      return CompileOutcome::LinkErrors;
    }
    session.needsLink = false;
    PlaceUnresolvedCalls();
  }
  return session.goalPresent ? CompileOutcome::Compiled : CompileOutcome::NoGoal;
}

}  // namespace vesk
