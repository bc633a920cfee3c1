// The parts of vesk-run below the fixtures: the command line, loading files into
// stored copies, the names derived from the program's, and the options it sets.
#include <gtest/gtest.h>
#include <pty.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/vesk_run.h"
#include "model/options.h"
#include "support/run_process.h"
#include "support/temp_dir.h"
#include "workbench/csv.h"
#include "workbench/load_text.h"

namespace vesk::cli {
namespace {

namespace fs = std::filesystem;

struct UsageCase {
  std::vector<std::string> args;
  const char* error;  // "" when the line is valid
};

// Compares the whole message, so the wording is part of what is tested. The arguments are those
// after the program's name.
TEST(CommandLine, RefusesWrongUsageWithItsReason) {
  // Some rows differ in one detail. "-cx" takes c and refuses x, and "-cn" fails because n ends
  // the line without a value. In "-n", "-3" the next argument is taken as the value despite its
  // dash, then refused as a number. "--data=" has a value, the empty one. Limits are tried on both
  // sides: 4294967295 passes for -n and 4294967296 does not.
  const UsageCase cases[] = {
      {{}, "no program file given"},
      {{"-c"}, "no program file given"},
      {{"a.vkp", "a.vkg", "b.vkg"}, "too many files: 'b.vkg'"},
      {{"a.vkp", "a.vkg", "-g", "p."}, "a goal file and -g cannot both be given"},
      {{"-x", "a.vkp"}, "unknown option '-x'"},
      {{"-cx", "a.vkp"}, "unknown option '-x'"},
      {{"--listing", "-xc", "a.vkp"}, "unknown option '-x'"},
      {{"--lists", "a.vkp"}, "unknown option '--lists'"},
      {{"--t", "a.vkp"}, "option '--t' is ambiguous (--trace, --trace-file, --time, --timeout)"},
      {{"a.vkp", "-g"}, "option '-g' needs a value TEXT"},
      {{"a.vkp", "--goal"}, "option '--goal' needs a value TEXT"},
      {{"a.vkp", "-cn"}, "option '-n' needs a value N"},
      {{"-n", "-3", "a.vkp"}, "--solutions needs a decimal number from 0 to 4294967295, not '-3'"},
      {{"-n", "+3", "a.vkp"}, "--solutions needs a decimal number from 0 to 4294967295, not '+3'"},
      {{"-n", "4294967296", "a.vkp"},
       "--solutions needs a decimal number from 0 to 4294967295, not '4294967296'"},
      {{"--main", "4097", "a.vkp"}, "--main needs a decimal number from 0 to 4096, not '4097'"},
      {{"--data", "2x", "a.vkp"}, "--data needs a decimal number from 0 to 2048, not '2x'"},
      {{"--data=", "a.vkp"}, "--data needs a decimal number from 0 to 2048, not ''"},
      {{"--map=1", "a.vkp"}, "option '--map' takes no value"},
      {{"--ma=1", "a.vkp"}, "option '--ma' is ambiguous (--map, --main)"},
      {{"--timeout", "1.5s", "a.vkp"},
       "--timeout needs a decimal number of seconds from 0 to 4294967295, not '1.5s'"},
      {{"--timeout", ".", "a.vkp"},
       "--timeout needs a decimal number of seconds from 0 to 4294967295, not '.'"},
      {{"--timeout", "-1", "a.vkp"},
       "--timeout needs a decimal number of seconds from 0 to 4294967295, not '-1'"},
      {{"--timeout", "4294967295.001", "a.vkp"},
       "--timeout needs a decimal number of seconds from 0 to 4294967295, not '4294967295.001'"},
      {{"", "a.vkg"}, "empty file name"},
      {{"-", "-"}, "standard input ('-') can be only one of the files"},
      {{"--watch", "a.vkp", "-"}, "--watch cannot watch standard input ('-')"},
      // Valid lines.
      {{"--help"}, ""},
      {{"--version", "--trace"}, ""},
      {{"-n", "4294967295", "--main=0", "--data", "2048", "a.vkp"}, ""},
      {{"--", "-odd.vkp", "-odd.vkg"}, ""},
      {{"-", "-g", "-goal-text"}, ""},
      {{"-n", "0", "--timeout", "0", "a.vkp"}, ""},
  };
  for (const UsageCase& c : cases) {
    std::string joined;
    // The brackets keep an empty argument and the borders between arguments visible in a failure
    // message.
    for (const std::string& a : c.args) joined += "[" + a + "]";
    EXPECT_EQ(ParseCommandLine(c.args).error, c.error) << joined;
  }
}

TEST(CommandLine, TakesOptionsAsGnuToolsDo) {
  // Bundled short options, a value attached or in the next argument, files anywhere,
  // unique prefixes of long names, and "--" ending the options.
  ParsedCommandLine bundled = ParseCommandLine({"-cn", "1", "a.vkp", "--list", "-g-x.", "--"});
  // "-cn" is -c followed by -n, which takes "1" from the next argument. "--list" is enough for
  // --listing, and "-g-x." attaches a value that itself begins with a dash. The closing "--" has
  // nothing after it and adds no file.
  ASSERT_EQ(bundled.error, "");
  EXPECT_TRUE(bundled.request.compileOnly && bundled.request.listing);
  EXPECT_EQ(bundled.request.maxSolutions, 1u);
  EXPECT_EQ(bundled.request.goalText.value_or("?"), "-x.");
  EXPECT_EQ(bundled.request.programPath, "a.vkp");

  // -n and --solutions set the same number. After "--" the name "-p.vkp" is a file, and "-" is
  // kept as the goal path.
  ParsedCommandLine attached = ParseCommandLine({"-n7", "--solutions=8", "--", "-p.vkp", "-"});
  ASSERT_EQ(attached.error, "");
  EXPECT_EQ(attached.request.maxSolutions, 8u) << "the later option wins";
  EXPECT_EQ(attached.request.programPath, "-p.vkp");
  EXPECT_EQ(attached.request.goalPath, "-");

  // A line parsed after another starts afresh.
  ParsedCommandLine again = ParseCommandLine({"-n2", "b.vkp"});
  ASSERT_EQ(again.error, "");
  EXPECT_EQ(again.request.maxSolutions, 2u);
  EXPECT_FALSE(again.request.compileOnly);

  // Seconds become milliseconds. "0.0001" is a tenth of a millisecond and is rounded up to 1,
  // since 0 would mean that no limit was given. The largest value, 4294967295 seconds, needs 64
  // bits once multiplied by 1000.
  const std::pair<const char*, uint64_t> timeouts[] = {
      {"30", 30000}, {"0.5", 500},  {".25", 250},     {"2.", 2000},
      {"0", 0},      {"0.0001", 1}, {"1.2340", 1234}, {"4294967295", 4294967295000},
  };
  for (const auto& [text, ms] : timeouts) {
    ParsedCommandLine parsed = ParseCommandLine({"--timeout", text, "a.vkp"});
    ASSERT_EQ(parsed.error, "") << text;
    EXPECT_EQ(parsed.request.timeoutMs, ms) << text;
  }
}

TEST(CommandLine, OptionsReachTheCompilerAndTheMachine) {
  ParsedCommandLine parsed = ParseCommandLine({"--extended", "--data", "0", "--ds", "a.vkp"});
  ASSERT_EQ(parsed.error, "");
  // The options are shared by the whole process, so the test clears what earlier tests may have
  // set.
  CurrentOptions() = Options{};
  CurrentOptions().mainChecked = true;  // left over from an earlier run: must be cleared
  ApplyOptions(parsed.request);
  const Options& o = CurrentOptions();
  EXPECT_TRUE(o.listInternalCode) << "--extended implies the listing";
  EXPECT_TRUE(o.extendedList);
  EXPECT_FALSE(o.mainChecked);
  // A 0 given for --data still marks the option as set, with size 0.
  EXPECT_TRUE(o.dataChecked);
  EXPECT_EQ(o.dataSize, 0u);
  EXPECT_TRUE(o.ds);
  // Options that the line did not name stay off.
  EXPECT_FALSE(o.trace || o.stacks || o.mapPlus || o.displayTime || o.builtinTrace);
}

TEST(LoadedText, LinesJoinedWithCrLfAndLongLinesSplit) {
  // Built from the loader's own constant, so the split cases stay on the boundary if the length
  // changes.
  const std::string piece(kLoadPieceLength, 'a');
  struct Case {
    std::string raw, stored;
  };
  // The NUL case gives its lengths, 4 and 5, because a plain literal would end at the NUL. For the
  // split, a line of exactly one piece stays whole, two more characters move to a second line, and
  // two full pieces get one break between them and one at the end.
  const Case cases[] = {
      {"", ""},
      {"p.", "p."},
      {"p.\n", "p.\r\n"},  // a final line break gives an empty last line
      {"\n", "\r\n"},
      {"a\nb\n\nc", "a\r\nb\r\n\r\nc"},
      {"a\r\nb\r\n", "a\r\nb\r\n"},  // CR LF files load the same as LF files
      {"a\rb\n", "a\rb\r\n"},        // a lone CR is left to the lexer
      {std::string("a\0b\n", 4), std::string("a\0b\r\n", 5)},
      {piece + "\n", piece + "\r\n"},  // exactly one piece: no extra line
      {piece + "bc\nd", piece + "\r\nbc\r\nd"},
      {piece + piece + "\n", piece + "\r\n" + piece + "\r\n"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(JoinLinesWithCrLf(c.raw, true), c.stored) << "raw size " << c.raw.size();
  // With false the long line is not split; its line end is still turned into CR LF.
  EXPECT_EQ(JoinLinesWithCrLf(piece + "bc\n", false), piece + "bc\r\n");
}

using FilesOnDisk = test::TempDirTest;

TEST_F(FilesOnDisk, LoadReadsFilesAndRefusesWhatCannotBeRead) {
  // Three pieces are expected from this line: 1023 + 1023 + 954 = 3000 characters.
  std::string big(3000, 'x');
  LoadResult loaded = LoadStoredCopy(Write("p.vkp", "p(a).\n" + big + "\n"));
  ASSERT_TRUE(loaded.ok) << loaded.reason;
  EXPECT_EQ(loaded.text, "p(a).\r\n" + big.substr(0, 1023) + "\r\n" + big.substr(0, 1023) + "\r\n" +
                             big.substr(0, 954) + "\r\n");

  LoadResult missing = LoadStoredCopy((dir_.path() / "none.vkp").string());
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.reason, "No such file or directory");

  // On Linux a directory can be opened for reading and the read then fails, so this takes a
  // different path from the missing file.
  LoadResult directory = LoadStoredCopy(dir_.path().string());
  EXPECT_FALSE(directory.ok);
  EXPECT_EQ(directory.reason, "Is a directory");
}

TEST_F(FilesOnDisk, SessionTakesBothTextsAndTheProgramsDirectory) {
  std::string program = Write("fam.vkp", "parent(a, b).\n");
  Write("fam.vkg", "parent(X, Y).\n");
  // Only the program is named, so the goal text must come from fam.vkg beside it.
  ParsedCommandLine parsed = ParseCommandLine({program});
  CompileSession session;
  ASSERT_EQ(LoadSession(parsed.request, session, stderr), 0);
  EXPECT_EQ(session.programText, "parent(a, b).\r\n");
  EXPECT_EQ(session.goalText, "parent(X, Y).\r\n");
  EXPECT_EQ(session.programDir, dir_.path().string());

  // A -g text is the goal box's text: CR LF line ends, no file read.
  ParsedCommandLine withText = ParseCommandLine({program, "-g", "parent(X,\nY)."});
  // A fresh session shows that the goal comes from -g and not from the first load. fam.vkg still
  // exists and must lose to the given text, which gains no line end after its last line.
  CompileSession second;
  ASSERT_EQ(LoadSession(withText.request, second, stderr), 0);
  EXPECT_EQ(second.goalText, "parent(X,\r\nY).");
}

TEST_F(FilesOnDisk, IncludeFilesAreFoundBesideTheProgram) {
  fs::create_directory(dir_.path() / "sub");
  Write("sub/main.vkp", "#include 'lib.vkp'\np(X) :- q(X).\n");
  Write("sub/lib.vkp", "q(fromlib).\n");
  Write("sub/main.vkg", "p(X).\n");
  Write("lib.vkp", "q(fromcwd).\n");  // where the program is not
  // Started in the parent folder with a relative path, so the two lib.vkp files tell the lookups
  // apart: beside the program gives fromlib, the working directory gives fromcwd.
  vesk::test::ProcessResult run = vesk::test::RunProcess(
      VESK_RUN_PATH, {"-c", "--listing", "sub/main.vkp"}, dir_.path().string());
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("q(fromlib)"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("fromcwd"), std::string::npos) << run.out;
}

TEST_F(FilesOnDisk, DashReadsTheProgramOrTheGoalFromStandardInput) {
  Write("fam.vkp", "parent(ann, bob).\n");
  Write("fam.vkg", "parent(X, Y).\n");
  const std::string dir = dir_.path().string();
  // The run from two files sets the expected output. Each run with "-" must print exactly the
  // same.
  test::ProcessResult reference = test::RunProcess(VESK_RUN_PATH, {"fam.vkp"}, dir);
  ASSERT_EQ(reference.exitCode, 0) << reference.err;
  // The second string is fed to standard input. Between them the rows cover LF, CR LF and a goal
  // broken over two lines without a final line end.
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{"-", "-g", "parent(X, Y)."}, "parent(ann, bob).\n"},
      {{"-", "fam.vkg"}, "parent(ann, bob).\r\n"},
      {{"fam.vkp", "-"}, "parent(X,\nY)."},
  };
  for (const auto& [args, input] : cases) {
    test::ProcessResult run = test::RunProcess(VESK_RUN_PATH, args, dir, input);
    EXPECT_EQ(run.exitCode, 0) << args[0] << " " << args[1] << "\n" << run.err;
    EXPECT_EQ(run.out, reference.out) << args[0] << " " << args[1];
  }
  // Nothing names the goal of a program without a name.
  test::ProcessResult alone = test::RunProcess(VESK_RUN_PATH, {"-"}, dir, "p.\n");
  // 64 is the exit code for wrong usage.
  EXPECT_EQ(alone.exitCode, 64);
  // rfind from position 0 tests the beginning of the text, so what follows this part of the
  // message is free to change.
  EXPECT_EQ(
      alone.err.rfind("vesk-run: no goal given: with the program read from standard input", 0), 0u)
      << alone.err;
}

// Only the last letter is replaced, by a lower-case g, so "FAM.VKP" gives "FAM.VKg". A name that
// does not end in p or P has no derived goal.
TEST(DerivedNames, GoalFileAndProgramDirectory) {
  EXPECT_EQ(DefaultGoalPath("fam.vkp").value_or("-"), "fam.vkg");
  EXPECT_EQ(DefaultGoalPath("A/FAM.VKP").value_or("-"), "A/FAM.VKg");
  EXPECT_EQ(DefaultGoalPath("x.p").value_or("-"), "x.g");
  EXPECT_FALSE(DefaultGoalPath("fam.vkg")) << "would take the goal as its own goal";
  EXPECT_FALSE(DefaultGoalPath("fam.txt"));
  EXPECT_FALSE(DefaultGoalPath(""));

  // A bare name has the empty directory, not ".". Doubled slashes before the name are dropped, but
  // the root keeps its one slash.
  EXPECT_EQ(DirectoryOf("fam.vkp"), "");
  EXPECT_EQ(DirectoryOf("ex/fam.vkp"), "ex");
  EXPECT_EQ(DirectoryOf("/a/b//fam.vkp"), "/a/b");
  EXPECT_EQ(DirectoryOf("/fam.vkp"), "/");
  EXPECT_EQ(DirectoryOf("./fam.vkp"), ".");
}

TEST(VeskRunBinary, HelpAndVersionOnStandardOutput) {
  for (const char* option : {"--help", "-h"}) {
    vesk::test::ProcessResult run = vesk::test::RunProcess(VESK_RUN_PATH, {option}, "");
    EXPECT_EQ(run.exitCode, 0) << option;
    // Help that was asked for is not an error, so nothing may appear on standard error.
    EXPECT_EQ(run.err, "") << option;
    EXPECT_EQ(run.out.rfind(UsageLines(), 0), 0u) << option;
    EXPECT_NE(run.out.find("  --trace-file FILE"), std::string::npos);
    EXPECT_NE(run.out.find("  --timeout SECONDS"), std::string::npos);
    EXPECT_NE(run.out.find("  --csv "), std::string::npos);
    EXPECT_NE(run.out.find("  --stream "), std::string::npos);
    EXPECT_NE(run.out.find("\nA number 0 is the same as leaving its option out"), std::string::npos)
        << "the one rule of the numbers";
    EXPECT_NE(run.out.find(
                  "  --main N            main stack of N units of 0x20000 bytes (N at most 4096)"),
              std::string::npos);
    EXPECT_NE(run.out.find("\n                      watch with the exit code of the last run\n"),
              std::string::npos)
        << "a meaning of several lines continues under its start";
    EXPECT_NE(run.out.find("  66   a file that cannot be read"), std::string::npos);
  }
  vesk::test::ProcessResult version = vesk::test::RunProcess(VESK_RUN_PATH, {"--version"}, "");
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out.rfind("vesk-run ", 0), 0u) << version.out;
}

