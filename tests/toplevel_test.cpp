// vesk-run -i: a script of goals answered exactly as the runner answers each of them, the
// commands, the history's place, and a session on a real terminal driven through tmux.
#include "cli/toplevel.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/run_process.h"
#include "support/temp_dir.h"

namespace vesk::cli {
namespace {

namespace fs = std::filesystem;
using test::ProcessResult;
using test::RunProcess;
using test::TempDir;

constexpr const char* kProgram =
    "p(1).\n"
    "p(2).\n"
    "p(3).\n"
    "loop :- repeat * fail.\n";

ProcessResult RunVesk(const std::vector<std::string>& args, const std::string& dir,
                      const std::string& input = {}) {
  return RunProcess(VESK_RUN_PATH, args, dir, input);
}

TEST(HistoryPath, ComesFromTheStateHomeOrElseHome) {
  struct Case {
    const char* stateHome;
    const char* home;
    const char* path;
  };
  const Case cases[] = {
      {"/s", "/h", "/s/vesk/history"},
      {nullptr, "/h", "/h/.local/state/vesk/history"},
      {"", "/h", "/h/.local/state/vesk/history"},
      {"relative", "/h", "/h/.local/state/vesk/history"},  // a relative state home is ignored
      {nullptr, nullptr, ""},
      {nullptr, "relative", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(HistoryPath(c.stateHome, c.home), c.path)
        << (c.stateHome ? c.stateHome : "(unset)") << " " << (c.home ? c.home : "(unset)");
}

// The whole point of the script form: each goal line prints, on both streams, what
// `vesk-run PROGRAM -g LINE` prints, and the exit code is the last goal's.
TEST(ToplevelScript, AnswersEachLineAsTheRunnerAnswersItsGoal) {
  TempDir dir;
  dir.Write("prog.vkp", kProgram);
  const std::vector<std::string> goals = {
      "p(X).",              // three solutions
      "p(2).",              // the only one
      "p(X",                // a goal error
      "// only a comment",  // no goal formula
      "q(X).",              // a warning, and no solution
  };
  std::string script, out, err;
  int code = 0;
  for (const std::string& goal : goals) {
    script += goal + "\n   \n";  // blank lines are no goals
    ProcessResult alone = RunVesk({"prog.vkp", "-g", goal}, dir.path());
    out += alone.out;
    err += alone.err;
    code = alone.exitCode;
  }
  ProcessResult toplevel = RunVesk({"-i", "prog.vkp"}, dir.path(), script);
  EXPECT_EQ(toplevel.out, out);
  EXPECT_EQ(toplevel.err, err);
  EXPECT_EQ(toplevel.exitCode, code);
  EXPECT_EQ(code, 1);
}

// The goal lines and the answers of input share standard input: an answer is the line after
// its goal, and the end of the script answers Fail.
TEST(ToplevelScript, AnInputAnswerIsTheLineAfterItsGoal) {
  TempDir dir;
  dir.Write("ask.vkp", "ask(A) :- input('Name?') * token(ident, A).\n");
  ProcessResult answered = RunVesk({"ask.vkp", "-g", "ask(A)."}, dir.path(), "ann\n");
  ProcessResult unanswered = RunVesk({"ask.vkp", "-g", "ask(A)."}, dir.path());
  ASSERT_NE(answered.out.find("A: ann"), std::string::npos) << answered.out;
  ProcessResult toplevel = RunVesk({"-i", "ask.vkp"}, dir.path(), "ask(A).\nann\nask(A).\n");
  EXPECT_EQ(toplevel.out, answered.out + unanswered.out);
  EXPECT_EQ(toplevel.err, answered.err + unanswered.err);
  EXPECT_EQ(toplevel.exitCode, unanswered.exitCode);
}

// :trace and :listing give what --trace and --listing -c give; commands go by a unique
// start of their name; :quit ends before the goal after it.
TEST(ToplevelScript, CommandsActAsTheirOptions) {
  TempDir dir;
  dir.Write("prog.vkp", kProgram);
  ProcessResult traced = RunVesk({"--trace", "prog.vkp", "-g", "p(2)."}, dir.path());
  ProcessResult plain = RunVesk({"prog.vkp", "-g", "p(2)."}, dir.path());
  ProcessResult listed = RunVesk({"--listing", "-c", "prog.vkp", "-g", "p(2)."}, dir.path());
  ProcessResult toplevel =
      RunVesk({"-i", "prog.vkp"}, dir.path(),
              ":trace\np(2).\n  :tr  \np(2).\n:listing\n:l\n:nope\n:quit\np(1).\n");
  ASSERT_FALSE(traced.err.empty());
  EXPECT_EQ(toplevel.out, traced.out + plain.out + listed.out + listed.out);
  EXPECT_EQ(toplevel.err, "vesk-run: trace on\n" + traced.err + "vesk-run: trace off\n" +
                              "vesk-run: unknown command ':nope' (:help lists the commands)\n");
  EXPECT_EQ(toplevel.exitCode, 0);
}

TEST(ToplevelScript, RefusesWhatItCannotServe) {
  TempDir dir;
  dir.Write("prog.vkp", kProgram);
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* error;  // in standard error
  };
  const Case cases[] = {
      {{"-i", "prog.vkp", "-g", "p(1)."}, 64, "vesk-run: -i takes goals from its input"},
      {{"-i", "prog.vkp", "goal.vkg"}, 64, "vesk-run: -i takes goals from its input"},
      {{"-i", "--watch", "prog.vkp"}, 64, "vesk-run: -i takes goals from its input"},
      {{"-i", "-"}, 64, "vesk-run: -i takes goals from its input"},
      {{"-i", "missing.vkp"}, 66, "'missing.vkp'"},  // the runner's reason
  };
  for (const Case& c : cases) {
    ProcessResult run = RunVesk(c.args, dir.path(), "p(1).\n");
    EXPECT_EQ(run.exitCode, c.code) << c.args[1];
    EXPECT_NE(run.err.find(c.error), std::string::npos) << c.args[1] << ": " << run.err;
    EXPECT_EQ(run.out, "") << c.args[1];  // no goal was run
  }
}

// ---- a pseudo-terminal that the test reads itself ----------------------------------------

// vesk-run with args in dir, its standard streams on a new pseudo-terminal whose other side
// is master, its history kept in dir; pid -1 when it could not be started.
struct PtyChild {
  pid_t pid = -1;
  int master = -1;
};
PtyChild StartOnPty(const std::vector<std::string>& args, const std::string& dir) {
  PtyChild child;
  child.pid = forkpty(&child.master, nullptr, nullptr, nullptr);
  if (child.pid == 0) {
    std::vector<char*> argv{const_cast<char*>(VESK_RUN_PATH)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    setenv("XDG_STATE_HOME", dir.c_str(), 1);
    if (chdir(dir.c_str()) == 0) execv(VESK_RUN_PATH, argv.data());
    _exit(127);
  }
  return child;
}

// Reads the terminal into seen until it holds text after from (true), or it ends or a
// minute passes (false).
bool ReadUntil(int master, std::string& seen, const std::string& text, size_t from = 0) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (seen.find(text, from) == std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    pollfd in{master, POLLIN, 0};
    if (poll(&in, 1, 100) <= 0) continue;
    char buffer[4096];
    ssize_t got = read(master, buffer, sizeof buffer);
    if (got <= 0) return false;  // the child closed the terminal (EIO)
    seen.append(buffer, static_cast<size_t>(got));
  }
  return true;
}

// The state letter of /proc/PID/stat ('S' asleep, 'R' running), or 0.
char ProcessState(pid_t pid) {
  std::string stat = test::ReadFileText("/proc/" + std::to_string(pid) + "/stat");
  size_t paren = stat.rfind(')');
  return paren == std::string::npos || paren + 2 >= stat.size() ? 0 : stat[paren + 2];
}

// True when a SIGINT waits to be taken by the process (its own or its thread's).
bool SigintPending(pid_t pid) {
  std::string status = test::ReadFileText("/proc/" + std::to_string(pid) + "/status");
  for (const char* field : {"\nSigPnd:\t", "\nShdPnd:\t"}) {
    size_t at = status.find(field);
    if (at == std::string::npos) continue;
    unsigned long long mask = std::strtoull(status.c_str() + at + std::strlen(field), nullptr, 16);
    if (mask & (1ull << (SIGINT - 1))) return true;
  }
  return false;
}

// Waits (a minute at most) until the terminal is read line by line (lineMode) or key by
// key: libedit reads the prompt's line key by key, and leaves that when it has the line.
void WaitForMode(int master, bool lineMode) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  termios mode{};
  while (tcgetattr(master, &mode) == 0 && ((mode.c_lflag & ICANON) != 0) != lineMode &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}
void WaitForRawMode(int master) { WaitForMode(master, false); }

// Ctrl-C while a write to the terminal waits (nobody reads it) interrupts the write: that
// is no write error, the run is aborted as at any other time, and the toplevel goes on.
TEST(TerminalInterrupt, ComingDuringABlockedWriteAbortsTheRun) {
  TempDir dir;
  dir.Write("flood.vkp", "flood :- repeat * write(xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx) * fail.\n");
  for (bool toplevel : {false, true}) {
    std::vector<std::string> args = {"--stream", "flood.vkp"};
    if (toplevel)
      args.insert(args.begin(), "-i");
    else
      args.insert(args.end(), {"-g", "flood."});
    PtyChild child = StartOnPty(args, dir.path().string());
    ASSERT_GE(child.pid, 0);
    std::string seen;
    if (toplevel) {
      ASSERT_TRUE(ReadUntil(child.master, seen, "vesk> ")) << seen;
      ASSERT_EQ(write(child.master, "flood.\n", 7), 7);
    }
    ASSERT_TRUE(ReadUntil(child.master, seen, "xxxx")) << seen;
    // Unread, the terminal fills and the next write waits (asleep); a machine too busy to
    // get there only makes the test weaker.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (ProcessState(child.pid) != 'S' && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    kill(child.pid, SIGINT);
    if (toplevel) {
      // A second Ctrl-C, once the first was taken and the write waits again, aborts too,
      // where vesk-run alone would end.
      deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while ((SigintPending(child.pid) || ProcessState(child.pid) != 'S') &&
             std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      kill(child.pid, SIGINT);
    }
    size_t from = seen.size();
    EXPECT_TRUE(ReadUntil(child.master, seen, "**** Aborted ****", from)) << toplevel;
    if (toplevel) {
      EXPECT_TRUE(ReadUntil(child.master, seen, "vesk> ", from)) << seen.substr(from);
      // libedit shows the prompt before it leaves line mode, where Ctrl-D would be lost.
      WaitForRawMode(child.master);
      EXPECT_EQ(write(child.master, "\x04", 1), 1);  // Ctrl-D
    }
    ReadUntil(child.master, seen, "\x01");  // to the end: nothing more is awaited
    close(child.master);
    int status = 0;
    waitpid(child.pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 5)
        << toplevel << " " << status << ": "
        << seen.substr(seen.size() - std::min<size_t>(seen.size(), 300));
    EXPECT_EQ(seen.find("cannot write"), std::string::npos) << seen.substr(from);
  }
}

// Ctrl-C after the goal's line is taken, while the program is still being compiled, aborts
// the goal's run as soon as it starts (it used to be forgotten, and the endless goal ran).
TEST(TerminalInterrupt, ComingDuringTheCompileAbortsTheGoal) {
  TempDir dir;
  std::string program = "loop :- repeat * fail.\n";
  for (int i = 0; i < 200000; ++i)  // a compile of a good part of a second
    program += "f(" + std::to_string(i) + ").\n";
  dir.Write("big.vkp", program);
  PtyChild child = StartOnPty({"-i", "big.vkp"}, dir.path().string());
  ASSERT_GE(child.pid, 0);
  std::string seen;
  ASSERT_TRUE(ReadUntil(child.master, seen, "vesk> ")) << seen;
  WaitForRawMode(child.master);
  ASSERT_EQ(write(child.master, "loop.\n", 6), 6);
  WaitForMode(child.master, true);  // the line is taken: the compile begins
  kill(child.pid, SIGINT);
  size_t from = seen.size();
  EXPECT_TRUE(ReadUntil(child.master, seen, "**** Aborted ****", from)) << seen.substr(from);
  EXPECT_TRUE(ReadUntil(child.master, seen, "vesk> ", from)) << seen.substr(from);
  WaitForRawMode(child.master);
  EXPECT_EQ(write(child.master, "\x04", 1), 1);  // Ctrl-D
  ReadUntil(child.master, seen, "\x01");         // to the end
  close(child.master);
  int status = 0;
  waitpid(child.pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 5) << status;
}

// ---- a real terminal ----------------------------------------------------------------------

std::string FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string folders = path ? path : "/usr/bin:/bin";
  for (size_t start = 0; start <= folders.size();) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    std::string file = folders.substr(start, end - start) + "/" + name;
    if (access(file.c_str(), X_OK) == 0) return file;
    start = end + 1;
  }
  return {};
}

// A tmux server of its own (its socket and configuration in dir) with one session "vk";
// killed with everything in it when the object goes.
class Tmux {
 public:
  Tmux(std::string tmux, const TempDir& dir)
      : tmux_(std::move(tmux)),
        dir_(dir.path().string()),
        socket_(dir_ + "/tmux.sock"),
        // The pane stays when its command ends, so that its exit status can be read.
        conf_(dir.Write("tmux.conf", "set -g remain-on-exit on\nset -g history-limit 20000\n")) {}
  ~Tmux() { Command({"kill-server"}); }
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;

