// The workbench logic against a recording window: commands, result codes, the rings, the
// prompts, files in a temporary folder, VESK.cfg and the faults the window must not have.
#include "workbench/workbench.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "backend/listing.h"
#include "machine/run.h"
#include "model/options.h"
#include "support/fake_toolkit.h"
#include "support/temp_dir.h"
#include "workbench/config.h"
#include "workbench/files.h"
#include "workbench/window_command_line.h"
#include "workbench/workbench_state.h"

namespace vesk::test {
namespace {

using namespace wb;
using namespace wb::ctl;

// Drives a real Workbench through a FakeWindow and checks what it leaves on the window, in its
// state and in files of a temporary folder. A test fills in controls, sends a command and lets the
// fake pump the run steps, whose codes come back to the workbench through the deliver callback;
// then it reads the window and S(). Answers for file dialogs and message boxes are queued before
// the command that uses them. Looped cases open a fresh workbench per row where rows must not
// affect each other. The last tests check the configuration text, its place on disk and the
// command line without the fixture.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Holds one window and one workbench per test. The helpers split into those that only notify the
// workbench and those that also pump, so a test can choose whether a step has run by the time it
// looks.
class WorkbenchTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    InstallToolkit(&win);
    OpenWorkbench();
  }
  // The workbench goes first, while the toolkit it was opened with is still installed. The options
  // are one object shared by the whole process, so they are put back to defaults or a test that
  // changed them would colour the next one.
  void TearDown() override {
    bench.reset();
    InstallToolkit(nullptr);
    CurrentOptions() = Options{};
  }
  // Can be called again inside a test for a fresh start. The paths stay the same within a test, so
  // a configuration that one workbench wrote on quitting is read by the one opened after it.
  void OpenWorkbench() {
    WorkbenchPaths paths;
    paths.executableDir = dir_.path().string();
    paths.configOverride = Path("VESK.cfg");
    paths.stateHome = Path("state");
    bench.reset();  // one workbench at a time: the stop hook belongs to the newest
    // Assigning a new FakeWindow drops queued answers, recorded boxes and control contents but
    // keeps the object's address, so the installed toolkit pointer stays valid. It also drops the
    // callbacks, which is why deliver is set again below.
    win = FakeWindow{};
    bench = std::make_unique<Workbench>(win, paths);
    // Closes the loop of a run: the code of each finished step goes back to the workbench, which
    // decides whether to start another. It captures the fixture, not the workbench, so it follows
    // bench when that is replaced.
    win.deliver = [this](int32_t code) { bench->OnRunStep(code); };
    bench->Open();
  }
  std::string Path(const std::string& name) const { return (dir_.path() / name).string(); }
  const Workbench::State& S() const { return bench->state(); }

  // Types the texts into the editors, as a user would.
  void Type(const std::string& program, const std::string& goal) {
    Edit(ProgramEdit, program);
    Edit(GoalEdit, goal);
  }
  // The text is put straight into the fake control, so the edit notice has to be sent by hand.
  // Controls that are read later without such a notice, such as the input line or the size fields,
  // are set directly in the tests.
  void Edit(int editor, const std::string& text) {
    win.At(editor).text = text;
    bench->OnTextEdited(editor);
  }
  // Presses control id and lets the steps it starts run.
  void Press(int id) {
    // The command may only leave a step pending; Pump below is what runs it. A test that needs the
    // step still pending calls OnCommand itself.
    bench->OnCommand(id);
    win.Pump();
  }
  // The box is set before the command goes out, as a toolkit changes a check box before reporting
  // the click.
  void Check(int id, bool on) {
    win.At(id).checked = on;
    Press(id);
  }
  // The argument is a position in the list and not an amount: Next(3) picks "   10" in the
  // solution list and so asks for ten more solutions.
  void Next(int entry) {
    win.At(NextList).selected = entry;
    Press(NextButton);
  }
  // Gives the text of the newest box, or an empty string when none was asked, so a check on it
  // fails cleanly instead of reading an empty list.
  std::string Box() const { return win.asked.empty() ? "" : win.asked.back().text; }

  // Declared before bench because members are destroyed in reverse order: the workbench was built
  // on this window and must go before it.
  FakeWindow win;
  std::unique_ptr<Workbench> bench;
};

// Written with CR LF, the line ends the editors hold. Three facts give p(X) exactly three
// solutions, and after the third no candidate is left.
constexpr const char* kThree = "p(1).\r\np(2).\r\np(3).";

// ---- opening, views and caption ------------------------------------------------------------

TEST_F(WorkbenchTest, OpensOnTheSourceViewWithTheStartStates) {
  EXPECT_EQ(win.page, View::Source);
  EXPECT_EQ(win.caption, "VESK");
  EXPECT_FALSE(win.At(ProgramSave).enabled);
  EXPECT_FALSE(win.At(GoalSave).enabled);
  EXPECT_FALSE(win.Visible(AbortButton));
  EXPECT_FALSE(win.Visible(NextButton));
  EXPECT_FALSE(win.Visible(InputEdit));
  EXPECT_EQ(win.At(ErrorsButton).text, "---");
  EXPECT_FALSE(win.At(ResultButton).enabled);
  EXPECT_EQ(win.At(CompileButton).text, "Comp&ile");
  EXPECT_EQ(win.At(ProgramSaveAs).text, "Save As ");
  EXPECT_EQ(win.focus, ProgramEdit);
}

// Extensions are left out of the caption, and a goal whose name differs from the program's in case
// alone counts as the same: demo.vkp with Demo.vkg shows just "demo".
TEST_F(WorkbenchTest, CaptionNamesProgramAndADifferentGoal) {
  struct Case {
    const char* program;
    const char* goal;
    const char* caption;
  } cases[] = {
      {"demo.vkp", "Demo.vkg", "VESK    demo"},
      {"demo.vkp", "other.vkg", "VESK    demo    other"},
      {nullptr, "other.vkg", "VESK    other"},
  };
  for (const Case& c : cases) {
    OpenWorkbench();
    // The two files are opened by separate calls, so this also checks that opening a goal by
    // itself leaves the loaded program's name in the caption.
    if (c.program) bench->OpenFiles(Write(c.program, "p(1)."), "");
    bench->OpenFiles("", Write(c.goal, "p(X)."));
    EXPECT_EQ(win.caption, c.caption) << c.goal;
  }
}

// ---- Compile ------------------------------------------------------------------------------

TEST_F(WorkbenchTest, CompileShowsErrorsWarningsListingOrTheGoalEditor) {
  struct Case {
    const char* program;
    const char* goal;
    bool listing;
    View view;
    const char* errorsButton;
  } cases[] = {
      {"p(1).", "p(X).", false, View::Source, "---"},
      {"p(1", "p(X).", false, View::Errors, "&Errors"},
      {"p(1).", "q(", false, View::Errors, "&Errors"},
      {"p(1).", "p(X).", true, View::Source, "Cod&e"},
      {"p(1).", "", false, View::Source, "---"},
  };
  // An error in either text switches to the Errors view. A listing is offered under the same
  // button as "Cod&e" but leaves the Source view up, and "---" stands when there is nothing to
  // show.
  for (const Case& c : cases) {
    OpenWorkbench();
    if (c.listing) Check(ListCodeCheck, true);
    Type(c.program, c.goal);
    Press(CompileButton);
    EXPECT_EQ(win.page, c.view) << c.program << " / " << c.goal;
    EXPECT_EQ(win.At(ErrorsButton).text, c.errorsButton) << c.program << " / " << c.goal;
    if (c.view == View::Errors) {
      EXPECT_FALSE(win.At(ErrorsBox).text.empty());
    }
  }
  // This looks at the window of the last row, so the row with the empty goal has to stay at the
  // end of the table.
  EXPECT_EQ(win.focus, GoalEdit);  // the empty goal
}