// ---- --watch ------------------------------------------------------------------------------

// vesk-run in a child process whose standard output and standard error the test reads as
// they come: on pipes, or both on one terminal (a pseudo-terminal the test holds).
class LiveRun {
 public:
  // On a terminal only out_ is set and err_ stays -1, because both streams arrive through the one
  // descriptor.
  LiveRun(const std::vector<std::string>& args, const std::string& dir, bool terminal = false) {
    if (terminal) {
      StartOnTerminal(args, dir);
      return;
    }
    // Standard input at its end at once; the child ends itself in case the test is gone.
    test::SpawnedProcess child = test::SpawnProcess(VESK_RUN_PATH, args, dir, 120);
    if (child.in >= 0) close(child.in);
    pid_ = child.pid;
    out_ = child.out;
    err_ = child.err;
  }
  ~LiveRun() {
    // A child that was already reaped must not be signalled, since its process number may belong
    // to another process by then. Otherwise it is killed and waited for, so that a failed
    // assertion leaves no running child or zombie.
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    for (int fd : {out_, err_})
      if (fd >= 0) close(fd);
  }

  // Reads until the count-th occurrence of text on standard output (or standard error),
  // at most 30 seconds; true when it came.
  // (On a terminal both streams are read into out.)
  bool AwaitOut(const std::string& text, int count = 1) { return Await(out, text, count); }
  bool AwaitErr(const std::string& text, int count = 1) { return Await(err, text, count); }

