// The compile sequence: what it recompiles, when it skips, and how the program pass ends.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "frontend/errors.h"
#include "model/options.h"
#include "model/program.h"
#include "support/fake_toolkit.h"
#include "support/temp_dir.h"
#include "support/texts.h"
#include "workbench/compile_sequence.h"

namespace vesk {
namespace {

namespace fs = std::filesystem;

constexpr const char* kProgramHeader = "  Errors in Program:\r\n";
constexpr const char* kGoalHeader = "  Errors in Goal:\r\n";
// Put into the error list before a compile: a pass that runs replaces it with its header.
constexpr const char* kUntouched = "(no pass ran)";

class CompileSequenceTest : public test::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    CurrentOptions() = Options{};
    session_.programDir = dir_.path().string();
  }
  void TearDown() override { CurrentOptions() = Options{}; }

  // Runs the compile sequence; the header left in the error list tells the last pass
  // that ran ("program", "goal" or "none").
  CompileOutcome Compile(std::string& lastPass) {
    vesk::Compile().errorList = kUntouched;
    CompileOutcome outcome = RunCompileSequence(session_);
    const std::string& list = vesk::Compile().errorList;
    lastPass = list.rfind(kProgramHeader, 0) == 0 ? "program"
               : list.rfind(kGoalHeader, 0) == 0  ? "goal"
               : list == kUntouched               ? "none"
                                                  : "?";
    return outcome;
  }

  // Compiles and requires the outcome and whether the program was compiled again.
  void ExpectCompile(CompileOutcome outcome, bool recompiled, const char* step) {
    std::string lastPass;
    EXPECT_EQ(Compile(lastPass), outcome) << step << "\n" << vesk::Compile().errorList;
    EXPECT_EQ(lastPass, recompiled ? "program" : "none") << step;
  }

  CompileSession session_;
  test::ScopedFakeToolkit toolkit_;
};

TEST_F(CompileSequenceTest, RecompilesWhenATextOrAnIncludeFileChanged) {
  fs::path lib = Write("lib.vkp", "q(a).\n");
  session_.programText = "#include 'lib.vkp'\r\np(X) :- q(X).\r\n";
  session_.goalText = "p(X).\r\n";
  ExpectCompile(CompileOutcome::Compiled, true, "first compile");
  ExpectCompile(CompileOutcome::Compiled, false, "nothing changed");

  session_.programChanged = true;
  ExpectCompile(CompileOutcome::Compiled, true, "program text edited");
  session_.goalChanged = true;
  ExpectCompile(CompileOutcome::Compiled, true, "goal text edited");
  ExpectCompile(CompileOutcome::Compiled, false, "nothing changed after the edits");

  // Same size, another modification time.
  fs::file_time_type recorded = fs::last_write_time(lib);
  Write("lib.vkp", "q(b).\n");
  fs::last_write_time(lib, recorded + std::chrono::seconds(2));
  ExpectCompile(CompileOutcome::Compiled, true, "include file touched");
  ExpectCompile(CompileOutcome::Compiled, false, "nothing changed after the touch");

  // Same modification time, another size.
  recorded = fs::last_write_time(lib);
  Write("lib.vkp", "q(abc).\n");
  fs::last_write_time(lib, recorded);
  ExpectCompile(CompileOutcome::Compiled, true, "include file of another size");
  ExpectCompile(CompileOutcome::Compiled, false, "nothing changed after the resize");

  // A missing file forces the compile, which then reports it; the failed pass keeps the
  // program marked, so every later compile runs again until it succeeds.
  fs::remove(lib);
  ExpectCompile(CompileOutcome::ProgramErrors, true, "include file removed");
  EXPECT_TRUE(test::ErrorListHas("Failed to open the include file 'lib.vkp'"));
  ExpectCompile(CompileOutcome::ProgramErrors, true, "include file still missing");
  Write("lib.vkp", "q(a).\n");
  ExpectCompile(CompileOutcome::Compiled, true, "include file back");
  ExpectCompile(CompileOutcome::Compiled, false, "nothing changed at the end");
}

TEST_F(CompileSequenceTest, NestedIncludeFilesAreWatchedToo) {
  Write("outer.vkp", "#include 'inner.vkp'\n");
  fs::path inner = Write("inner.vkp", "q(a).\n");
  session_.programText = "#include 'outer.vkp'\r\np(X) :- q(X).\r\n";
  session_.goalText = "p(X).\r\n";
  ExpectCompile(CompileOutcome::Compiled, true, "first compile");
  ExpectCompile(CompileOutcome::Compiled, false, "nothing changed");
  Write("inner.vkp", "q(a). q(b).\n");
  ExpectCompile(CompileOutcome::Compiled, true, "inner file grew");
  ExpectCompile(CompileOutcome::Compiled, false, "nothing changed after it grew");
}