// ---- Run and the result codes ---------------------------------------------------------------

TEST_F(WorkbenchTest, RunStepsThroughSolutionsWithNext) {
  Type(kThree, "p(X).");
  Press(RunButton);
  EXPECT_EQ(win.page, View::Result);
  EXPECT_EQ(win.At(ResultBox).text, "\r\n    **** Solution ****\r\n\r\n  X: 1\r\n");
  EXPECT_EQ(win.At(RunButton).text, "Stop");
  EXPECT_TRUE(win.Visible(NextButton));
  EXPECT_EQ(win.At(NextButton).text, "&Next Solution:");
  const char* texts[] = {"    1", "    2", "    5", "   10",  "   20", "   50",
                         "  100", "  200", "  500", " Trace", " Stop"};
  // Runs parallel to texts. Other tests rely on these positions: entry 8 asks for 500 solutions,
  // entry 9 (value 98) switches to trace and entry 10 (value 97) stops. Moving an entry means
  // changing those calls too.
  int32_t values[] = {1, 2, 5, 10, 20, 50, 100, 200, 500, 98, 97};
  ASSERT_EQ(win.At(NextList).entries.size(), std::size(texts));
  for (size_t i = 0; i < std::size(texts); ++i) {
    EXPECT_EQ(win.At(NextList).entries[i].first, texts[i]);
    EXPECT_EQ(win.At(NextList).entries[i].second, values[i]);
  }
  EXPECT_EQ(win.focus, NextList);
  EXPECT_FALSE(win.Visible(OptionsButton));
  // Entry 0 carries the value 1, so each of these calls fetches one more solution.
  Next(0);
  EXPECT_NE(win.At(ResultBox).text.find("**** Solution 2 ****"), std::string::npos);
  Next(0);
  // The third fact is the last candidate: the run ends with it, and no box follows.
  EXPECT_EQ(S().found, 3u);
  EXPECT_NE(win.At(ResultBox).text.find("**** Solution 3 (Last) ****"), std::string::npos);
  EXPECT_TRUE(win.asked.empty());
  EXPECT_FALSE(S().running);
  EXPECT_EQ(win.At(RunButton).text, "&Run");
  EXPECT_FALSE(win.Visible(NextButton));
  EXPECT_EQ(win.focus, CompileButton);
  EXPECT_EQ(win.waitCursor, 0);
}

// The counterpart of the "(Last)" case. After X = 2 the fact p(3) is still untried, so the run
// cannot yet know that no solution follows. The next step tries it, 3 < 3 fails, and only then the
// box appears, with the count still at 2.
TEST_F(WorkbenchTest, AChoiceLeftAfterTheLastSolutionEndsInTheNoOtherSolutionBox) {
  Type(std::string(kThree) + "\r\nsmall(X) :- p(X) * X < 3.", "small(X).");
  Press(RunButton);
  Next(0);
  ASSERT_EQ(S().found, 2u);
  ASSERT_TRUE(S().running) << "p(3) is still to be tried";
  ASSERT_TRUE(win.asked.empty());
  Next(0);
  ASSERT_EQ(win.asked.size(), 1u);
  EXPECT_EQ(win.asked[0].title, "Result");
  EXPECT_EQ(win.asked[0].text, "No other Solution");
  EXPECT_EQ(win.asked[0].icon, BoxIcon::Information);
  EXPECT_EQ(S().found, 2u);
  EXPECT_NE(win.At(ResultBox).text.find("**** Solution 2 ****"), std::string::npos);
  EXPECT_FALSE(S().running);
  EXPECT_EQ(win.focus, CompileButton);
}

// Stop, from the button or from either list, ends the run with the focus on Compile:
// Next and its list, which had it, are gone, and Return must not reach Quit.
TEST_F(WorkbenchTest, StopPutsTheFocusOnCompile) {
  struct Case {
    bool trace;
    int stopEntry;  // -1: the Run button, which reads "Stop"
  } cases[] = {{false, -1}, {false, 10}, {true, -1}, {true, 25}};
  // Stop is entry 10 of the eleven solution entries but entry 25 of the twenty-six trace entries.
  // Which list is filled depends on TraceCheck, so the two columns of a row must agree.
  for (const Case& c : cases) {
    OpenWorkbench();
    if (c.trace) Check(TraceCheck, true);
    Type(kThree, "p(X).");
    Press(RunButton);
    ASSERT_TRUE(S().running);
    ASSERT_EQ(win.focus, NextList);
    if (c.stopEntry < 0)
      Press(RunButton);
    else
      Next(c.stopEntry);
    EXPECT_FALSE(S().running) << c.trace << " " << c.stopEntry;
    EXPECT_EQ(win.focus, CompileButton) << c.trace << " " << c.stopEntry;
  }
}

TEST_F(WorkbenchTest, TheEndTextsOfNoSolutionAndAbort) {
  Type("p(1).", "p(2).");
  Press(RunButton);
  EXPECT_EQ(win.At(ResultBox).text, "\r\n\r\n    **** No Solution ****");
  EXPECT_EQ(win.page, View::Result);

  // This goal backtracks into repeat for ever, so nothing but the abort can end the run.
  Type("p(1).", "repeat * fail.");
  // The hook fires while Pump is at work on a step, so the abort arrives in the middle of a run.
  // It uses OnCommand because Press would start pumping again from inside the pump.
  win.beforeStep = [this] { bench->OnCommand(AbortButton); };
  Press(RunButton);
  EXPECT_EQ(win.At(ResultBox).text, "\r\n\r\n    **** Aborted ****");
  EXPECT_FALSE(S().running);
  EXPECT_FALSE(win.Visible(AbortButton));
}

TEST_F(WorkbenchTest, ABatchOfSolutionsStopsAtItsTargetAndTheRingKeepsAHundred) {
  Type("n(X) :- for(X, 1, 150).", "n(X).");
  Press(RunButton);
  // Run has shown solution 1 and this asks for ten more, hence 11. The 500 asked for next are cut
  // short by the range of for, which ends at 150.
  Next(3);  // "   10"
  EXPECT_EQ(S().found, 11u);
  Next(8);  // "  500": runs to the end
  EXPECT_EQ(S().found, 150u);
  Press(ResultButton);  // the view shows the newest
  int backs = 0;
  // The limit of 200 ends the loop even if the Back button should stay enabled, so a failure shows
  // up as a failed check and not as a hang.
  while (win.At(ResultBack).enabled && backs < 200) {
    Press(ResultBack);
    ++backs;
  }
  // With 150 found and a hundred kept, the oldest solution left is 150 - 99 = 51. The number on
  // the Result button counts the newer solutions still ahead, 150 - 51 = 99, and each press moves
  // one forward.
  EXPECT_EQ(S().shown, 51u);
  EXPECT_NE(win.At(ResultBox).text.find("**** Solution 51 ****"), std::string::npos);
  EXPECT_EQ(win.At(ResultButton).text, "&Result 99");
  Press(ResultButton);
  EXPECT_EQ(win.At(ResultButton).text, "&Result 98");
}