  // Ctrl-C, then the rest of the output and the exit code.
  test::ProcessResult Interrupt() {
    // The signal goes to vesk-run itself. CollectChild then reads both streams to the end and
    // reaps the child, within 30 seconds.
    kill(pid_, SIGINT);
    test::ProcessResult rest;
    test::CollectChild(pid_, -1, out_, err_, {}, 30, rest);
    // The descriptors and the child are finished with, so the destructor must neither close nor
    // kill them again.
    out_ = err_ = -1;
    reaped_ = true;
    // Text already read while waiting is put in front, so the result holds the complete output
    // since the start.
    rest.out = out + rest.out;
    rest.err = err + rest.err;
    return rest;
  }

  // Everything read so far, not cleared between waits. A text that has already come satisfies a
  // new wait at once; to wait for a repeat, pass a higher count.
  std::string out, err;

 private:
  static int Occurrences(const std::string& in, const std::string& text) {
    int n = 0;
    // Moves on by one character, so overlapping matches count: "aa" occurs twice in "aaa".
    for (size_t at = in.find(text); at != std::string::npos; at = in.find(text, at + 1)) ++n;
    return n;
  }
  // The parameter in refers to out or err and grows as the loop appends. Both streams are drained
  // whichever one is awaited, since a child blocked on a full pipe would never write the awaited
  // text.
  bool Await(const std::string& in, const std::string& text, int count) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (Occurrences(in, text) < count) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      // poll skips a negative descriptor and reports no events for it, which is what makes err_ =
      // -1 work on a terminal.
      pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
      // The wait is cut into slices of 100 ms so that the deadline is checked even when the child
      // is silent.
      if (poll(fds, 2, 100) <= 0) continue;
      for (int i = 0; i < 2; ++i) {
        // A hang-up can arrive with data still unread, so it leads to a read as well.
        if (!(fds[i].revents & (POLLIN | POLLHUP))) continue;
        char buffer[4096];
        ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
        if (got <= 0) return false;  // the child is gone
        (i == 0 ? out : err).append(buffer, static_cast<size_t>(got));
      }
    }
    return true;
  }

  void StartOnTerminal(const std::vector<std::string>& args, const std::string& dir) {
    // argv holds pointers into these strings, so the vector must be complete before the pointers
    // are taken and must not change until execv.
    std::vector<std::string> argvText{VESK_RUN_PATH};
    argvText.insert(argvText.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argvText) argv.push_back(a.data());
    argv.push_back(nullptr);
    int terminal = -1;
    // The child gets the terminal as its standard input, output and error. The parent keeps the
    // other end.
    pid_ = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (pid_ == 0) {
      // The child leaves by _exit, so the test program's exit handlers and its copied output
      // buffers do not run a second time.
      if (chdir(dir.c_str()) != 0) _exit(127);
      // An alarm survives execv, so vesk-run is ended after 120 seconds even if the test has died.
      alarm(120);
      execv(argv[0], argv.data());
      _exit(127);
    }
    out_ = terminal;
  }

  pid_t pid_ = -1;
  int out_ = -1, err_ = -1;
  bool reaped_ = false;
};

