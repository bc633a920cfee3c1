// Injected faults: the address space running out at each of its allocations in turn, output
// files that cannot be written, and standard streams that are closed or broken. Every case
// must end in its own clear exit, never in a crash or a wrong result.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/vesk_run.h"
#include "model/space.h"
#include "model/toolkit.h"
#include "support/run_process.h"
#include "support/temp_dir.h"

namespace vesk {
namespace {

namespace fs = std::filesystem;
using test::ProcessResult;
using test::ReadFileText;

constexpr int kChildSeconds = 120;

// ---- out of memory -----------------------------------------------------------------------

// Boxes to standard error as vesk-run shows them; at the end of the process a last line
// "top N" tells how far the space got, so that the next step can set its ceiling below
// the allocation that failed.
class TopReportingToolkit final : public Toolkit {
 public:
  void MessageBox(const std::string& title, const std::string& text, BoxIcon) override {
    std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
  }
  bool AskOkCancel(const std::string&, const std::string&) override { return true; }
  [[noreturn]] void Terminate(int exitCode) override {
    ReportTop();
    std::_Exit(exitCode);
  }
  static void ReportTop() {
    std::fprintf(stderr, "\ntop %llu\n", static_cast<unsigned long long>(SpaceTop()));
    std::fflush(stderr);  // only its own: the parent's buffered output is not the child's
  }
};

struct Step {
  ProcessResult child;
  std::string out;  // what vesk-run wrote to standard output
  uint64_t top = 0;
};

// vesk-run with args in a child whose space ends at ceiling (0: no ceiling of its own).
Step RunUnderCeiling(const std::vector<std::string>& args, uint64_t ceiling,
                     const fs::path& outFile) {
  Step step;
  step.child = test::RunInChild(
      [&] {
        static TopReportingToolkit toolkit;
        InstallToolkit(&toolkit);
        SpaceSetLimitForTest(ceiling);
        std::FILE* out = std::fopen(outFile.c_str(), "w");
        if (!out) return 99;
        int code = cli::RunVeskRun(args, out, stderr);
        std::fclose(out);
        TopReportingToolkit::ReportTop();
        return code;
      },
      kChildSeconds);
  step.out = ReadFileText(outFile);
  size_t at = step.child.err.rfind("\ntop ");
  if (at != std::string::npos)
    step.top = std::strtoull(step.child.err.c_str() + at + 5, nullptr, 10);
  return step;
}

// Runs the program once without a ceiling, then with the ceiling just below the end of
// each block the space handed out, from the last one down: each step fails exactly at that
// allocation and must end in the out-of-memory exit, and the ceiling that just holds the
// whole run must give the full result.
TEST(OutOfMemory, EveryAllocationOfACompileAndARunCanFailCleanly) {
  test::TempDir dir;
  const fs::path outFile = dir.path() / "out.txt";
  const std::string source = VESK_SOURCE_DIR;
  const std::vector<std::vector<std::string>> programs = {
      {source + "/examples/family.vkp"},
      {source + "/examples/grid.vkp"},
      {"--trace", "--trace-file", (dir.path() / "trace.txt").string(), "-n", "3",
       source + "/examples/steps.vkp"},
  };
  const uint64_t start = SpaceTop();
  for (const std::vector<std::string>& args : programs) {
    SCOPED_TRACE(args.back());
    Step full = RunUnderCeiling(args, 0, outFile);
    ASSERT_FALSE(full.child.timedOut);
    ASSERT_EQ(full.child.signal, 0) << full.child.err;
    ASSERT_EQ(full.child.exitCode, 0) << full.child.err;
    ASSERT_GT(full.top, start);

    Step fits = RunUnderCeiling(args, full.top, outFile);
    EXPECT_EQ(fits.child.exitCode, 0) << fits.child.err;
    EXPECT_EQ(fits.out, full.out);

    bool stackFailed = false, otherFailed = false;
    int steps = 0;
    for (uint64_t ceiling = full.top - 1; ceiling >= start; ++steps) {
      SCOPED_TRACE("ceiling " + std::to_string(ceiling));
      Step step = RunUnderCeiling(args, ceiling, outFile);
      ASSERT_FALSE(step.child.timedOut);
      ASSERT_EQ(step.child.signal, 0) << step.child.err;
      ASSERT_EQ(step.child.exitCode, kExitOutOfMemory) << step.child.err;
      ASSERT_NE(step.child.err.find("Failed to allocate memory"), std::string::npos)
          << step.child.err;
      EXPECT_TRUE(step.out.empty() || full.out.starts_with(step.out)) << step.out;
      (step.child.err.find("for stack") != std::string::npos ? stackFailed : otherFailed) = true;
      // The failed block started at the top the child reached: the next step fails one
      // allocation earlier.
      ASSERT_LE(step.top, ceiling);
      if (step.top <= start) break;
      ceiling = step.top - 1;
    }
    EXPECT_TRUE(stackFailed) << "no step failed at the run's stacks";
    EXPECT_TRUE(otherFailed) << "no step failed while compiling";
    EXPECT_GE(steps, 3);
  }
}

// ---- output files and standard streams ------------------------------------------------

// A program with three solutions, each writing a line, and a trace when asked for.
constexpr const char* kThree =
    "n(1). n(2). n(3).\nshow(X) :- n(X) * write(seen, X, nl).\nask(W) :- input * token(ident, "
    "W).\nchatter :- repeat * write(x) * fail.\n";
constexpr const char* kThreeGoal = "show(X).";
// Solutions without end, so that only a closed pipe or the time limit can end the run.
constexpr const char* kEndless = "loop(0).\nloop(X) :- loop(Y) * [X = Y + 1].\n";
constexpr const char* kEndlessGoal = "loop(X).";

class FailingOutput : public test::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    Write("three.vkp", kThree);
    Write("three.vkg", kThreeGoal);
    Write("endless.vkp", kEndless);
    Write("endless.vkg", kEndlessGoal);
  }
  std::string Path(const std::string& name) const { return (dir_.path() / name).string(); }