TEST_F(WorkbenchTest, TracePagesPauseAndTheRingKeepsTen) {
  Check(TraceCheck, true);
  Type("n(X) :- for(X, 1, 40).", "n(X).");
  Press(RunButton);
  EXPECT_EQ(win.page, View::Trace);
  EXPECT_EQ(win.At(NextButton).text, "&Next Trace:");
  ASSERT_EQ(win.At(NextList).entries.size(), 26u);
  // In the trace list a negative value skips that many trace points, so "Skip 10" carries -10,
  // while 0 turns tracing off and lets the run go on.
  EXPECT_EQ(win.At(NextList).entries[9], (std::pair<std::string, int32_t>("Skip 10", -10)));
  EXPECT_EQ(win.At(NextList).entries[24], (std::pair<std::string, int32_t>("Notrace", 0)));
  EXPECT_EQ(win.At(NextList).entries[25], (std::pair<std::string, int32_t>("  Stop", 97)));
  EXPECT_FALSE(win.At(TraceBox).text.empty());
  // Shows one page at a time until twelve have come, two more than the ring holds, so the oldest
  // are overwritten. The count of 40 bounds the loop, and leaving the TraceStepping state ends it
  // early.
  for (int i = 0; i < 40 && S().pages < 12 && S().run == RunState::TraceStepping; ++i) Next(0);
  // Must hold before Next(25) further down: entry 25 means Stop only while the trace list is the
  // one on show.
  ASSERT_EQ(S().run, RunState::TraceStepping);
  ASSERT_GE(S().pages, 12u);
  while (win.At(TraceBack).enabled) Press(TraceBack);
  // The oldest page still kept lies nine behind the newest, which makes ten with the newest
  // itself. The Trace button counts those nine in the same way as the Result button.
  EXPECT_EQ(S().pages - S().pageShown, 9u);
  EXPECT_EQ(win.At(TraceButton).text, "&Trace 9");
  Next(25);  // Stop
  EXPECT_FALSE(S().running);
}

TEST_F(WorkbenchTest, ATraceEntryStepDisablesNextAndEveryOptionUntilItEnds) {
  Type(kThree, "p(X).");
  Press(RunButton);
  std::vector<int> seenEnabled;
  int focusInStep = 0;
  // The disabled state exists only while a step is under way and is gone once Press returns, so it
  // is sampled from the hook. Controls found enabled are collected by id, and should there be
  // several steps, the focus of the last one is kept.
  win.beforeStep = [&] {
    for (int id : {NextButton, NextList, RunButton, CompileButton, ProgramNew, ProgramLoad,
                   LoadWithGoal, GoalLoad, TraceCheck, MainCheck, DataSizeEdit})
      if (win.At(id).enabled) seenEnabled.push_back(id);
    focusInStep = win.focus;
  };
  Next(9);  // " Trace"
  EXPECT_TRUE(seenEnabled.empty());
  EXPECT_EQ(focusInStep, AbortButton) << "the Next list that had the focus is disabled";
  EXPECT_TRUE(win.At(ProgramNew).enabled);
}

TEST_F(WorkbenchTest, TheInputLineAnswersOrFails) {
  Type("ask(W) :- input('Word?') * token(ident, W).", "write(hello) * ask(W).");
  // The run halts inside the step at input('Word?'), with the prompt as the label and the Run
  // button hidden. The write before it has already happened, which is why the Output view is
  // showing.
  Press(RunButton);
  EXPECT_TRUE(win.Visible(InputEdit));
  EXPECT_EQ(win.At(InputLabel).text, "Word?");
  EXPECT_FALSE(win.Visible(RunButton));
  EXPECT_EQ(win.focus, InputEdit);
  EXPECT_EQ(win.page, View::Output);
  EXPECT_EQ(win.At(OutputBox).text, "hello");
  // The answer carries a second line, and W must still come out as abc.
  win.At(InputEdit).text = "abc\r\nrest";
  Press(InputEnter);
  EXPECT_FALSE(win.Visible(InputEdit));
  EXPECT_TRUE(win.Visible(RunButton));
  EXPECT_NE(win.At(ResultBox).text.find("W: abc"), std::string::npos);

  Press(RunButton);  // Stop
  // While a solution is on show the Run button reads "Stop", so the press before this one ended
  // the old run and this one starts a new run, which halts at the input again.
  Press(RunButton);
  // Makes input fail rather than answer. The goal has no other way to succeed, so the run ends
  // without a solution.
  Press(InputFail);
  EXPECT_EQ(win.At(ResultBox).text, "\r\n\r\n    **** No Solution ****");
}

TEST_F(WorkbenchTest, LoadingDuringInputEndsTheRunAndRestoresTheButtons) {
  Type("ask(W) :- input('Word?') * token(ident, W).", "ask(W).");
  Press(RunButton);
  ASSERT_TRUE(S().inputPending);
  // Both answers are queued before the press, since the box and the file dialog come up inside
  // that one command. The run is waiting for input at this point, so the load has to end it and
  // bring back the Run button that the input line replaced.
  win.dialogAnswers.push_back(Write("other.vkp", "p(1)."));
  win.answers.push_back(BoxAnswer::Yes);  // abandon the unsaved texts
  Press(ProgramLoad);
  EXPECT_FALSE(S().running);
  EXPECT_FALSE(win.Visible(InputEdit));
  EXPECT_TRUE(win.Visible(RunButton));
}

TEST_F(WorkbenchTest, OverflowAndIllegalCodes) {
  Type("p(1).", "p(X).");
  Press(RunButton);
  Press(RunButton);  // a run is ended; the next one gets codes straight from the window
  // Sent without pumping, so the run has begun but its first step is only pending. Clearing
  // pending drops that step, and the test can hand in any return code in its place.
  bench->OnCommand(RunButton);
  win.pending = nullptr;
  bench->OnRunStep(-2);
  EXPECT_EQ(win.asked.back().title, "Overflow");
  EXPECT_EQ(Box(), "Data stack overflow");
  EXPECT_FALSE(S().running);
  bench->OnCommand(RunButton);
  win.pending = nullptr;
  try {
    // A code the workbench has no meaning for must end the program instead of being taken for a
    // normal end. Under the fake toolkit that end shows as a TerminatedError, which the test can
    // catch.
    bench->OnRunStep(-7);
    FAIL() << "no stop";
  } catch (const TerminatedError& e) {
    EXPECT_EQ(e.exitCode, kExitInternalFailure);
    // Only the first line is compared, because further lines may follow it, such as the one naming
    // the folder of the recovered texts.
    EXPECT_EQ(e.lastText.substr(0, e.lastText.find('\n')),
              "Run failure: Run - Illegal return code of function - 7");
  }
}

