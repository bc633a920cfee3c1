// vesk-run -i: the loop of goal lines and commands, the line editor over libedit with its
// history file, and the question after each solution.
#include "cli/toplevel.h"

#include <histedit.h>
#include <locale.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "backend/listing.h"
#include "backend/warnings.h"
#include "cli/console_output.h"
#include "cli/exit_codes.h"
#include "cli/run_goal.h"
#include "cli/signals.h"
#include "cli/vesk_run.h"
#include "frontend/directives.h"
#include "frontend/errors.h"
#include "machine/run.h"
#include "model/program.h"
#include "workbench/compile_sequence.h"

namespace vesk::cli {

namespace {

constexpr const char* kMoreQuestion = "-- Return or ; next, a all, . or q stop --";
// Erases the question's line, so that the solutions stand as the runner prints them.
constexpr const char* kEraseLine = "\r\033[K";
// Lines the history keeps (the oldest go first).
constexpr int kHistoryLines = 1000;

volatile std::sig_atomic_t gInterrupted = 0;  // Ctrl-C at the prompt or between the runs

// Ctrl-C outside a run (a run has the runner's handler): at the prompt libedit passes it on
// here, and the line typed is dropped; during a goal's compile it aborts the run that
// follows (LineEditor::Read forgets one that came before the line was taken).
void OnInterrupt(int) {
  gInterrupted = 1;
  InterruptComingRun();
}

bool IsBlank(std::string_view text) {
  return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// text without the blanks around it.
std::string_view Trimmed(std::string_view text) {
  size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// One line of in without its line end (LF or CR LF); false at the end of input.
bool ReadScriptLine(std::FILE* in, std::string& line) {
  line.clear();
  bool any = false;
  for (int c; (c = std::getc(in)) != EOF;) {
    any = true;
    if (c == '\n') break;
    line += static_cast<char>(c);
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return any;
}

// Creates the folders above the file at path that do not exist yet, for the user alone.
void MakeParentFolders(const std::string& path) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1))
    mkdir(path.substr(0, slash).c_str(), 0700);  // an existing folder is fine
}

// The terminal on standard input taken key by key, without echo, while the object lives.
// It is set before the question shows, so that a key typed at once is neither echoed nor,
// as Ctrl-D would be in line mode, lost.
class KeyMode {
 public:
  KeyMode() : set_(tcgetattr(STDIN_FILENO, &saved_) == 0) {
    if (!set_) return;
    termios keys = saved_;
    keys.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);  // ISIG stays: Ctrl-C signals
    keys.c_cc[VMIN] = 1;
    keys.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &keys);
  }
  ~KeyMode() {
    if (set_) tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
  }
  KeyMode(const KeyMode&) = delete;
  KeyMode& operator=(const KeyMode&) = delete;

  // The next key; -1 when the wait was interrupted (Ctrl-C) or the terminal is gone.
  int Read() const {
    if (!set_) return -1;
    // poll, unlike read, is broken off by a signal whose handler restarts calls.
    pollfd in{STDIN_FILENO, POLLIN, 0};
    unsigned char key = 0;
    return poll(&in, 1, -1) == 1 && read(STDIN_FILENO, &key, 1) == 1 ? key : -1;
  }

 private:
  termios saved_{};
  bool set_;
};

// ---- the line editor --------------------------------------------------------------------

char* Prompt(EditLine*) {
  static char prompt[] = "vesk> ";
  return prompt;
}