// Writes the file as an editor saves it: another file, renamed over it.
void SaveAsEditorsDo(const fs::path& path, const std::string& text) {
  // The temporary file lies in the same folder, so the rename stays within one file system and
  // replaces the target in one step.
  fs::path temporary = path.string() + ".tmp";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before it is renamed.
  std::ofstream(temporary, std::ios::binary | std::ios::trunc) << text;
  fs::rename(temporary, path);
}

TEST_F(FilesOnDisk, WatchRunsAgainWhenTheGoalOrAnIncludeChangesAndAbortsARunningGoal) {
  Write("main.vkp", "#include 'lib.vkp'\np(X) :- q(X).\n");
  Write("lib.vkp", "q(one).\n");
  Write("main.vkg", "p(X).\n");
  LiveRun run({"--watch", "main.vkp"}, dir_.path().string());
  ASSERT_TRUE(run.AwaitOut("X: one")) << run.out << run.err;
  // Awaiting the notice as well as the solution makes sure the first run is over before the
  // include is changed.
  ASSERT_TRUE(run.AwaitErr("(Ctrl-C ends)")) << run.err;
  EXPECT_EQ(run.out.find("\033["), std::string::npos) << "a pipe is not cleared";

  SaveAsEditorsDo(dir_.path() / "lib.vkp", "q(two).\n");
  ASSERT_TRUE(run.AwaitOut("X: two")) << run.out << run.err;

  // A goal that never ends is aborted by the next change.
  SaveAsEditorsDo(dir_.path() / "main.vkg", "message(looping) * repeat * fail.\n");
  // The goal must be seen running before the next save, or there would be nothing to abort.
  ASSERT_TRUE(run.AwaitErr("looping")) << run.err;
  // Written in place this time, so the watch is tested with both ways of saving.
  std::ofstream(dir_.path() / "main.vkg", std::ios::trunc) << "p(Y).\n";
  ASSERT_TRUE(run.AwaitOut("Y: two")) << run.out << run.err;

  // The interrupt comes after the solution was printed, so the watch ends with that last run's
  // code and not with the aborted one.
  test::ProcessResult ended = run.Interrupt();
  EXPECT_EQ(ended.exitCode, 0) << "the last run found a solution";
  size_t aborted = ended.out.find("**** Aborted ****");
  EXPECT_NE(aborted, std::string::npos) << ended.out;
  // The abort must be reported before the new run prints. If "**** Aborted ****" were missing, its
  // position would be npos, the largest value, and this check would fail too.
  EXPECT_LT(aborted, ended.out.find("Y: two"));
}