TEST_F(WorkbenchTest, ResultsGoToTheFileWithLineFeedsOnly) {
  Check(ResultToFile, true);
  win.dialogAnswers.push_back(Path("out.txt"));
  Press(OptionsButton);
  Press(ResultPathButton);
  Type(kThree, "p(X) * write(X).");
  Press(RunButton);
  EXPECT_EQ(win.page, View::Output);  // a solution with output shows the output
  EXPECT_EQ(win.At(OutputBox).text, "1");
  EXPECT_EQ(win.At(OutputButton).text, "W");
  EXPECT_TRUE(win.At(ResultButton).enabled);
  // Entry 8 asks for up to 500 more solutions. Only two are left, so the run reaches its end, and
  // the file is read after that.
  Next(8);
  ASSERT_FALSE(S().running);
  std::string text = ReadFile(Path("out.txt"));
  EXPECT_EQ(text.find('\r'), std::string::npos);
  // The solution comes first, then an empty line, then what the goal wrote for it. The text in the
  // window has CR LF, so this also shows the conversion.
  std::string first = "\n    **** Solution ****\n\n  X: 1\n\n1\n";
  EXPECT_EQ(text.substr(0, first.size()), first);

  // A result file that cannot be opened is reported once, and the run goes on.
  win.dialogAnswers.push_back(Path("missing/out.txt"));
  Press(OptionsButton);
  Press(ResultPathButton);
  Press(RunButton);
  EXPECT_EQ(win.asked.back().title, "Result");
  EXPECT_EQ(Box(), "Cannot open file '" + Path("missing/out.txt") + "'");
  EXPECT_EQ(S().found, 1u);
}

TEST_F(WorkbenchTest, TheTraceFileGetsEveryPageShownWithLineFeedsOnly) {
  Check(TraceCheck, true);
  Check(TraceToFile, true);
  win.dialogAnswers.push_back(Path("trace.txt"));
  Press(OptionsButton);
  Press(TracePathButton);
  Type(kThree, "p(X).");
  Press(RunButton);
  // Each step adds at most a page or two, so the ring still holds every page read here.
  std::string pages;
  uint32_t read = 0;
  for (int i = 0; i < 100; ++i) {
    // Page n lies in slot n % kTraceRing and pages count from 1, so the page after the read ones
    // is read + 1. Pages have to be copied after each step, before later ones overwrite their
    // slots.
    for (; read < S().pages; ++read) pages += S().pageRing[(read + 1) % kTraceRing];
    // Tested after the copying, so that pages written by the step that ended the run are still
    // collected.
    if (!S().running) break;
    Next(0);
  }
  ASSERT_FALSE(S().running);
  ASSERT_GE(read, 3u);
  EXPECT_NE(pages.find('\r'), std::string::npos) << "the pages as shown have CR LF";
  // The expected file is the shown pages joined, without their carriage returns. A page missing
  // from the file, or written twice, would make the two texts differ.
  std::string expected;
  for (char c : pages)
    if (c != '\r') expected += c;
  EXPECT_EQ(ReadFile(Path("trace.txt")), expected);

  // A trace file that cannot be opened is reported once, and the run goes on.
  win.dialogAnswers.push_back(Path("missing/trace.txt"));
  Press(OptionsButton);
  Press(TracePathButton);
  // Emptied so that the next check can demand exactly one box: the failure must not be reported
  // again for later pages.
  win.asked.clear();
  Press(RunButton);
  ASSERT_EQ(win.asked.size(), 1u);
  EXPECT_EQ(win.asked[0].title, "Trace");
  EXPECT_EQ(win.asked[0].text, "Cannot open file '" + Path("missing/trace.txt") + "'");
  EXPECT_EQ(win.asked[0].icon, BoxIcon::Error);
  EXPECT_TRUE(S().running);
  EXPECT_EQ(win.page, View::Trace);
  EXPECT_FALSE(win.At(TraceBox).text.empty());
}

TEST_F(WorkbenchTest, ExportWritesTheSolutionsOfTheRingAsCsv) {
  EXPECT_FALSE(win.At(ResultExport).enabled);
  // The second argument is a quoted atom with a comma in it, which forces the CSV field into
  // double quotes: the row for 51 reads 51,"'a, b'".
  Type("n(X, 'a, b') :- for(X, 1, 150).", "n(X, Y).");
  Press(RunButton);
  EXPECT_TRUE(win.At(ResultExport).enabled);
  bool enabledInStep = false;
  // Collects with |= over all steps, so a single step with the button enabled is enough to fail
  // the check.
  win.beforeStep = [&] { enabledInStep |= win.At(ResultExport).enabled; };
  Next(8);  // "  500": runs to the end
  win.beforeStep = nullptr;
  EXPECT_FALSE(enabledInStep) << "the ring changes while a step runs";
  ASSERT_EQ(S().found, 150u);
  ASSERT_TRUE(win.At(ResultExport).enabled);

  win.dialogAnswers.push_back(Path("solutions.csv"));
  Press(ResultExport);
  ASSERT_EQ(win.dialogs.size(), 1u);
  EXPECT_TRUE(win.dialogs[0].save);
  EXPECT_EQ(win.dialogs[0].defaultExtension, "csv");
  EXPECT_EQ(win.dialogs[0].initialPath, "*.csv");
  std::string expected = "X,Y\n";
  // The run found 150 and the ring keeps the last hundred, so the rows go from 51 to 150, below a
  // first line with the variable names.
  for (int n = 51; n <= 150; ++n) expected += std::to_string(n) + ",\"'a, b'\"\n";
  EXPECT_EQ(ReadFile(Path("solutions.csv")), expected) << "the hundred solutions the ring keeps";

  // A cancelled dialog writes nothing; a file that cannot be written is reported.
  Press(ResultExport);
  // No answer was queued for this dialog, so it counts as cancelled. It proposes the path of the
  // last export instead of the "*.csv" of the first one.
  EXPECT_EQ(win.dialogs.back().initialPath, Path("solutions.csv"));
  win.dialogAnswers.push_back(Path("missing/solutions.csv"));
  Press(ResultExport);
  EXPECT_EQ(win.asked.back().title, "Export");
  // Searching with rfind from position 0 tests for a prefix. The line end belongs to it, because a
  // further line follows the specified one.
  EXPECT_EQ(Box().rfind("Cannot open file '" + Path("missing/solutions.csv") + "'\n", 0), 0u)
      << Box();
  EXPECT_EQ(ReadFile(Path("solutions.csv")), expected);

  // A new run without a solution has nothing to export.
  Type(kThree, "p(4).");
  Press(RunButton);
  EXPECT_FALSE(win.At(ResultExport).enabled);
}

// ---- the unsaved-text prompts ---------------------------------------------------------------

TEST_F(WorkbenchTest, UnsavedPromptsByCaseAndAnswer) {
  struct Case {
    int command;
    bool programEdited, goalEdited, programNamed;
    const char* text;  // "" for no box
    BoxButtons buttons;
    BoxAnswer answer;
    bool proceeds;
  } cases[] = {
      {ProgramNew, true, true, false, "Program and Goal not saved.\nAbandon ?", BoxButtons::YesNo,
       BoxAnswer::No, false},
      {ProgramNew, true, true, false, "Program and Goal not saved.\nAbandon ?", BoxButtons::YesNo,
       BoxAnswer::Yes, true},
      {ProgramNew, true, false, true, "Program not saved.\nSave?", BoxButtons::YesNoCancel,
       BoxAnswer::Cancel, false},
      {ProgramNew, true, false, true, "Program not saved.\nSave?", BoxButtons::YesNoCancel,
       BoxAnswer::No, true},
      {GoalNew, true, true, false, "Goal not saved.\nAbandon ?", BoxButtons::YesNo, BoxAnswer::Yes,
       true},
      {GoalNew, true, false, false, "", BoxButtons::Ok, BoxAnswer::Ok, true},
  };
  // Without file names the box offers to abandon the texts, with them it offers to save and allows
  // Cancel. New Program is concerned with both texts, New Goal with the goal alone, so the last
  // row edits the program and expects no box.
  for (const Case& c : cases) {
    OpenWorkbench();
    if (c.programNamed) bench->OpenFiles(Write("named.vkp", "p(1)."), Write("named.vkg", "p(X)."));
    if (c.programEdited) Edit(ProgramEdit, "q(1).");
    if (c.goalEdited) Edit(GoalEdit, "q(X).");
    win.asked.clear();
    // Queued for the row without a box as well; the answer left over there is dropped when the
    // next row replaces the window.
    win.answers.push_back(c.answer);
    Press(c.command);
    SCOPED_TRACE(c.text);
    if (*c.text) {
      ASSERT_EQ(win.asked.size(), 1u);
      EXPECT_EQ(win.asked[0].title, "Not saved");
      EXPECT_EQ(win.asked[0].text, c.text);
      EXPECT_EQ(win.asked[0].icon, BoxIcon::Question);
      EXPECT_EQ(win.asked[0].buttons, c.buttons);
    } else {
      EXPECT_TRUE(win.asked.empty());
    }
    // Looks at the editor the command empties: cleared means the command went ahead, and text
    // still in it means the answer held it back.
    bool cleared = win.At(c.command == ProgramNew ? ProgramEdit : GoalEdit).text.empty();
    EXPECT_EQ(cleared, c.proceeds);
  }
}

