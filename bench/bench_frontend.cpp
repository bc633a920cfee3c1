// Times the compile of one program and its goal (PROGRAM with its last character "g"):
// the front end's two passes alone, and the whole compile sequence with linking; then
// the peak resident size of the process.
// Usage: bench_frontend PROGRAM.vkp [REPEATS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "frontend/directives.h"
#include "frontend/errors.h"
#include "frontend/lexer.h"
#include "frontend/passes.h"
#include "model/program.h"
#include "model/symbols.h"
#include "workbench/compile_sequence.h"
#include "workbench/engine.h"
#include "workbench/load_text.h"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The goal pass and the program pass over the stored copies, without linking.
void FrontEndPasses(const std::string& goal, const std::string& program, const std::string& dir) {
  // Each call starts from a fresh engine, so a repeat does not meet what the previous one stored.
  vesk::ResetEngine();
  vesk::SetIncludeBase(dir);
  // The lexer is handed a pointer to the caller's string, which has to stay alive and unchanged
  // while the pass reads it.
  vesk::SetLexerText(&goal);
  vesk::CompileGoal();
  vesk::SetLexerText(&program);
  vesk::CompileProgram();
}

vesk::CompileOutcome WholeSequence(const std::string& goal, const std::string& program,
                                   const std::string& dir) {
  vesk::CompileSession session;
  session.programText = program;
  session.goalText = goal;
  session.programDir = dir;
  return vesk::RunCompileSequence(session);
}

// VmHWM of /proc/self/status in KiB, 0 when it cannot be read.
long PeakResidentKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  // rfind at position 0 tests only the start of the line. The prefix has six characters, so atol
  // begins after the colon, skips the blanks and stops at the unit: "VmHWM:  20480 kB" gives
  // 20480, which main prints as 20.0.
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

// Replaces text even when loading fails, after printing the reason, so callers must go by the
// result.
bool Load(const std::string& path, std::string& text) {
  vesk::LoadResult loaded = vesk::LoadStoredCopy(path);
  if (!loaded.ok) std::fprintf(stderr, "cannot read %s: %s\n", path.c_str(), loaded.reason.c_str());
  text = std::move(loaded.text);
  return loaded.ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: bench_frontend PROGRAM.vkp [REPEATS]\n");
    return 64;
  }
  std::string programPath = argv[1];
  // atoi gives 0 for a word, which max raises to 1, so the loop runs at least once and the
  // starting values of the best times never reach the output.
  int repeats = argc == 3 ? std::max(1, std::atoi(argv[2])) : 3;
  std::string program, goal;
  std::optional<std::string> goalPath = vesk::DefaultGoalPath(programPath);
  if (!goalPath) {
    std::fprintf(stderr, "%s: the name must end in 'p'\n", programPath.c_str());
    return 64;
  }
  if (!Load(programPath, program) || !Load(*goalPath, goal)) return 66;
  std::string dir = vesk::DirectoryOf(programPath);
  double megabytes = static_cast<double>(program.size() + goal.size()) / 1e6;

  // Larger than any real time, so the first repeat replaces both; keeping the minimum filters out
  // runs slowed by other load.
  double bestFront = 1e300, bestWhole = 1e300;
  vesk::CompileOutcome outcome = vesk::CompileOutcome::Compiled;
  for (int i = 0; i < repeats; ++i) {
    Clock::time_point start = Clock::now();
    FrontEndPasses(goal, program, dir);
    bestFront = std::min(bestFront, SecondsSince(start));
    start = Clock::now();
    outcome = WholeSequence(goal, program, dir);
    bestWhole = std::min(bestWhole, SecondsSince(start));
  }
  std::printf("%s: %.2f MB, best of %d\n", programPath.c_str(), megabytes, repeats);
  std::printf("  front end     %8.3f s  %8.2f MB/s\n", bestFront, megabytes / bestFront);
  std::printf("  with linking  %8.3f s  %8.2f MB/s\n", bestWhole, megabytes / bestWhole);
  // A high-water mark of the whole process: it covers the repeats of both measurements, not one
  // compile.
  std::printf("  peak resident %8.1f MB\n", static_cast<double>(PeakResidentKiB()) / 1024);
  // outcome is that of the last repeat. The timings are printed even after a failed compile; at
  // most 2000 bytes of the error list follow.
  if (outcome != vesk::CompileOutcome::Compiled) {
    std::printf("  the compile did not succeed (outcome %d):\n%.2000s\n", static_cast<int>(outcome),
                vesk::Compile().errorList.c_str());
    return 1;
  }
  return 0;
}
