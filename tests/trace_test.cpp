// The trace counters driving a real run: pages of one line, skipping, resuming right after
// the line that paused, and the trace built-in under the Built-in Trace option.
#include "machine/trace.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/run.h"
#include "machine/state.h"
#include "model/options.h"
#include "model/phase.h"
#include "support/compile_texts.h"
#include "support/engine_test.h"

namespace vesk {
namespace {

// One solution, six trace lines before it and two after.
constexpr const char* kProgram =
    "p(a, 1).\n"
    "p(b, 2).\n"
    "s(b).\n"
    "s(c).\n";
constexpr const char* kGoal = "p(X, N) * s(X).\n";
// The goal's first three lines: X is a when s(X) is tried.
constexpr const char* kFirstLines =
    "\r\nGo.F+ p(X{a},N{1}) <- F p(a,1)\r\n"
    "\r\nGo.F- s(X{a}) <- F s(b)\r\n"
    "\r\nGo.F- s(X{a}) <- F s(c)\r\n";

class TraceTest : public test::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    Restart(kGoal);
  }
  void TearDown() override { CurrentOptions().builtinTrace = false; }

  // Runs to the end; each pause's page is one element, the page left at a solution or at
  // the end is added to the element being built.
  std::vector<std::string> RunCollectingPages(int& solutions) {
    std::vector<std::string> pages;
    std::string pending;
    solutions = 0;
    for (int32_t code = vesk::Run();; code = vesk::Run()) {
      pending += Trace().page;
      Trace().page.clear();
      if (code == kRunTracePause) {
        pages.push_back(pending);
        pending.clear();
        NextTrace(static_cast<int32_t>(Trace().StepsPerPause));
        continue;
      }
      if (code != kRunSolution) break;
      ++solutions;
    }
    if (!pending.empty()) pages.push_back(pending);
    return pages;
  }

  // A new run of goal over kProgram, compiled afresh (compiling resets the engine).
  static void Restart(const char* goal) {
    ASSERT_EQ(test::CompileTexts(kProgram, goal), CompileOutcome::Compiled);
    SetPhase('R');
    StartRun();
  }

  static std::string Joined(const std::vector<std::string>& pages, size_t from = 0) {
    std::string all;
    for (size_t i = from; i < pages.size(); ++i) all += pages[i];
    return all;
  }
};

TEST_F(TraceTest, PageOfOneLinePausesAfterEveryLineAndResumesAfterIt) {
  int solutions;
  StartTrace(true, 1);
  std::vector<std::string> single = RunCollectingPages(solutions);
  EXPECT_EQ(solutions, 1);
  // Every pause holds exactly one line: a leading and a trailing line end.
  ASSERT_EQ(single.size(), 8u);
  for (const std::string& page : single)
    EXPECT_EQ(page.find("\r\n\r\n"), std::string::npos) << page;
  EXPECT_EQ(single[0] + single[1] + single[2], kFirstLines);

  // The same run on one large page writes the same bytes: each resume went on right after
  // the line that paused, neither repeating nor losing a step.
  Restart(kGoal);
  StartTrace(true, 500);
  std::vector<std::string> whole = RunCollectingPages(solutions);
  ASSERT_EQ(whole.size(), 1u);
  EXPECT_EQ(whole[0], Joined(single));
}

TEST_F(TraceTest, SkippedPointsWriteNothingAndDoNotCountTowardsThePause) {
  int solutions;
  StartTrace(true, 1);
  std::vector<std::string> lines = RunCollectingPages(solutions);

  Restart(kGoal);
  StartTrace(true, 2);
  NextTrace(-3);
  EXPECT_EQ(Trace().SkipCount, 3u);
  EXPECT_EQ(Trace().StepsLeft, 2u);
  // The first pause comes after the fourth and fifth lines, not after the second.
  ASSERT_EQ(vesk::Run(), kRunTracePause);
  EXPECT_EQ(Trace().page, lines[3] + lines[4]);
  Trace().page.clear();
  NextTrace(0);  // tracing off: the run goes on without lines or pauses
  EXPECT_EQ(vesk::Run(), kRunSolution);
  EXPECT_EQ(Trace().page, "");
}

TEST_F(TraceTest, TraceBuiltinSwitchesTracingOnOnlyUnderTheBuiltinTraceOption) {
  for (bool option : {false, true}) {
    Restart("p(X, N) * trace * s(X).\n");
    CurrentOptions().builtinTrace = option;
    StartTrace(false, 500);
    int solutions;
    std::string text = Joined(RunCollectingPages(solutions));
    EXPECT_EQ(solutions, 1);
    if (!option) {
      EXPECT_EQ(text, "");
      continue;
    }
    // Tracing starts after the first alternative of p reached trace.
    EXPECT_EQ(text.rfind("\r\nGo.F- s(X{a}) <- F s(b)\r\n", 0), 0u) << text;
    EXPECT_EQ(text.find("Go.F+ p(X{a}"), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace vesk