TEST_F(WorkbenchTest, PromptSaveBeforeRunAsksAboutBothTextsAndCancelStopsTheRun) {
  struct Case {
    bool promptRun, promptSave, named, edited;
    const char* text;  // "" for no box
    BoxAnswer answer;
    bool runs, saves;
  } cases[] = {
      {true, false, false, true, "Program and Goal not saved.\nAbandon ?", BoxAnswer::No, false,
       false},
      {true, false, false, true, "Program and Goal not saved.\nAbandon ?", BoxAnswer::Yes, true,
       false},
      {true, false, true, true, "Program and Goal not saved.\nSave ?", BoxAnswer::Yes, true, true},
      {true, false, true, true, "Program and Goal not saved.\nSave ?", BoxAnswer::No, true, false},
      {true, false, true, true, "Program and Goal not saved.\nSave ?", BoxAnswer::Cancel, false,
       false},
      {true, false, true, false, "", BoxAnswer::Ok, true, false},
      // Prompt Save Changes alone does not ask at Run.
      {false, true, true, true, "", BoxAnswer::Ok, true, false},
  };
  // Run asks about both texts in one box, whatever Prompt Save Changes says. Its "Save ?" has a
  // space that the "Save?" of New lacks, and the texts are compared exactly.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + (c.named ? " named " : " unnamed ") +
                 std::to_string(static_cast<int>(c.answer)));
    OpenWorkbench();
    Check(PromptRunCheck, c.promptRun);
    Check(PromptSaveCheck, c.promptSave);
    // The file starts as p(0) while the edited program is p(1), so its content afterwards tells
    // whether the run saved: p(1) if so, p(0) if not. Rows without names write the files too but
    // do not open them. The goal is the same either way.
    std::string program = Write("run.vkp", "p(0)."), goal = Write("run.vkg", "p(X).");
    if (c.named) bench->OpenFiles(program, goal);
    if (c.edited) Type("p(1).", "p(X).");
    win.asked.clear();
    win.answers.push_back(c.answer);
    Press(RunButton);
    if (*c.text) {
      ASSERT_EQ(win.asked.size(), 1u);
      EXPECT_EQ(win.asked[0].title, "Not saved");
      EXPECT_EQ(win.asked[0].text, c.text);
    } else {
      EXPECT_TRUE(win.asked.empty());
    }
    // Either program gives p(X) one solution, so found is 1 when the run went ahead and 0 when the
    // answer stopped it.
    EXPECT_EQ(S().found, c.runs ? 1u : 0u);
    EXPECT_EQ(win.stepsStarted > 0, c.runs);
    EXPECT_EQ(ReadFile(program), c.saves ? "p(1)." : "p(0).");
    EXPECT_EQ(ReadFile(goal), "p(X).");
  }
}

TEST_F(WorkbenchTest, WithPromptSaveChangesOffNewDiscardsWithoutAsking) {
  Check(PromptSaveCheck, false);
  Type("q(1).", "q(X).");
  Press(ProgramNew);
  EXPECT_TRUE(win.asked.empty());
  EXPECT_EQ(win.At(ProgramEdit).text, "");
  EXPECT_EQ(win.At(GoalEdit).text, "");
}

// ---- files ----------------------------------------------------------------------------------

TEST_F(WorkbenchTest, SaveAsDerivesTheOtherName) {
  Type("p(1).\r\np(2).", "p(X).");
  win.dialogAnswers.push_back(Path("demo.vkp"));
  Press(ProgramSaveAs);
  // The editor's CR LF becomes a single LF in the file, and no line end is added after the last
  // line.
  EXPECT_EQ(ReadFile(Path("demo.vkp")), "p(1).\np(2).");
  // Saving the program also names the goal: same folder and stem with the goal's extension. Naming
  // it is enough to enable the goal's Save button.
  EXPECT_EQ(S().goal.name, Path("demo.vkg"));
  EXPECT_TRUE(win.At(GoalSave).enabled);
  EXPECT_EQ(win.caption, "VESK    demo");

  win.dialogAnswers.push_back(Path("x.vkg"));
  Press(GoalSaveAs);
  EXPECT_EQ(S().program.name, Path("x.vkp"));  // renamed, although it had a name
}

TEST_F(WorkbenchTest, ADerivedNameAsksBeforeReplacingAnotherFile) {
  std::string other = Write("x.vkp", "precious.");
  Type("p(1).", "p(X).");
  win.dialogAnswers.push_back(Path("a.vkp"));
  Press(ProgramSaveAs);
  win.dialogAnswers.push_back(Path("x.vkg"));
  // Saving the goal as x.vkg changes the program's name from a.vkp to x.vkp, a file the user did
  // not pick and that already has content. The Save further down must therefore ask first.
  Press(GoalSaveAs);
  Type("p(2).", "p(X).");
  win.answers.push_back(BoxAnswer::No);
  Press(ProgramSave);
  EXPECT_EQ(Box(), "File '" + other + "' exists.\nReplace ?");
  EXPECT_EQ(ReadFile(other), "precious.");
  // After No the file is untouched and the program still counts as unsaved. After Yes the file
  // belongs to the program, so later saves replace it without asking.
  EXPECT_FALSE(S().program.saved);
  win.answers.push_back(BoxAnswer::Yes);
  Press(ProgramSave);
  EXPECT_EQ(ReadFile(other), "p(2).");
  Type("p(3).", "p(X).");
  win.asked.clear();
  Press(ProgramSave);  // its own file now: no question
  EXPECT_TRUE(win.asked.empty());
  EXPECT_EQ(ReadFile(other), "p(3).");
}

// The box of a failed save: the specified first line, the system's reason on the next.
void ExpectSaveFailureBox(const FakeWindow& win, const std::string& file) {
  // A failing ASSERT returns from this helper only, so the calling test still goes on to its own
  // checks of the file and the state.
  ASSERT_FALSE(win.asked.empty());
  const std::string& text = win.asked.back().text;
  EXPECT_EQ(win.asked.back().title, "Open Program");
  EXPECT_EQ(text.substr(0, text.find('\n')), "Cannot open file '" + file + "'");
  ASSERT_NE(text.find('\n'), std::string::npos) << text;
  EXPECT_FALSE(text.substr(text.find('\n') + 1).empty()) << "the reason";
}

