/*
 * Turns the command line into one action: a help or version text, the interactive toplevel, the
 * watch loop, or a single compile and run. The single run loads both texts into a session, sets
 * the process-wide options, runs the compile sequence and turns its outcome into output and an
 * exit code. The session only carries the input; error lists and warnings are read back afterwards
 * from the process-wide compile and program state, so reporting must follow the compile it belongs
 * to.
 */
#include "cli/vesk_run.h"

#include "backend/listing.h"
#include "backend/warnings.h"
#include "cli/console_output.h"
#include "cli/exit_codes.h"
#include "cli/gnu_diagnostics.h"
#include "cli/run_goal.h"
#include "cli/toplevel.h"
#include "cli/watch.h"
#include "frontend/errors.h"
#include "model/options.h"
#include "model/program.h"
#include "workbench/load_text.h"

#ifndef VESK_VERSION
// Must be a string literal when the build defines it, because RunVeskRun joins it to the
// neighbouring literals.
#define VESK_VERSION "unknown"
#endif

namespace vesk::cli {

namespace {

int UsageError(const std::string& reason, std::FILE* err) {
  std::fprintf(err, "vesk-run: %s\n%s", reason.c_str(), UsageLines().c_str());
  return kExitUsage;
}

// Reads the file at path ("-": standard input) into text; on failure reports it with the
// reason and gives the exit code.
int LoadFile(const std::string& path, const char* what, std::string& text, std::FILE* err) {
  bool fromStdin = path == kStdinName;
  LoadResult loaded = fromStdin ? LoadStoredCopy(stdin) : LoadStoredCopy(path);
  if (!loaded.ok) {
    if (fromStdin)
      std::fprintf(err, "vesk-run: cannot read the %s from standard input (%s)\n", what,
                   loaded.reason.c_str());
    else
      std::fprintf(err, "vesk-run: cannot read the %s file '%s' (%s)\n", what, path.c_str(),
                   loaded.reason.c_str());
    return kExitCannotRead;
  }
  // Reached only on success, so a failed load leaves the caller's text as it was.
  text = std::move(loaded.text);
  return 0;
}

// The names --diagnostics=gnu gives the program and the goal.
DiagnosticNames NamesOf(const RunRequest& request) {
  auto shown = [](const std::string& path) { return path == kStdinName ? "<stdin>" : path; };
  DiagnosticNames names{shown(request.programPath), shown(request.goalPath)};
  // Same precedence as in LoadSession: goal text wins over a goal path, and with neither the name
  // is derived from the program's path. A program "-" with goal text gives "<stdin>" and "<goal
  // text>".
  if (request.goalText)
    names.goal = "<goal text>";
  else if (request.goalPath.empty())
    names.goal = DefaultGoalPath(request.programPath).value_or("");
  return names;
}

// The warnings text, and with --diagnostics=gnu the warnings' lines.
void ReportWarnings(const RunRequest& request, std::FILE* err) {
  if (Program().warnings.total == 0) return;
  WriteWithoutCr(err, WarningsText());
  if (request.gnuDiagnostics) WriteGnuDiagnostics(err, Severity::Warning, NamesOf(request));
}

// What -c prints after the compile sequence, and its exit code.
int ReportCompile(CompileOutcome outcome, const RunRequest& request, std::FILE* out, std::FILE* err,
                  const MoreSolutions& more) {
  // Only Compiled leaves the switch; the other listed outcomes return here, so neither a listing
  // nor a run follows them.
  switch (outcome) {
    case CompileOutcome::GoalErrors:
    case CompileOutcome::ProgramErrors:
    case CompileOutcome::LinkErrors:
      WriteWithoutCr(err, Compile().errorList);
      if (request.gnuDiagnostics) WriteGnuDiagnostics(err, Severity::Error, NamesOf(request));
      return kExitCompileFailed;
    case CompileOutcome::NoGoal:
      // The goal pass reports no error for a goal without a formula (an empty text, or
      // only constants and negated facts); the program was compiled and linked all the same.
      ReportWarnings(request, err);
      std::fputs("vesk-run: the goal text holds no goal\n", err);
      return kExitCompileFailed;
    case CompileOutcome::Compiled:
      break;
  }
  if (request.listing || request.extended) {
    std::FILE* to = request.csv ? err : out;  // with --csv standard output is the CSV only
    WriteWithoutCr(to, ListProgram(request.extended));
    // Flushed before the warnings are written, so that the listing comes first when both streams
    // end at the same place.
    std::fflush(to);
  }
  ReportWarnings(request, err);
  // Success without a run: the code only says that the program and goal compiled.
  if (request.compileOnly) return kExitSolution;
  std::fflush(err);
  return RunCompiledGoal(request, out, err, more);
}

}  // namespace

// Assigns false values too, so a repeated call in one process, as under --watch, keeps none of
// these settings from an earlier request.
void ApplyOptions(const RunRequest& request) {
  Options& options = CurrentOptions();
  options.mainChecked = request.mainSet;
  options.mainSize = request.mainSize;
  options.dataChecked = request.dataSet;
  options.dataSize = request.dataSize;
  options.listInternalCode = request.listing || request.extended;
  options.extendedList = request.extended;
  options.trace = request.trace;
  options.builtinTrace = request.builtinTrace;
  options.stacks = request.stacks;
  options.ds = request.ds;
  options.mapPlus = request.map;
  options.displayTime = request.time;
}

int LoadSession(const RunRequest& request, CompileSession& session, std::FILE* err) {
  std::string goalPath = request.goalPath;
  if (!request.goalText && goalPath.empty()) {
    std::optional<std::string> derived = DefaultGoalPath(request.programPath);
    // Tested before the derived name, so that "-" gets its own message whatever DefaultGoalPath
    // makes of it. Both checks come before any reading, so a missing goal is reported without
    // consuming standard input.
    if (request.programPath == kStdinName)
      return UsageError(
          "no goal given: with the program read from standard input, name the goal file or give -g",
          err);
    if (!derived)
      return UsageError("no goal given, and '" + request.programPath +
                            "' does not end in 'p' to name its goal file",
                        err);
    goalPath = *derived;
  }
  if (int code = LoadFile(request.programPath, "program", session.programText, err)) return code;
  session.programDir = DirectoryOf(request.programPath);
  if (request.goalText) {
    // With goal text given, no goal file is opened, even if the request also names one.
    session.goalText = JoinLinesWithCrLf(*request.goalText, false);
    return 0;
  }
  return LoadFile(goalPath, "goal", session.goalText, err);
}

int RunVeskRun(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  ParsedCommandLine parsed = ParseCommandLine(args);
  if (!parsed.error.empty()) return UsageError(parsed.error, err);
  const RunRequest& request = parsed.request;
  // The order decides when several modes are set: help, version, toplevel, watch, then the plain
  // run.
  if (request.help) {
    std::fputs(HelpText().c_str(), out);
    return kExitSolution;
  }
  if (request.version) {
    std::fputs("vesk-run " VESK_VERSION "\n", out);
    return kExitSolution;
  }
  if (request.interactive) return RunToplevel(request, out, err);
  if (request.watch) return WatchAndRun(request, out, err);
  return CompileAndRun(request, out, err);
}

int CompileAndRun(const RunRequest& request, std::FILE* out, std::FILE* err,
                  std::vector<std::string>* includes, const MoreSolutions& more) {
  CompileSession session;
  if (int code = LoadSession(request, session, err)) return code;
  ApplyOptions(request);
  CompileOutcome outcome = RunCompileSequence(session);
  // Paths are appended without clearing the vector, and before the outcome is reported, so a
  // failed compile still hands them over. When LoadSession fails, the vector stays untouched.
  if (includes)
    for (const IncludeRecord& record : LastIncludes()) includes->push_back(record.path);
  return ReportCompile(outcome, request, out, err, more);
}

}  // namespace vesk::cli