TEST_F(CompileSequenceTest, GoalWithoutFormulaStillCompilesTheProgramOnce) {
  session_.programText = "p(a).\r\n";
  for (const char* goal : {"", "c = 5.\r\n", "~q(a), c = 1.\r\n"}) {
    session_.goalText = goal;
    session_.goalChanged = true;
    ExpectCompile(CompileOutcome::NoGoal, true, goal);
    EXPECT_FALSE(session_.goalPresent) << goal;
    ExpectCompile(CompileOutcome::NoGoal, false, goal);
  }
  session_.goalText = "p(X).\r\n";
  session_.goalChanged = true;
  ExpectCompile(CompileOutcome::Compiled, true, "goal with a formula");
}

TEST_F(CompileSequenceTest, GoalErrorsStopBeforeTheProgramAndKeepTheMarks) {
  session_.programText = "p(a).\r\n";
  session_.goalText = "p(X), q(Y).\r\n";
  std::string lastPass;
  EXPECT_EQ(Compile(lastPass), CompileOutcome::GoalErrors);
  EXPECT_EQ(lastPass, "goal");
  EXPECT_TRUE(session_.goalPresent);
  EXPECT_EQ(Compile(lastPass), CompileOutcome::GoalErrors);
  EXPECT_EQ(lastPass, "goal") << "an unchanged goal that failed is compiled again";
}

TEST_F(CompileSequenceTest, StackDirectivesReplaceTheOptionsOnlyAfterASuccessfulPass) {
  CurrentOptions().mainSize = 7;
  CurrentOptions().dataSize = 9;
  session_.programText = "#data = 3\r\np(a).\r\np(0hz).\r\n";
  session_.goalText = "#main = 20\r\np(X).\r\n";
  ExpectCompile(CompileOutcome::ProgramErrors, true, "program with an error");
  EXPECT_EQ(CurrentOptions().mainSize, 7u);
  EXPECT_EQ(CurrentOptions().dataSize, 9u);

  session_.programText = "#data = 3\r\np(a).\r\n";
  session_.programChanged = true;
  ExpectCompile(CompileOutcome::Compiled, true, "program without errors");
  EXPECT_TRUE(CurrentOptions().mainChecked);
  EXPECT_EQ(CurrentOptions().mainSize, 20u);
  EXPECT_TRUE(CurrentOptions().dataChecked);
  EXPECT_EQ(CurrentOptions().dataSize, 3u);

  // The requests belong to one compilation: the next one starts without them.
  session_.programText = "p(a).\r\n";
  session_.goalText = "p(X).\r\n";
  session_.goalChanged = true;
  ExpectCompile(CompileOutcome::Compiled, true, "texts without directives");
  EXPECT_EQ(Program().mainDirective, 0u);
  EXPECT_EQ(Program().dataDirective, 0u);
}

// Statement i (from 1) is "p<i>(0hz)." when bad, else "p<i>(a).".
std::string Statements(int count, int good) {
  std::string text;
  for (int i = 1; i <= count; ++i)
    text += "p" + std::to_string(i) + (i == good ? "(a).\r\n" : "(0hz).\r\n");
  return text;
}

TEST_F(CompileSequenceTest, ProgramPassEndsAtTheStatementOfThe100thError) {
  // 99 errors, a good statement, the 100th error, then statements never read.
  session_.programText = Statements(103, 100) + "#include 'never.vkp'\r\n";
  session_.goalText = "p1(X).\r\n";
  ExpectCompile(CompileOutcome::ProgramErrors, true, "100 errors");
  const std::string& list = vesk::Compile().errorList;
  EXPECT_EQ(vesk::Compile().errorCount, 100u);
  EXPECT_NE(list.find("\r\n  p99(0hz).\r\n"), std::string::npos);
  EXPECT_NE(list.find("\r\n  p101(0hz).\r\n"), std::string::npos)
      << "the 99th error ended the pass";
  EXPECT_EQ(list.find("p102"), std::string::npos) << "the pass went on after the 100th error";
  EXPECT_EQ(list.find("never.vkp"), std::string::npos);
}

}  // namespace
}  // namespace vesk
