// The machine across runs: many goals in one process in any order, and the abort flag
// stopping loops that make no calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/vesk_run.h"
#include "machine/run.h"
#include "machine/state.h"
#include "model/program.h"
#include "model/space.h"
#include "support/compile_texts.h"
#include "support/engine_test.h"
#include "support/fake_toolkit.h"
#include "support/temp_dir.h"

namespace vesk::test {
namespace {

namespace fs = std::filesystem;

std::string ReadStream(std::FILE* f) {
  std::string text;
  std::rewind(f);
  for (int c; (c = std::fgetc(f)) != EOF;) text.push_back(static_cast<char>(c));
  return text;
}

struct RunOutput {
  int code;
  std::string out;
};

// Runs vesk-run in this process on a fixture folder's program and goal.
RunOutput RunFolder(const fs::path& dir) {
  std::vector<std::string> args;
  std::istringstream lines(ReadFileText(dir / "args"));
  for (std::string line; std::getline(lines, line);) args.push_back(line);
  args.push_back((dir / "prog.vkp").string());
  args.push_back((dir / "goal.vkg").string());
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  int code = cli::RunVeskRun(args, out, err);
  RunOutput result{code, ReadStream(out)};
  std::fclose(out);
  std::fclose(err);
  return result;
}

std::vector<fs::path> MachineFixtures() {
  std::vector<fs::path> dirs;
  for (const auto& entry : fs::directory_iterator(fs::path(VESK_SOURCE_DIR) / "tests/fixtures"))
    if (entry.path().filename().string().rfind("ma_", 0) == 0) dirs.push_back(entry.path());
  std::sort(dirs.begin(), dirs.end());
  return dirs;
}

class MachineRuns : public EngineTest {};

// Every run starts from label 0 on whatever the previous run left behind (a solution, the
// end, an overflow): the outputs must not depend on the order.
TEST_F(MachineRuns, ManyGoalsInOneProcessInAnyOrder) {
  std::vector<fs::path> dirs = MachineFixtures();
  ASSERT_FALSE(dirs.empty());
  std::vector<fs::path> order = dirs;
  order.insert(order.end(), dirs.begin(), dirs.end());
  std::shuffle(order.begin(), order.end(), std::mt19937(12345));
  for (const fs::path& dir : order) {
    SCOPED_TRACE(dir.filename().string());
    RunOutput run = RunFolder(dir);
    int expectedCode = fs::exists(dir / "code") ? std::stoi(ReadFileText(dir / "code")) : 0;
    EXPECT_EQ(run.code, expectedCode);
    EXPECT_EQ(run.out, ReadFileText(dir / "stdout"));
  }
}

// Loops that make no call poll the abort flag while backtracking.
TEST_F(MachineRuns, AbortStopsLoopsWithoutCalls) {
  for (const char* goal : {"repeat * fail.", "loop.", "for(X, 1, 2147483647, 0) * fail."}) {
    SCOPED_TRACE(goal);
    ResetEngine();
    ASSERT_EQ(CompileTexts("loop :- repeat * fail.\n", goal), CompileOutcome::Compiled);
    StartRun();
    std::thread stopper([] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      RequestAbort();
    });
    int32_t code = vesk::Run();
    stopper.join();
    EXPECT_EQ(code, kRunAborted);
  }
}

// A host's budget of abort polls ends a run that would never end; a run that ends within
// its budget is not touched by it.
TEST_F(MachineRuns, PollBudgetEndsEveryRun) {
  const char* program = "loop :- repeat * fail.\nn(1).\nn(2).\nn(3).\n";
  for (const char* goal : {"repeat * fail.", "loop.", "for(X, 1, 2147483647, 0) * fail."}) {
    SCOPED_TRACE(goal);
    ResetEngine();
    ASSERT_EQ(CompileTexts(program, goal), CompileOutcome::Compiled);
    StartRun();
    Machine().pollBudget = 1000;
    EXPECT_EQ(vesk::Run(), kRunAborted);
  }
  ResetEngine();
  ASSERT_EQ(CompileTexts(program, "n(X) * fail."), CompileOutcome::Compiled);
  StartRun();
  Machine().pollBudget = 1000;
  EXPECT_EQ(vesk::Run(), kRunNoMore);
  EXPECT_GT(Machine().pollBudget, 0u);
}

// Corrupted machine state ends in the failure box that names the routine and the value.
TEST_F(MachineRuns, InternalFaultsEndInTheFailureBox) {
  struct Case {
    const char* what;
    void (*corrupt)();
    const char* text;
  };
  const Case cases[] = {
      {"a label no point uses", [] { Machine().label = 205; },
       "Run failure: Run - Illegal label - CD"},
      {"a main-stack byte above the entry tags",
       [] {
         Machine().label = -1;
         Wr8(Machine().MsTop, 0xFA);
       },
       "Run failure: BackTrack - Illegal contents of stack - FA"},
      {"a trail kind above the NextBox kinds",
       [] {
         MachineState& m = Machine();
         m.label = -1;
         Wr8(m.SsTop, 60);
         Wr32(m.SsTop + 1, 0);
         m.SsTop += 5;
         Wr8(m.MsTop - 1, 0xF3);  // a repeat entry whose retry undoes the trail first
         RepeatEntry e{m.MsTop - 22};
         e.set_tag(kEntryGoalRepeat);
         e.set_node(m.CurGoal);
         e.set_mode(kRepeatCount);
         e.set_count(0);
         FormulaNode{m.CurGoal}.set_SavedDs(m.DsTop);
         FormulaNode{m.CurGoal}.set_SavedSs(m.SsBase);
         m.MsTop -= 22;
       },
       "Run failure: RestoreAllS - Illegal contents of stack - 3C"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetEngine();
    ASSERT_EQ(CompileTexts("p(1).\n", "p(X).\n"), CompileOutcome::Compiled);
    StartRun();
    ASSERT_EQ(vesk::Run(), kRunSolution);
    ScopedFakeToolkit toolkit;
    c.corrupt();
    try {
      vesk::Run();
      ADD_FAILURE() << "no failure box";
    } catch (const TerminatedError& e) {
      EXPECT_EQ(e.exitCode, kExitInternalFailure);
      EXPECT_NE(e.lastText.find(c.text), std::string::npos) << e.lastText;
    }
  }
}

}  // namespace
}  // namespace vesk::test