  ProcessResult Command(std::vector<std::string> args) {
    args.insert(args.begin(), {"-S", socket_, "-f", conf_});
    return RunProcess(tmux_, args, dir_);
  }
  bool Start(const std::string& shellCommand) {
    return Command({"new-session", "-d", "-s", "vk", "-x", "100", "-y", "40", shellCommand})
               .exitCode == 0;
  }
  // Types text; a semicolon at its end is escaped, or tmux would take it for the end of
  // its command.
  void Type(std::string text) {
    if (text.ends_with(';')) text.insert(text.size() - 1, "\\");
    Command({"send-keys", "-t", "vk", "-l", text});
  }
  void Key(const std::string& key) { Command({"send-keys", "-t", "vk", key}); }
  // The whole pane, scrolled-off lines too, without the empty lines below the last one.
  std::string Screen() {
    std::string screen = Command({"capture-pane", "-p", "-S", "-", "-t", "vk"}).out;
    while (!screen.empty() && screen.back() == '\n') screen.pop_back();
    return screen + "\n";
  }
  std::string Show(const std::string& format) {
    return Command({"display-message", "-p", "-t", "vk", format}).out;
  }
  // Waits until the program in the pane reads its terminal key by key: libedit shows the
  // prompt before it leaves line mode, where what is typed at once would be echoed twice
  // and Ctrl-D lost.
  void WaitForRawMode() {
    std::string tty = Show("#{pane_tty}");
    if (!tty.empty() && tty.back() == '\n') tty.pop_back();
    int fd = open(tty.c_str(), O_RDWR | O_NOCTTY);
    if (fd < 0) return;
    ::vesk::cli::WaitForRawMode(fd);
    close(fd);
  }