TEST_F(WorkbenchTest, AFailedSaveAsNamesTheFileAndKeepsTheTextUnsaved) {
  Write("plain", "a file, not a folder");
  // A missing folder, and a regular file where the folder should be: no user gets past
  // either, root included.
  for (std::string bad : {Path("nofolder/a.vkp"), Path("plain/a.vkp")}) {
    OpenWorkbench();
    Type("new text", "");
    win.dialogAnswers.push_back(bad);
    Press(ProgramSaveAs);
    ExpectSaveFailureBox(win, bad);
    // A save that failed must leave no trace in the state: the text stays unsaved, and the name
    // from the dialog is not taken as chosen.
    EXPECT_FALSE(S().program.saved);
    EXPECT_FALSE(S().program.chosen);
  }
}

// A write that fails half-way (a disk that fills up, here a file size limit, which binds
// root too) leaves the old file whole.
TEST_F(WorkbenchTest, AWriteThatFailsKeepsTheOldFile) {
  std::string file = Write("a.vkp", "old text");
  bench->OpenFiles(file, "");
  // 64 KiB against a limit of 4096 bytes: the file can be opened and the first part written before
  // the write fails, which a plain failure to open would not exercise.
  Edit(ProgramEdit, std::string(64 * 1024, 'x'));
  struct rlimit old {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  struct rlimit small = old;
  // Only the soft limit is lowered. The hard limit stays as it was, so the old value can be set
  // again without privileges.
  small.rlim_cur = 4096;
  // By default this signal ends the process when a write passes the limit. Ignored, it lets the
  // write fail with an error that the program can report.
  auto previous = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  Press(ProgramSave);
  // The limit holds for the whole process, including output the test framework may send to a file,
  // so it is lifted before any check can print.
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, previous);
  ExpectSaveFailureBox(win, file);
  EXPECT_EQ(ReadFile(file), "old text");
  EXPECT_FALSE(S().program.saved);
}

TEST_F(WorkbenchTest, AFailedSaveOfAReadOnlyFileKeepsIt) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders and files";
  std::filesystem::create_directories(Path("ro"));
  std::string file = Write("ro/a.vkp", "old text");
  bench->OpenFiles(file, "");
  // Both modes are needed: the folder without write permission bars creating a new file beside the
  // old one, and the read-only file bars writing into it directly.
  chmod(Path("ro").c_str(), 0500);
  chmod(file.c_str(), 0400);
  Edit(ProgramEdit, "new text");
  Press(ProgramSave);
  // Write permission returns to the folder before the checks, otherwise its file could not be
  // deleted when the temporary folder is cleaned up.
  chmod(Path("ro").c_str(), 0700);
  ExpectSaveFailureBox(win, file);
  EXPECT_EQ(ReadFile(file), "old text");
  EXPECT_FALSE(S().program.saved);
}

TEST_F(WorkbenchTest, SaveWritesLongLinesWholeAndKeepsALink) {
  std::string target = Write("real.vkp", "x.");
  // The save goes through a link. The new text has to arrive in the target, and the link must
  // still be a link afterwards, which replacing it by a new file would break.
  std::filesystem::create_symlink(target, Path("link.vkp"));
  bench->OpenFiles(Path("link.vkp"), "");
  // Longer than common line buffers, so a save that worked in pieces of fixed size and broke lines
  // between them would show.
  std::string longLine(5000, 'a');
  Type(longLine + ".\r\np(1).", "");
  Press(ProgramSave);
  EXPECT_EQ(ReadFile(target), longLine + ".\np(1).");
  EXPECT_TRUE(std::filesystem::is_symlink(Path("link.vkp")));
}

TEST_F(WorkbenchTest, LoadFailuresChangeNothing) {
  Type("p(1).", "p(X).");
  // With the prompt off, the unsaved texts raise no question, so the box seen after each load can
  // only be about the file.
  Check(PromptSaveCheck, false);
  std::filesystem::create_directories(Path("folder.vkp"));
  for (std::string bad : {Path("folder.vkp"), Path("missing.vkp")}) {
    win.dialogAnswers.push_back(bad);
    Press(ProgramLoad);
    EXPECT_EQ(win.asked.back().title, "Open Program");
    EXPECT_EQ(Box(), "Cannot open file '" + bad + "'");
    EXPECT_EQ(win.At(ProgramEdit).text, "p(1).");
    EXPECT_FALSE(S().program.chosen);
  }
}

TEST_F(WorkbenchTest, LoadWithGoalLoadsTheGoalOrKeepsTheOldOne) {
  Check(PromptSaveCheck, false);
  win.dialogAnswers.push_back(Write("a.vkp", "p(1).\n"));
  Write("a.vkg", "p(X).");
  Press(LoadWithGoal);
  EXPECT_EQ(win.At(ProgramEdit).text, "p(1).\r\n");  // a final line break: an empty last line
  EXPECT_EQ(win.At(GoalEdit).text, "p(X).");
  // No b.vkg was written, so this load succeeds by half: the new program replaces the old, the box
  // names the missing goal, and the goal editor keeps the text from a.vkg.
  win.dialogAnswers.push_back(Write("b.vkp", "q(1)."));
  Press(LoadWithGoal);
  EXPECT_EQ(win.asked.back().title, "Open Goal");
  EXPECT_EQ(Box(), "Cannot open file '" + Path("b.vkg") + "'");
  EXPECT_EQ(win.At(ProgramEdit).text, "q(1).");
  EXPECT_EQ(win.At(GoalEdit).text, "p(X).");
}

// A program dropped on the window goes through Load with Goal; from another view it
// brings the Source view back, so that the user sees what was loaded.
TEST_F(WorkbenchTest, ALoadFromAnotherViewShowsTheSourceView) {
  Type(kThree, "p(X).");
  Press(RunButton);
  ASSERT_EQ(win.page, View::Result);
  Check(PromptSaveCheck, false);
  Write("b.vkg", "q(X).");
  win.dialogAnswers.push_back(Write("b.vkp", "q(1)."));
  Press(LoadWithGoal);
  EXPECT_EQ(win.page, View::Source);
  EXPECT_EQ(win.At(ProgramEdit).text, "q(1).");
  EXPECT_EQ(win.At(GoalEdit).text, "q(X).");
  EXPECT_EQ(win.At(CompileButton).text, "Comp&ile");
  EXPECT_FALSE(S().running);
}

TEST_F(WorkbenchTest, ATextTooLongForItsEditorIsHeldOutsideAndStillCompiles) {
  // Eight characters of room are fewer than either text needs, so both are held outside their
  // editors and a notice naming the file is shown instead.
  win.roomAfterRemoval = 8;
  std::string program = Write("big.vkp", "p(1).\np(2).");
  std::string goal = Write("big.vkg", "p(X) * p(Y).");
  bench->OpenFiles(program, goal);
  // Room is ample again for the rest of the test; the two texts already held outside stay there.
  win.roomAfterRemoval = size_t{1} << 24;
  EXPECT_EQ(win.At(ProgramEdit).text, "\r\n\r\n\r\n\r\n      Source text '" + program +
                                          "'\r\n      is too long to be displayed.\r\n\r\n\r\n     "
                                          " Nevertheless can be processed.");
  EXPECT_EQ(win.At(GoalEdit).text, "\r\n      Source text '" + goal +
                                       "'\r\n      is too long to be displayed.\r\n      "
                                       "Nevertheless can be processed.");
  EXPECT_FALSE(win.At(ProgramEdit).enabled);
  // The editor now holds the notice and not the source, so it is locked, and both ways of saving
  // the program are closed.
  EXPECT_FALSE(win.At(ProgramSave).enabled);
  EXPECT_FALSE(win.At(ProgramSaveAs).enabled);
  Press(OptionsButton);  // leaving Source keeps the stored copies
  Press(CompileButton);
  Press(RunButton);
  EXPECT_EQ(win.page, View::Result);
  EXPECT_NE(win.At(ResultBox).text.find("X: 1"), std::string::npos);
}