// libedit on the terminal: emacs keys (and the user's ~/.editrc), a history loaded from and
// saved to its file after every line. Its character handling follows the user's locale
// while it reads; the engine keeps the C locale.
class LineEditor {
 public:
  LineEditor(std::FILE* err, std::string historyPath)
      : err_(err),
        path_(std::move(historyPath)),
        locale_(newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr))) {
    UserLocale user(locale_);
    editor_ = el_init("vesk-run", stdin, err, err);
    history_ = history_init();
    if (!editor_ || !history_) return;  // Read then goes on without editing
    HistEvent event;
    history(history_, &event, H_SETSIZE, kHistoryLines);
    history(history_, &event, H_SETUNIQUE, 1);
    if (!path_.empty()) history(history_, &event, H_LOAD, path_.c_str());  // none yet: fine
    el_set(editor_, EL_EDITOR, "emacs");
    el_set(editor_, EL_PROMPT, Prompt);
    el_set(editor_, EL_HIST, history, history_);
    // While it reads, libedit takes the signals that concern the terminal: it redraws the
    // line after a change of size and after Ctrl-Z and fg, and passes Ctrl-C on to
    // OnInterrupt, which ends the read.
    el_set(editor_, EL_SIGNAL, 1);
    el_source(editor_, nullptr);
  }
  ~LineEditor() {
    if (editor_) el_end(editor_);
    if (history_) history_end(history_);
    if (locale_) freelocale(locale_);
  }
  LineEditor(const LineEditor&) = delete;
  LineEditor& operator=(const LineEditor&) = delete;

  // The next line typed, without its line end, kept in the history unless blank; Ctrl-C
  // drops the line and asks again. nullopt at Ctrl-D on an empty line or when the terminal
  // is gone.
  std::optional<std::string> Read() {
    if (!editor_ || !history_) return ReadPlain();
    for (;;) {
      // A Ctrl-C before the prompt (at the last one, or during a command) is forgotten; one
      // after the line is taken counts for its goal (OnInterrupt).
      gInterrupted = 0;
      TakeInterrupt();
      int count = 0;
      const char* text;
      {
        UserLocale user(locale_);
        text = el_gets(editor_, &count);
      }
      if (text) {
        std::string line(text);  // count is not a byte count everywhere
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        if (!IsBlank(line)) Remember(line);
        return line;
      }
      if (count < 0 && gInterrupted) {
        std::fputc('\n', err_);
        continue;
      }
      return std::nullopt;
    }
  }

 private:
  // The user's locale for the thread while the object lives (none when it could not be had).
  class UserLocale {
   public:
    explicit UserLocale(locale_t locale) : previous_(locale ? uselocale(locale) : nullptr) {}
    ~UserLocale() {
      if (previous_) uselocale(previous_);
    }
    UserLocale(const UserLocale&) = delete;
    UserLocale& operator=(const UserLocale&) = delete;

   private:
    locale_t previous_;
  };

  // The prompt and a line read without editing, for a terminal that libedit cannot serve.
  std::optional<std::string> ReadPlain() {
    std::fputs(Prompt(nullptr), err_);
    std::fflush(err_);
    std::string line;
    if (!ReadScriptLine(stdin, line)) return std::nullopt;
    return line;
  }

  // Enters line into the history and writes the history file, so that nothing typed is lost
  // when the toplevel is killed; a file that cannot be written is reported once.
  void Remember(const std::string& line) {
    HistEvent event;
    history(history_, &event, H_ENTER, line.c_str());
    if (path_.empty() || failed_) return;
    MakeParentFolders(path_);
    errno = 0;
    if (history(history_, &event, H_SAVE, path_.c_str()) >= 0) return;
    failed_ = true;
    std::fprintf(err_, "vesk-run: cannot write the history file '%s'", path_.c_str());
    if (errno) std::fprintf(err_, " (%s)", std::strerror(errno));
    std::fputc('\n', err_);
  }

  std::FILE* err_;
  std::string path_;
  locale_t locale_;
  EditLine* editor_ = nullptr;
  History* history_ = nullptr;
  bool failed_ = false;
};

// ---- the toplevel -----------------------------------------------------------------------

class Toplevel;

struct ToplevelCommand {
  const char* name;
  const char* meaning;
  bool (Toplevel::*run)();  // false ends the toplevel
};

class Toplevel {
 public:
  Toplevel(const RunRequest& request, std::FILE* out, std::FILE* err, bool terminal)
      : request_(request), out_(out), err_(err), terminal_(terminal) {}

  int lastCode() const { return lastCode_; }

  // One line: a command (":name" or a unique start of it), a goal, or nothing (blank).
  // False when the toplevel ends: :quit, a standard output that takes nothing more, or
  // Ctrl-C in a script.
  bool Take(const std::string& line);

  // The start on a terminal: what the toplevel is for, then the program compiled alone, so
  // that its errors and warnings show before the first goal.
  void Greet() {
    std::fprintf(err_, "Goals for %s, one a line (:help lists the commands, Ctrl-D ends)\n",
                 request_.programPath.c_str());
    CompileWith("", false);
  }

  bool Reload();
  bool ToggleTrace();
  bool Listing();
  bool Help();
  bool Quit() { return false; }

 private:
  bool Command(std::string_view word);
  void RunGoal(const std::string& text);
  bool AskForMore();
  std::optional<CompileOutcome> CompileWith(const std::string& goal, bool listing);
  void NoteChangedFiles();
  void RememberFiles(const std::vector<std::string>& includes);