  ProcessResult VeskRun(std::vector<std::string> args, std::string_view input = {}) const {
    return test::RunProcess(VESK_RUN_PATH, args, dir_.path().string(), input, kChildSeconds);
  }
  // vesk-run through bash, its arguments after the script: "$@" names them.
  ProcessResult ThroughShell(const std::string& script, std::vector<std::string> args) const {
    args.insert(args.begin(), {"-c", script, VESK_RUN_PATH});
    return test::RunProcess("/bin/bash", args, dir_.path().string(), {}, kChildSeconds);
  }

  // A folder in which no file can be created, or "" (then the case is skipped): a folder
  // without write permission, or, for root, whom permissions do not stop, /sys.
  std::string UnwritableFolder() const {
    fs::path folder = dir_.path() / "read-only";
    fs::create_directory(folder);
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    for (const fs::path& candidate : {folder, fs::path("/sys")}) {
      std::FILE* probe = std::fopen((candidate / "probe.txt").c_str(), "w");
      if (!probe) return candidate.string();
      std::fclose(probe);
      fs::remove(candidate / "probe.txt");
    }
    return "";
  }
};

TEST_F(FailingOutput, ResultAndTraceFilesThatFailAreNamedAndTheRunGoesOn) {
  std::string folder = UnwritableFolder();
  if (folder.empty()) GTEST_SKIP() << "no folder here refuses new files";
  ProcessResult reference = VeskRun({"three.vkp"});
  ASSERT_EQ(reference.exitCode, 0) << reference.err;
  struct Case {
    const char* what;
    std::vector<std::string> options;
    std::string message;
  };
  const Case cases[] = {
      {"a result file in a read-only folder",
       {"--result", folder + "/r.txt"},
       "vesk-run: cannot write the result file '" + folder + "/r.txt' ("},
      {"a result file on a full disk",
       {"--result", "/dev/full"},
       "vesk-run: cannot write the result file '/dev/full' (No space left on device)\n"},
      {"a trace file in a read-only folder",
       {"--trace", "--trace-file", folder + "/t.txt"},
       "vesk-run: cannot write the trace file '" + folder + "/t.txt' ("},
      {"a trace file on a full disk",
       {"--trace", "--trace-file", "/dev/full"},
       "vesk-run: cannot write the trace file '/dev/full' (No space left on device)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = c.options;
    args.push_back("three.vkp");
    ProcessResult run = VeskRun(args);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.exitCode, 74) << "the run went on, but did not write what it was asked to\n"
                                << run.err;
    EXPECT_EQ(run.out, reference.out);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
}

TEST_F(FailingOutput, FilesWrittenBeforeAFailureKeepWhatTheyGot) {
  std::string folder = UnwritableFolder();
  if (folder.empty()) GTEST_SKIP() << "no folder here refuses new files";
  // The program's own file: an open that fails makes the call fail; a file on a full disk
  // is named at the end. The result and trace files beside them are complete.
  Write("files.vkp",
        "w :- open('kept.txt') * write(kept) * close * open('/dev/full') *\n"
        "  write(lost) * close * not open('" +
            folder + "/x.txt') * write(refused).\n");
  ProcessResult run =
      VeskRun({"--trace", "--trace-file", "t.txt", "--result", "r.txt", "-g", "w.", "files.vkp"});
  EXPECT_EQ(run.exitCode, 74) << run.err;
  EXPECT_EQ(run.err, "vesk-run: cannot write the output file '/dev/full'\n");
  EXPECT_NE(run.out.find("keptlostrefused"), std::string::npos) << run.out;
  EXPECT_EQ(ReadFileText(Path("kept.txt")), "kept");
  EXPECT_EQ(ReadFileText(Path("r.txt")) + "No other Solution\n", run.out)
      << "the result file takes the solution texts, not the end text";
  EXPECT_NE(ReadFileText(Path("t.txt")).find("Go.R+ w <- w.(open('kept.txt')"), std::string::npos);
}

TEST_F(FailingOutput, ClosedOrBrokenStandardStreamsEndWithAnExitCode) {
  struct Case {
    const char* what;
    const char* script;
    std::vector<std::string> args;
    int code;         // vesk-run's exit code (128 + the signal that ended it)
    const char* err;  // found in standard error; nullptr: standard error stays empty
  };
  const Case cases[] = {
      // Without standard input an answer is the end of input: the call fails.
      {"standard input closed", R"("$0" "$@" <&-)", {"-g", "ask(W).", "three.vkp"}, 1, ""},
      {"standard output closed",
       R"("$0" "$@" >&-)",
       {"three.vkp"},
       74,
       "vesk-run: cannot write the standard output (Bad file descriptor)\n"},
      {"a listing on closed standard output",
       R"("$0" "$@" >&-)",
       {"-c", "--listing", "three.vkp"},
       74,
       "vesk-run: cannot write the standard output ("},
      // The reader goes away: the endless run stops instead of writing on for nobody, and
      // ends quietly by SIGPIPE, as tools before "| head" do.
      {"a broken pipe",
       R"("$0" "$@" | head -c 10 >/dev/null; exit "${PIPESTATUS[0]}")",
       {"endless.vkp"},
       128 + SIGPIPE,
       nullptr},
      // A goal that writes in a loop that never ends a step, its writes going out as they
      // are made.
      {"a broken pipe under --stream",
       R"("$0" "$@" | head -c 10 >/dev/null; exit "${PIPESTATUS[0]}")",
       {"--stream", "-g", "chatter.", "three.vkp"},
       128 + SIGPIPE,
       nullptr},

  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProcessResult run = ThroughShell(c.script, c.args);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.exitCode, c.code) << run.err;
    if (c.err)
      EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
    else
      EXPECT_EQ(run.err, "");
  }
  // A file the run opens while standard output is closed must not take its place (and the
  // solutions meant for standard output).
  Write("file.vkp", std::string(kEndless) + "k(X) :- open('file.txt') * write(mine) * loop(X).\n");
  ProcessResult run = ThroughShell(R"("$0" "$@" >&-)", {"-n", "2000", "-g", "k(X).", "file.vkp"});
  EXPECT_EQ(run.exitCode, 74) << run.err;
  std::string file = ReadFileText(Path("file.txt"));
  EXPECT_TRUE(file == "mine") << file.substr(0, 200);
}

// --timeout aborts as Ctrl-C does: while the run computes, and while it waits for an
// answer that does not come (standard input held open by a process that sleeps).
TEST_F(FailingOutput, TheTimeLimitAbortsTheRun) {
  struct Case {
    const char* what;
    const char* script;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"an endless run",
       R"(exec "$0" "$@")",
       {"--timeout", "1", "-n", "1000000000", "endless.vkp"}},
      {"a wait for input",
       R"(exec "$0" "$@" < <(exec sleep 20 2>/dev/null))",
       {"--timeout", "1", "-g", "ask(W).", "three.vkp"}},
      // Less than a second is a limit too, not none.
      {"a limit in decimal seconds",
       R"(exec "$0" "$@")",
       {"--timeout", "0.2", "-n", "1000000000", "endless.vkp"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto start = std::chrono::steady_clock::now();
    ProcessResult run = ThroughShell(c.script, c.args);
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(run.exitCode, 5) << run.err;
    EXPECT_TRUE(run.out.ends_with("\n\n    **** Aborted ****\n")) << run.out.substr(0, 200);
    EXPECT_LT(seconds, 15.0);
  }
}

}  // namespace
}  // namespace vesk