TEST_F(WorkbenchTest, AViewTextIsShortenedInStepsOfAHundredWithoutSplittingALineEnd) {
  Check(ListCodeCheck, true);
  std::string program;
  for (int i = 0; i < 40; ++i) program += "p(" + std::to_string(i) + ").\r\n";
  Type(program, "p(X).");
  win.At(ErrorsBox).room = 250;
  Press(CompileButton);
  std::string full = ListProgram(false);
  // More than a hundred over the room of 250, so a single step of shortening cannot be enough.
  ASSERT_GT(full.size(), 350u);
  const std::string& shown = win.At(ErrorsBox).text;
  // The excess over 250 is rounded up to whole hundreds and taken off the end. For a listing of
  // 1234: the excess is 984, rounded up to 1000, which leaves 234.
  size_t cut = full.size() - (full.size() - 250 + 99) / 100 * 100;
  // One less is allowed for the case where the cut falls between CR and LF: the CR that would be
  // left alone goes as well.
  EXPECT_TRUE(shown.size() == cut || shown.size() == cut - 1) << shown.size() << " " << cut;
  EXPECT_EQ(full.substr(0, shown.size()), shown);
  EXPECT_NE(shown.back(), '\r');
}

// ---- Options and VESK.cfg -------------------------------------------------------------------

TEST_F(WorkbenchTest, OptionEnablingRulesAndDefaults) {
  Press(OptionsButton);
  EXPECT_EQ(win.page, View::Options);
  EXPECT_EQ(win.At(OptionsButton).text, "De&faults");
  EXPECT_EQ(win.At(MainUnitLabel).text, "x 20000H");
  EXPECT_EQ(win.At(DataUnitLabel).text, "x 40000H");
  EXPECT_EQ(win.At(PageSizeList).entries.size(), 9u);
  struct Case {
    int click;
    bool on;
    std::vector<std::pair<int, bool>> enabled;
  } cases[] = {
      {TraceCheck, true, {{StacksCheck, true}, {DsCheck, true}, {TracePathButton, false}}},
      {TraceToFile, true, {{TracePathButton, true}, {TracePathEdit, true}}},
      {TraceCheck, false, {{StacksCheck, false}, {TracePathButton, false}}},
      {BuiltinTraceCheck, true, {{StacksCheck, true}, {TracePathButton, true}}},
      {ListCodeCheck, true, {{ExtendedListCheck, true}, {ErrorsButton, false}}},
      {ResultToFile, true, {{ResultPathButton, true}, {ResultPathEdit, true}}},
      {MainCheck, true, {{MainSizeEdit, true}, {DataSizeEdit, false}}},
      {DataCheck, true, {{DataSizeEdit, true}}},
  };
  // The rows share one window and build on each other, so their order matters. The trace path
  // needs some trace and Trace to File: it is off after the first row, on after the second, off
  // again without a trace, and back with the built-in trace because Trace to File is still set.
  for (const Case& c : cases) {
    Check(c.click, c.on);
    for (auto [id, enabled] : c.enabled)
      EXPECT_EQ(win.At(id).enabled, enabled) << c.click << " " << id;
  }
  // Entry 4 of the page sizes stands for 20. The settings hold both the position and the size, and
  // the press has to update the size.
  win.At(PageSizeList).selected = 4;
  Press(PageSizeList);
  EXPECT_EQ(S().settings.pageSize, 20);
  // While the Options view is up, this button reads "De&faults" and resets the options instead of
  // opening the view.
  Press(OptionsButton);  // Defaults
  EXPECT_FALSE(win.At(BuiltinTraceCheck).checked);
  EXPECT_TRUE(win.At(ToWindowCheck).checked);
  EXPECT_EQ(win.At(PageSizeList).selected, 0);
  EXPECT_FALSE(win.At(StacksCheck).enabled);
}

TEST_F(WorkbenchTest, AChangedDataSizeRecompiles) {
  Type("p(1).", "p(X).");
  Press(CompileButton);
  Press(CompileButton);
  // Neither the texts nor the sizes changed between the two presses, so the second one did not
  // need to compile again.
  EXPECT_FALSE(S().session.recompiled);
  Press(OptionsButton);
  // Set without a notice to the workbench: the field is read when the Options view is left, which
  // the next press does.
  win.At(DataSizeEdit).text = "4";
  Press(CompileButton);  // leaves Options: the sizes are taken
  Press(CompileButton);
  EXPECT_TRUE(S().session.recompiled);
  EXPECT_EQ(CurrentOptions().dataSize, 4u);
}

TEST(ConfigTest, RoundTripAndEdgeCases) {
  Settings changed;
  changed.programPath = "/p/a.vkp";
  changed.listCode = changed.extendedList = true;
  changed.promptSave = false;
  changed.mainSet = true;
  changed.mainSize = 8;
  changed.pageIndex = 3;
  changed.pageSize = 10;
  changed.nextIndex = 2;
  EXPECT_EQ(ParseConfig(FormatConfig(changed)), changed);
  EXPECT_EQ(FormatConfig(Settings{}),
            "-- VESK -- Config -- B --\n*.vkp\n*.vkg\nTrace.txt\nResult.txt\n0 0\n0\n0\n1 0\n0 2\n"
            "0 3\n0 1\n0\n");

  // All rows start from this text of a changed configuration. Reading a line must therefore give
  // the changed value where it is good and the default where it is not, and the two can be told
  // apart.
  std::string good = FormatConfig(changed);
  auto withLine = [&](int line, const std::string& text) {
    std::string out;
    std::istringstream in(good);
    std::string l;
    for (int i = 1; std::getline(in, l); ++i) out += (i == line ? text : l) + "\n";
    return out;
  };
  struct Case {
    std::string text;
    std::function<bool(const Settings&)> holds;
    const char* what;
  } cases[] = {
      {"-- VESK -- Config -- B -\n" + good.substr(26),
       [](const Settings& s) { return s == Settings{}; }, "a different first line"},
      {good.substr(0, good.find("0 2") == std::string::npos ? good.find("1 8") : good.find("0 2")),
       [](const Settings& s) { return s.listCode && !s.mainSet && s.pageSize == 1; },
       "ends after line 9"},
      {withLine(6, "1 x"), [](const Settings& s) { return !s.listCode && s.mainSize == 8; },
       "a bad line spoils no later line"},
      {withLine(10, "1 999999"), [](const Settings& s) { return s.mainSize == 2 && !s.mainSet; },
       "a size out of range"},
      {withLine(12, "3 0"), [](const Settings& s) { return s.pageIndex == 3 && s.pageSize == 10; },
       "a page size that disagrees with its index"},
      {withLine(12, "12 500"),
       [](const Settings& s) { return s.pageIndex == 0 && s.pageSize == 1; },
       "an index out of range"},
      {withLine(6, "2 0"), [](const Settings& s) { return !s.listCode; }, "a flag not 0 or 1"},
      {withLine(2, ""), [](const Settings& s) { return s.programPath == "*.vkp"; },
       "an empty path"},
  };
  for (const Case& c : cases) EXPECT_TRUE(c.holds(ParseConfig(c.text))) << c.what;
  std::string crlf;
  // The same configuration with CR LF line ends must read the same, so a carriage return must not
  // end up in a path or spoil a number.
  for (char ch : good) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
  EXPECT_EQ(ParseConfig(crlf), changed);
}