  RunRequest request_;
  std::FILE* out_;
  std::FILE* err_;
  bool terminal_;
  int lastCode_ = 0;
  bool allSolutions_ = false;         // `a` was answered: no more questions for this goal
  std::string lastGoal_;              // the goal :listing compiles with
  std::vector<IncludeRecord> files_;  // the program and its include files as last compiled
};

// The one table of commands; :help lists it.
constexpr ToplevelCommand kCommands[] = {
    {"reload",
     "compile the program again (a program changed on disk is compiled\n"
     "again before the next goal anyway)",
     &Toplevel::Reload},
    {"trace", "switch the trace on or off for the goals that follow", &Toplevel::ToggleTrace},
    {"listing", "print the listing of the internal code, with the last goal", &Toplevel::Listing},
    {"help", "list these commands", &Toplevel::Help},
    {"quit", "end the toplevel (as Ctrl-D does)", &Toplevel::Quit},
};

bool Toplevel::Take(const std::string& line) {
  if (IsBlank(line)) return true;
  std::string_view word = Trimmed(line);
  if (word.front() == ':') return Command(word.substr(1));
  RunGoal(line);
  return lastCode_ != kExitCannotWrite && !(TakeInterrupt() && !terminal_);
}

bool Toplevel::Command(std::string_view word) {
  const ToplevelCommand* found = nullptr;
  int matches = 0;
  for (const ToplevelCommand& command : kCommands) {
    std::string_view name = command.name;
    if (name == word) {  // a whole name wins over the longer names it starts
      found = &command;
      matches = 1;
      break;
    }
    if (!word.empty() && name.starts_with(word)) {
      found = &command;
      ++matches;
    }
  }
  if (matches == 1) return (this->*found->run)();
  std::fprintf(err_, "vesk-run: %s command ':%.*s' (:help lists the commands)\n",
               matches ? "ambiguous" : "unknown", static_cast<int>(word.size()), word.data());
  return true;
}

bool Toplevel::Reload() {
  std::optional<CompileOutcome> outcome = CompileWith("", false);
  if (outcome == CompileOutcome::Compiled || outcome == CompileOutcome::NoGoal)
    std::fprintf(err_, "vesk-run: compiled %s\n", request_.programPath.c_str());
  return true;
}

bool Toplevel::ToggleTrace() {
  request_.trace = !request_.trace;
  std::fprintf(err_, "vesk-run: trace %s\n", request_.trace ? "on" : "off");
  return true;
}

bool Toplevel::Listing() {
  CompileWith(lastGoal_, true);
  return true;
}

bool Toplevel::Help() {
  std::string text = "Each line is a goal, as the text of a goal file. Commands:\n";
  for (const ToplevelCommand& command : kCommands) {
    text += "  :" + std::string(command.name);
    text.append(10 - std::strlen(command.name), ' ');
    for (const char* c = command.meaning; *c; ++c) {
      text += *c;
      if (*c == '\n') text.append(13, ' ');
    }
    text += '\n';
  }
  text +=
      "After a solution: Return or ; the next one, a all the rest, . or q no more.\n"
      "Ctrl-C aborts a running goal; Ctrl-D ends.\n";
  std::fputs(text.c_str(), out_);
  return true;
}

// The goal compiled with the program as read from disk now, and run by the runner; on a
// terminal each solution that leaves choices asks whether to go on.
void Toplevel::RunGoal(const std::string& text) {
  if (terminal_) NoteChangedFiles();
  RunRequest goal = request_;
  goal.goalText = text;
  allSolutions_ = false;
  std::vector<std::string> includes;
  MoreSolutions more;
  if (terminal_) more = [this] { return AskForMore(); };
  lastCode_ = CompileAndRun(goal, out_, err_, &includes, more);
  std::fflush(out_);
  std::fflush(err_);
  lastGoal_ = text;
  RememberFiles(includes);
}

// The question after a solution: true for the next solution.
bool Toplevel::AskForMore() {
  if (allSolutions_) return true;
  std::fflush(out_);
  KeyMode keys;
  std::fputs(kMoreQuestion, err_);
  std::fflush(err_);
  for (;;) {
    int key = keys.Read();
    bool next = key == '\n' || key == '\r' || key == ';' || key == 'a';
    bool stop = key == '.' || key == 'q' || key == -1 || key == 4;  // 4: Ctrl-D
    if (!next && !stop) continue;
    std::fputs(kEraseLine, err_);
    std::fflush(err_);
    allSolutions_ = key == 'a';
    return next;
  }
}