TEST_F(FilesOnDisk, CtrlCDuringAWatchedRunEndsTheWatchWithTheAbortedCode) {
  Write("loop.vkp", "p(a).\n");
  Write("loop.vkg", "message(looping) * repeat * fail.\n");
  LiveRun run({"--watch", "--csv", "loop.vkp"}, dir_.path().string());
  ASSERT_TRUE(run.AwaitErr("looping")) << run.err;
  test::ProcessResult ended = run.Interrupt();
  EXPECT_EQ(ended.exitCode, 5);
  // With --csv the abort text goes to standard error, which leaves standard output to the records.
  EXPECT_NE(ended.err.find("**** Aborted ****"), std::string::npos) << ended.err;
  EXPECT_EQ(ended.out, "\n") << "the header of a goal without variables";
}

// Home, clear the screen, clear the scroll-back: what --watch writes before each run.
constexpr const char* kClearScreen = "\033[H\033[2J\033[3J";

TEST_F(FilesOnDisk, WatchOnATerminalClearsTheScreenBeforeEachRunAndNotAfterIt) {
  Write("t.vkp", "p(a, .\n");  // an error list on standard error
  Write("t.vkg", "p(X).\n");
  LiveRun run({"--watch", "t.vkp"}, dir_.path().string(), true);
  // What stays on the screen: everything after the last clear.
  auto screen = [&run] {
    // Searches from the end for the latest clear, and gives an empty screen while none has been
    // written.
    size_t clear = run.out.rfind(kClearScreen);
    return clear == std::string::npos ? std::string() : run.out.substr(clear);
  };
  // The notice comes after the run, so finding the error list behind the last clear shows that the
  // screen was not cleared afterwards.
  ASSERT_TRUE(run.AwaitOut("(Ctrl-C ends)")) << run.out;
  EXPECT_NE(screen().find("Errors in Program"), std::string::npos) << run.out;

  // A looping goal, then changes that abort it: the screen shows the new run, also while
  // that one runs on.
  SaveAsEditorsDo(dir_.path() / "t.vkg", "message(looping) * repeat * fail.\n");
  SaveAsEditorsDo(dir_.path() / "t.vkp", "p(b).\n");
  // Waiting for the text makes sure that the next save meets a running goal.
  ASSERT_TRUE(run.AwaitOut("looping")) << run.out;
  SaveAsEditorsDo(dir_.path() / "t.vkg", "message(again) * repeat * fail.\n");
  ASSERT_TRUE(run.AwaitOut("again")) << run.out;
  // The aborted run's end text has to lie before the clear, so the screen of the new run must not
  // contain it.
  EXPECT_EQ(screen().find("Aborted"), std::string::npos) << screen();
  EXPECT_NE(screen().find("again"), std::string::npos) << screen();
  SaveAsEditorsDo(dir_.path() / "t.vkg", "p(X).\n");
  ASSERT_TRUE(run.AwaitOut("X: b")) << run.out;
  size_t solution = run.out.find("X: b");
  // How many notices precede the solution depends on how the quick saves above fell into runs, so
  // they are counted. If one came before "X: b", the wait below is for the second, which is the
  // notice that closes this run. A failed find gives npos, which is not below solution and ends
  // the loop.
  int before = 0;
  for (size_t at = run.out.find("(Ctrl-C ends)"); at < solution;
       at = run.out.find("(Ctrl-C ends)", at + 1))
    ++before;
  ASSERT_TRUE(run.AwaitOut("(Ctrl-C ends)", before + 1)) << run.out;
  std::string shown = screen();
  EXPECT_NE(shown.find("X: b"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("Aborted"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("looping"), std::string::npos) << shown;
  EXPECT_EQ(run.Interrupt().exitCode, 0);
}

TEST_F(FilesOnDisk, CtrlCDuringARunAbortsItAndKeepsTheSolutionsFound) {
  // The first two clauses give solutions and the third loops, so the interrupt falls after exactly
  // two solutions.
  Write("two.vkp", "p(1).\np(2).\np(X) :- message(looping) * repeat * fail.\n");
  Write("two.vkg", "p(X).\n");
  LiveRun run({"--result", "r.txt", "two.vkp"}, dir_.path().string());
  ASSERT_TRUE(run.AwaitErr("looping")) << run.err;
  test::ProcessResult ended = run.Interrupt();
  const std::string solutions =
      "\n    **** Solution ****\n\n  X: 1\n\n    **** Solution 2 ****\n\n  X: 2\n";
  // The aborted code wins although solutions were found.
  EXPECT_EQ(ended.exitCode, 5);
  EXPECT_EQ(ended.out, solutions + "\n\n    **** Aborted ****\n");
  // The result file holds the same solutions as standard output but not the abort text that
  // follows them there.
  EXPECT_EQ(test::ReadFileText(dir_.path() / "r.txt"), solutions) << "no end text in the file";
}

// ---- CSV fields -----------------------------------------------------------------------------

TEST(Csv, FieldsAreQuotedOnlyWhenTheyMustBe) {
  // A comma, a double quote, CR or LF forces quotes, and a double quote inside is doubled. Spaces
  // at the ends and single quotes do not.
  const std::pair<const char*, const char*> cases[] = {
      {"plain", "plain"},
      {"", ""},
      {" spaced ", " spaced "},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"cr\r", "\"cr\r\""},
      {"two\nlines", "\"two\nlines\""},
      {"'quoted atom'", "'quoted atom'"},
  };
  for (const auto& [text, field] : cases) EXPECT_EQ(CsvField(text), field) << text;
  // An empty field stays bare between its commas, and the record ends in a single LF.
  EXPECT_EQ(CsvRecord({"a", "", "b,c"}), "a,,\"b,c\"\n");
}

}  // namespace
}  // namespace vesk::cli