TEST_F(WorkbenchTest, QuitWritesTheConfigurationThatTheNextWindowReads) {
  Press(OptionsButton);
  Check(MapPlusCheck, true);
  // The size is typed while its own check box has not been touched; Quit must still take it from
  // the field and write it.
  win.At(MainSizeEdit).text = "7";
  Press(QuitButton);
  EXPECT_TRUE(win.closed);
  EXPECT_EQ(ParseConfig(ReadFile(Path("VESK.cfg"))).mainSize, 7u);
  OpenWorkbench();
  // The window was replaced in between, so this setting can have come only from the file that Quit
  // wrote.
  EXPECT_TRUE(S().settings.mapPlus);
}

TEST(ConfigPlaceTest, BesideTheExecutableWhenWritableElseUnderTheConfigFolder) {
  TempDir dir;
  std::string config = (dir.path() / "config").string();
  std::string exe = (dir.path() / "bin").string();
  std::filesystem::create_directories(exe);
  // A regular file where the executable's folder should be: no file can go "beside"
  // it, for root too.
  std::string notAFolder = dir.Write("plain", "a file, not a folder");
  FakeWindow win;
  for (const std::string& folder : {exe, notAFolder}) {
    WorkbenchPaths paths{folder, config, (dir.path() / "state").string(), ""};
    {
      // Lives in its own block so that one workbench is gone before the next is made for the
      // second folder.
      Workbench bench(win, paths);
      bench.Open();
      ASSERT_TRUE(bench.Quit());
    }
    // The test creates the bin folder but not the config folder, so in the second round Quit also
    // has to create the folders on the way to the file.
    std::string expected = folder == exe ? exe + "/VESK.cfg" : config + "/vesk/VESK.cfg";
    EXPECT_TRUE(std::filesystem::is_regular_file(expected)) << expected;
  }
}

// ---- quitting and internal failures ---------------------------------------------------------

TEST_F(WorkbenchTest, QuitDuringAStepAbortsItFirstAndAsksWhenItDoesNotStop) {
  Type("p(1).", "repeat * fail.");
  Check(PromptSaveCheck, false);
  bench->OnCommand(RunButton);  // the step stays pending: it "runs"
  ASSERT_TRUE(S().stepRunning);
  // Makes the fake behave like a step that does not react to the abort, which is the case where
  // Quit has to ask. No keeps window and run; once the worker does stop, Quit goes through without
  // a question.
  win.workerStops = false;
  win.answers.push_back(BoxAnswer::No);
  EXPECT_FALSE(bench->Quit());
  EXPECT_EQ(Box(), "The goal does not stop.\nQuit anyway ?");
  EXPECT_FALSE(win.closed);
  win.workerStops = true;
  EXPECT_TRUE(bench->Quit());
  EXPECT_TRUE(win.closed);
  EXPECT_FALSE(S().running);
  EXPECT_EQ(win.waitCursor, 0);
}

TEST_F(WorkbenchTest, AnInternalFailureWritesTheUnsavedTextsToTheRecoveryFolder) {
  Type("unsaved program.", "unsaved goal.");
  try {
    // Called directly, not through a command: the texts must reach the recovery folder by way of
    // the hook that the open workbench installed.
    FatalFailure("Something");
    FAIL();
  } catch (const TerminatedError& e) {
    std::string folder = Path("state") + "/vesk";
    EXPECT_NE(e.lastText.find("\nUnsaved texts were written to '" + folder + "'"),
              std::string::npos);
    int files = 0;
    // The iterator gives the entries in no particular order, so each file may hold either text,
    // and the count is checked separately.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      std::string text = ReadFile(entry.path().string());
      EXPECT_TRUE(text == "unsaved program." || text == "unsaved goal.");
      ++files;
    }
    EXPECT_EQ(files, 2);
  }
}

TEST_F(WorkbenchTest, WheelAndRightClickBrowse) {
  Type(kThree, "p(X).");
  Press(RunButton);
  // Entry 2 asks for five more solutions, but two are left, so the run ends and all three are in
  // the ring for browsing.
  Next(2);  // to the end
  Press(ResultButton);
  uint32_t newest = S().shown;
  bench->OnWheel(-1);  // towards the user: the previous solution
  EXPECT_EQ(S().shown, newest - 1);
  bench->OnWheel(1);
  EXPECT_EQ(S().shown, newest);
  // A right click on the result steps back by one, like turning the wheel towards the user.
  bench->OnRightClick(ResultBox);
  EXPECT_EQ(S().shown, newest - 1);
}

// ---- vesk's command line ----------------------------------------------------------------

TEST(WindowCommandLineTest, FilesHelpVersionAndWrongUsage) {
  TempDir dir;
  std::string program = dir.Write("pair.vkp", "p(1)."), goal = dir.Write("pair.vkg", "p(X).");
  std::string lone = dir.Write("lone.VKG", "p(X).");
  struct Case {
    std::vector<std::string> args;
    std::string program, goal, error;
    bool help = false, version = false;
  } cases[] = {
      {{}, "", "", ""},
      {{program}, program, "", ""},
      {{program, goal}, program, goal, ""},
      // A goal file alone brings the program of its name when there is one.
      {{goal}, program, goal, ""},
      {{lone}, "", lone, ""},
      {{program, goal, "third.vkg"}, "", "", "a program and a goal at most, not 3 files"},
      {{"-x"}, "", "", "unknown option '-x'"},
      {{"--", "-x.vkp"}, "-x.vkp", "", ""},
      {{program, "--help"}, "", "", "", true},
      {{"a", "b", "c", "--version"}, "", "", "", false, true},
  };
  // The extension is matched without regard to case, so lone.VKG is a goal, and with no lone.vkp
  // beside it the program stays empty. After "--" an argument with a leading dash is a file name.
  // Help and version come before the check on the number of files: three files with --version give
  // no error.
  for (const Case& c : cases) {
    WindowCommandLine line = ParseWindowCommandLine(c.args);
    std::string what = c.args.empty() ? "(none)" : c.args[0] + " …";
    EXPECT_EQ(line.error, c.error) << what;
    EXPECT_EQ(line.help, c.help) << what;
    EXPECT_EQ(line.version, c.version) << what;
    // With help, version or an error the file names have no use, so they are compared only for a
    // line that would open the window.
    if (!c.help && !c.version && c.error.empty()) {
      EXPECT_EQ(line.program, c.program) << what;
      EXPECT_EQ(line.goal, c.goal) << what;
    }
  }
  EXPECT_EQ(WindowHelpText().rfind("Usage: vesk [PROGRAM.vkp [GOAL.vkg]]\n", 0), 0u);
}

}  // namespace
}  // namespace vesk::test