// Compiles the program as read from disk now with goal as the goal text and writes what
// the runner writes after its compile: the error list, or (with listing) the listing and
// the warnings. nullopt when the program could not be read (reported).
std::optional<CompileOutcome> Toplevel::CompileWith(const std::string& goal, bool listing) {
  RunRequest request = request_;
  request.goalText = goal;
  CompileSession session;
  if (LoadSession(request, session, err_) != 0) return std::nullopt;
  ApplyOptions(request);
  CompileOutcome outcome = RunCompileSequence(session);
  std::vector<std::string> includes;
  for (const IncludeRecord& record : session.includes) includes.push_back(record.path);
  RememberFiles(includes);
  if (outcome != CompileOutcome::Compiled && outcome != CompileOutcome::NoGoal) {
    WriteWithoutCr(err_, Compile().errorList);
  } else {
    std::FILE* to = request.csv ? err_ : out_;  // with --csv standard output is the CSV only
    if (listing) WriteWithoutCr(to, ListProgram(request.extended));
    std::fflush(to);
    if (Program().warnings.total != 0) WriteWithoutCr(err_, WarningsText());
  }
  std::fflush(err_);
  return outcome;
}

// Says which file changed on disk since the last compile: the goal's compile reads it anew.
void Toplevel::NoteChangedFiles() {
  for (const IncludeRecord& then : files_) {
    IncludeRecord now;
    bool readable = ReadFileStamp(then.path, now);
    if (readable == then.statOk && now.mtime == then.mtime && now.size == then.size) continue;
    std::fprintf(err_, "vesk-run: %s changed, compiled again\n", then.path.c_str());
    return;
  }
}

// Keeps the time and size of the program and its include files, for NoteChangedFiles.
void Toplevel::RememberFiles(const std::vector<std::string>& includes) {
  files_.clear();
  files_.emplace_back().path = request_.programPath;
  for (const std::string& path : includes) files_.emplace_back().path = path;
  for (IncludeRecord& record : files_) record.statOk = ReadFileStamp(record.path, record);
}

// The toplevel on a terminal: a prompt with line editing until Ctrl-D or :quit.
int Interact(Toplevel& toplevel, std::FILE* err) {
  // A write that Ctrl-C interrupts goes on; libedit's own handler ends a read at the prompt.
  ScopedHandler interrupt(SIGINT, OnInterrupt, SA_RESTART);
  LineEditor editor(err, HistoryPath(std::getenv("XDG_STATE_HOME"), std::getenv("HOME")));
  toplevel.Greet();
  for (;;) {
    std::optional<std::string> line = editor.Read();
    if (!line) {
      std::fputc('\n', err);  // Ctrl-D leaves the cursor after the prompt
      break;
    }
    if (!toplevel.Take(*line)) break;
  }
  return toplevel.lastCode();
}

// The toplevel as a script: every line of standard input, until its end.
int Script(Toplevel& toplevel) {
  std::string line;
  while (ReadScriptLine(stdin, line))
    if (!toplevel.Take(line)) break;
  return toplevel.lastCode();
}

}  // namespace

std::string HistoryPath(const char* stateHome, const char* home) {
  if (stateHome && stateHome[0] == '/') return std::string(stateHome) + "/vesk/history";
  if (home && home[0] == '/') return std::string(home) + "/.local/state/vesk/history";
  return {};
}

int RunToplevel(const RunRequest& request, std::FILE* out, std::FILE* err) {
  if (request.goalText || !request.goalPath.empty() || request.watch ||
      request.programPath == "-") {  // "-": a program from standard input
    std::fprintf(err,
                 "vesk-run: -i takes goals from its input: no goal file, -g, --watch or '-'\n%s",
                 UsageLines().c_str());
    return kExitUsage;
  }
  // A program that cannot be read ends the toplevel before its first goal.
  RunRequest probe = request;
  probe.goalText = "";
  CompileSession session;
  if (int code = LoadSession(probe, session, err)) return code;
  bool terminal = isatty(STDIN_FILENO) != 0;
  Toplevel toplevel(request, out, err, terminal);
  return terminal ? Interact(toplevel, err) : Script(toplevel);
}

}  // namespace vesk::cli