 private:
  std::string tmux_, dir_, socket_, conf_;
};

constexpr const char* kPromptLine = "vesk>";  // the prompt as captured: trailing blanks go

std::string LastLine(const std::string& screen) {
  size_t end = screen.size() - 1;  // Screen ends in one line feed
  size_t start = screen.rfind('\n', end - 1);
  return screen.substr(start == std::string::npos ? 0 : start + 1, end - start - 1);
}
bool AtPrompt(const std::string& screen) { return LastLine(screen) == kPromptLine; }
bool Asking(const std::string& screen) {
  return LastLine(screen).starts_with("-- Return or ; next");
}

// Polls the pane until ready says yes (true) or a minute passes (false); screen keeps the
// last capture. The wait is long so that a loaded machine does not fail the test.
bool WaitFor(Tmux& tmux, const std::function<bool(const std::string&)>& ready,
             std::string& screen) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (;;) {
    screen = tmux.Screen();
    if (ready(screen)) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// What the screen shows from mark (the start of the prompt line that took a goal) to the
// prompt after it, that prompt left out.
std::string Block(const std::string& screen, size_t mark) {
  size_t last = screen.rfind(std::string("\n") + kPromptLine);
  return last == std::string::npos || last < mark ? "" : screen.substr(mark, last + 1 - mark);
}

// Types line and Return at the prompt; returns where its prompt line starts on the screen.
size_t Enter(Tmux& tmux, const std::string& screen, const std::string& line) {
  size_t mark = screen.rfind(kPromptLine);
  tmux.WaitForRawMode();
  tmux.Type(line);
  tmux.Key("Enter");
  return mark;
}

TEST(ToplevelTerminal, StepsThroughSolutionsAbortsAndReloads) {
  std::string tmux = FindOnPath("tmux");
  if (tmux.empty()) {
    const char* ci = std::getenv("CI");
    if (ci && std::string(ci) == "true") FAIL() << "tmux is missing (scripts/setup.sh installs it)";
    GTEST_SKIP() << "tmux is not installed: the toplevel is not tried on a terminal";
  }
  TempDir dir;
  const std::string folder = dir.path().string();
  dir.Write("prog.vkp", kProgram);
  auto runner = [&](const std::vector<std::string>& args) { return RunVesk(args, folder).out; };
  Tmux t(tmux, dir);
  // bash shows the exit status (tmux's own is not always there): it waits for vesk-run
  // through a Ctrl-C that vesk-run takes.
  ASSERT_TRUE(t.Start("cd '" + folder + "' && XDG_STATE_HOME='" + folder + "/state' bash -c \"'" +
                      VESK_RUN_PATH + "' -i prog.vkp; echo exit status \\$?\""));
  std::string screen;
  ASSERT_TRUE(WaitFor(t, AtPrompt, screen)) << screen;
  EXPECT_NE(screen.find("Goals for prog.vkp"), std::string::npos) << screen;

  size_t mark = 0;  // where the prompt line of the latest goal starts
  // The prompt is back, and text was shown after the latest goal.
  auto reported = [&](const char* text) {
    return [&, text](const std::string& s) { return AtPrompt(s) && s.find(text, mark) != s.npos; };
  };

  // The first solution, Return for the next, "." stops: the screen holds what -n 2 prints,
  // the questions erased.
  mark = Enter(t, screen, "p(X).");
  ASSERT_TRUE(WaitFor(t, Asking, screen)) << screen;
  t.Key("Enter");
  auto second = [&](const std::string& s) { return Asking(s) && s.find("X: 2", mark) != s.npos; };
  ASSERT_TRUE(WaitFor(t, second, screen)) << screen;
  t.Type(".");
  ASSERT_TRUE(WaitFor(t, AtPrompt, screen)) << screen;
  EXPECT_EQ(Block(screen, mark), "vesk> p(X).\n" + runner({"-n", "2", "prog.vkp", "-g", "p(X)."}));

  // The history gives the goal back; ";" and then "a" take all the rest.
  mark = screen.rfind(kPromptLine);
  t.WaitForRawMode();
  t.Key("Up");
  t.Key("Enter");
  ASSERT_TRUE(WaitFor(t, Asking, screen)) << screen;
  t.Type(";");
  ASSERT_TRUE(WaitFor(t, second, screen)) << screen;
  t.Type("a");
  ASSERT_TRUE(WaitFor(t, AtPrompt, screen)) << screen;
  EXPECT_EQ(Block(screen, mark), "vesk> p(X).\n" + runner({"prog.vkp", "-g", "p(X)."}));

  // Ctrl-C drops a half-typed line.
  t.WaitForRawMode();
  t.Type("p(1");
  auto typed = [](const std::string& s) { return LastLine(s) == "vesk> p(1"; };
  ASSERT_TRUE(WaitFor(t, typed, screen)) << screen;
  t.Key("C-c");
  auto dropped = [](const std::string& s) {
    return AtPrompt(s) && s.find("vesk> p(1\n") != s.npos;
  };
  ASSERT_TRUE(WaitFor(t, dropped, screen)) << screen;
  mark = Enter(t, screen, "p(3).");
  ASSERT_TRUE(WaitFor(t, reported("Only this"), screen)) << screen;
  EXPECT_EQ(Block(screen, mark), "vesk> p(3).\n" + runner({"prog.vkp", "-g", "p(3)."}));

  // Ctrl-C aborts an endless goal and the prompt comes back. It is sent again every few
  // seconds, in case one came before the goal's line was taken.
  mark = Enter(t, screen, "loop.");
  auto sent = std::chrono::steady_clock::now() - std::chrono::hours(1);
  auto aborted = [&](const std::string& s) {
    if (s.find("**** Aborted ****", mark) != s.npos) return true;
    if (std::chrono::steady_clock::now() - sent > std::chrono::seconds(2)) {
      t.Key("C-c");
      sent = std::chrono::steady_clock::now();
    }
    return false;
  };
  ASSERT_TRUE(WaitFor(t, aborted, screen)) << screen;
  ASSERT_TRUE(WaitFor(t, AtPrompt, screen)) << screen;

  // :reload shows the errors of a program edited on disk, and compiles it once mended;
  // the goal after it then needs no note that the program changed.
  dir.Write("prog.vkp", "p(1).\np(2) oops.\n");
  mark = Enter(t, screen, ":reload");
  ASSERT_TRUE(WaitFor(t, reported("Errors in Program"), screen)) << screen;
  dir.Write("prog.vkp", std::string(kProgram) + "p(4).\n");
  mark = Enter(t, screen, ":reload");
  ASSERT_TRUE(WaitFor(t, reported("vesk-run: compiled prog.vkp"), screen)) << screen;
  mark = Enter(t, screen, "p(4).");
  ASSERT_TRUE(WaitFor(t, reported("Only this"), screen)) << screen;
  EXPECT_EQ(Block(screen, mark), "vesk> p(4).\n" + runner({"prog.vkp", "-g", "p(4)."}));

  // A program changed on disk is compiled again before the next goal, with a note.
  dir.Write("prog.vkp", std::string(kProgram) + "p(4).\np(5).\n");
  mark = Enter(t, screen, "p(5).");
  ASSERT_TRUE(WaitFor(t, reported("Only this"), screen)) << screen;
  EXPECT_EQ(Block(screen, mark), "vesk> p(5).\nvesk-run: prog.vkp changed, compiled again\n" +
                                     runner({"prog.vkp", "-g", "p(5)."}));

  // Ctrl-D ends with the exit code of the last goal; the history file holds the lines.
  t.WaitForRawMode();
  t.Key("C-d");
  auto ended = [](const std::string& s) { return s.find("exit status") != s.npos; };
  ASSERT_TRUE(WaitFor(t, ended, screen)) << screen;
  EXPECT_NE(screen.find("\nexit status 0\n"), std::string::npos) << screen;
  std::string history = test::ReadFileText(dir.path() / "state/vesk/history");
  for (const char* line : {"p(X).", "p(3).", "loop.", ":reload", "p(5)."})
    EXPECT_NE(history.find(line), std::string::npos) << line << " in " << history;
}

}  // namespace
}  // namespace vesk::cli
