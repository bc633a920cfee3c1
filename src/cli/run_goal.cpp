#include "cli/run_goal.h"

#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "cli/console_output.h"
#include "cli/exit_codes.h"
#include "cli/signals.h"
#include "machine/input.h"
#include "machine/output.h"
#include "machine/run.h"
#include "machine/state.h"
#include "machine/trace.h"
#include "model/phase.h"
#include "model/program.h"
#include "model/stacks.h"
#include "model/toolkit.h"
#include "workbench/csv.h"
#include "workbench/run_step.h"

namespace vesk::cli {

namespace {

// The window shows the end texts in its Result view or a box; the console ends the line.
const std::string kNoSolutionLine = std::string(kNoSolutionText) + "\r\n";
const std::string kAbortedLine = std::string(kAbortedText) + "\r\n";
const std::string kNoOtherSolutionLine = std::string(kNoOtherSolution) + "\r\n";

volatile std::sig_atomic_t gInterrupted = 0;  // Ctrl-C stopped a run (TakeInterrupt)
volatile std::sig_atomic_t gEchoFd = -1;      // --stream: where the goal's writes go out
volatile std::sig_atomic_t gEchoGone = 0;     // ... and its reader went away during the run

// Ctrl-C asks the run to stop; a second Ctrl-C ends the process as usual.
void OnInterrupt(int) {
  gInterrupted = 1;
  RequestAbort();
}

// A closed pipe under --stream: the goal's writes go out while the step runs, and a goal
// that writes in a loop may never end its step, where a failed write is noticed. When the
// stream's reader is gone, the run is asked to stop (other pipes, such as an output file
// that is one, are left to fail their writes).
void OnBrokenPipe(int) {
  if (ReaderGone(static_cast<int>(gEchoFd))) {
    gEchoGone = 1;
    RequestAbort();
  }
}

// --timeout: when the time is up the run is asked to stop, as Ctrl-C does. The timer then
// fires again every second until the run is over, so that a wait for an answer that began
// just after it is interrupted too. Writes go on after it; reads of an answer do not (see
// InterruptibleRead), so a run waiting for input still ends.
void OnTimeUp(int) { RequestAbort(); }

// Sets the real-time timer to fire after ms milliseconds (0: never) and then every second.
void SetTimer(uint64_t ms) {
  itimerval timer{};
  if (ms) {
    timer.it_value.tv_sec = static_cast<time_t>(ms / 1000);
    timer.it_value.tv_usec = static_cast<suseconds_t>(ms % 1000 * 1000);
    timer.it_interval.tv_sec = 1;
  }
  setitimer(ITIMER_REAL, &timer, nullptr);
}

class AbortAfter {
 public:
  explicit AbortAfter(uint64_t ms) : armed_(ms != 0) {
    if (!armed_) return;
    InstallHandler(SIGALRM, OnTimeUp, SA_RESTART, &previous_);
    SetTimer(ms);
  }
  ~AbortAfter() {
    if (!armed_) return;
    SetTimer(0);
    sigaction(SIGALRM, &previous_, nullptr);
  }
  AbortAfter(const AbortAfter&) = delete;
  AbortAfter& operator=(const AbortAfter&) = delete;

  // While the object lives, the alarm interrupts a blocked read instead of resuming it.
  class InterruptibleRead {
   public:
    explicit InterruptibleRead(const AbortAfter& timer) : armed_(timer.armed_) {
      if (armed_) InstallHandler(SIGALRM, OnTimeUp, 0);
    }
    ~InterruptibleRead() {
      if (armed_) InstallHandler(SIGALRM, OnTimeUp, SA_RESTART);
    }

   private:
    bool armed_;
  };

 private:
  bool armed_;
  struct sigaction previous_ {};
};

// "vesk-run: cannot write the WHAT 'NAME'" (no name when empty), with the reason when
// one is known.
void ReportUnwritable(std::FILE* err, const char* what, const std::string& name, int error) {
  std::fprintf(err, "vesk-run: cannot write the %s", what);
  if (!name.empty()) std::fprintf(err, " '%s'", name.c_str());
  if (error) std::fprintf(err, " (%s)", std::strerror(error));
  std::fputc('\n', err);
}

// Closes file; true when everything written to it reached it. error gets the reason of a
// failed close (0 when it is not known).
bool CloseChecked(std::FILE* file, int& error) {
  bool failed = std::ferror(file) != 0;
  errno = 0;
  if (std::fclose(file) != 0) failed = true;
  error = failed ? errno : 0;
  return !failed;
}

uint32_t TenthsSince(std::clock_t start) {
  return static_cast<uint32_t>((std::clock() - start) * 10 / CLOCKS_PER_SEC);
}

// The result file: created at the first solution of a run, so that a run without one
// leaves an existing file alone, and given the solution texts only.
class ResultFile {
 public:
  ResultFile(const std::string& name, std::FILE* err) : name_(name), err_(err) {}
  ~ResultFile() { Close(); }
  ResultFile(const ResultFile&) = delete;
  ResultFile& operator=(const ResultFile&) = delete;

  // Writes one solution's text, creating the file at the first; a file that cannot be
  // created is reported once.
  void Write(const std::string& text) {
    if (name_.empty() || failed_) return;
    if (!file_) {
      file_ = std::fopen(name_.c_str(), "w");
      if (!file_) {
        failed_ = true;
        ReportUnwritable(err_, "result file", name_, errno);
        return;
      }
    }
    WriteWithoutCr(file_, text);
  }

  // Closes the file; one that could not take everything (a full disk) is named.
  void Close() {
    int error = 0;
    if (file_ && !CloseChecked(file_, error)) {
      failed_ = true;
      ReportUnwritable(err_, "result file", name_, error);
    }
    file_ = nullptr;
  }

  bool failed() const { return failed_; }

 private:
  std::string name_;
  std::FILE* err_;
  std::FILE* file_ = nullptr;
  bool failed_ = false;
};

// The streams a solution goes to: standard output and the result file. With --csv,
// standard output takes only the CSV records, and the texts besides them go to standard
// error; the result file keeps the solution texts. With --stream, what the goal writes
// has gone to the text stream as it was written, so the console's solution texts leave
// it out.
struct Sinks {
  std::FILE* out;
  std::FILE* text;  // the end texts and the goal's output: out, or standard error with --csv
  ResultFile& result;
  bool csv;
  bool stream;

  void Solution(const SolutionRecord& record) const {
    std::string solutionText = ResultFileText(record);
    if (csv) {
      std::fwrite(record.csv.data(), 1, record.csv.size(), out);
      if (!record.output.empty()) {
        std::fflush(out);
        if (!stream) WriteWithoutCr(text, record.output);
        std::fputc('\n', text);
      }
    } else {
      WriteWithoutCr(out, stream ? record.text : solutionText);
    }
    result.Write(solutionText);
  }

  // An end text of the run: the console's only, never the result file's.
  void EndText(std::string_view endText) const {
    if (text != out) std::fflush(out);
    WriteWithoutCr(text, endText);
  }

  // Output that a step wrote without reaching a solution, as it stands and a line end
  // (with --stream it is there already: only the line end).
  void StepOutput() const {
    std::string& written = Output().written;
    if (written.empty()) return;
    if (!stream) WriteWithoutCr(text, written);
    std::fputc('\n', text);
    written.clear();
  }
};

// One line of in, without its line feed; false at the end of input. Characters beyond
// what an answer keeps are read and dropped, so a huge line costs no memory.
bool ReadAnswerLine(std::FILE* in, std::string& line) {
  line.clear();
  bool any = false;
  for (int c; (c = std::getc(in)) != EOF;) {
    any = true;
    if (c == '\n') break;
    if (line.size() <= kMaxInputAnswer) line += static_cast<char>(c);
  }
  return any;
}

// The prompt and a blank on err, the answer from a line of standard input; the end of
// input answers Fail.
void AnswerFromStdin(std::FILE* out, std::FILE* err, const AbortAfter& timer) {
  std::fflush(out);
  std::fprintf(err, "%s ", InputPrompt().c_str());
  std::fflush(err);
  static std::string line;
  bool answered;
  {
    AbortAfter::InterruptibleRead interruptible(timer);
    ScopedHandler interrupt(SIGINT, OnInterrupt, 0);  // Ctrl-C breaks off the read
    answered = ReadAnswerLine(stdin, line);
  }
  if (answered && !std::ferror(stdin))
    AnswerInput(Machine(), line);
  else
    FailInput(Machine());  // the end of input, or a read the time limit broke off
  std::clearerr(stdin);
}

// Lines per trace page. The runner takes every page at once, so the length only sets how
// often the page is written out (and so bounds what it holds); the text is the same.
constexpr uint32_t kTracePageLines = 500;

// Where trace pages go: the --trace-file, created when the run starts, or standard error.
class TraceSink {
 public:
  TraceSink(const RunRequest& request, std::FILE* out, std::FILE* err)
      : out_(out), to_(err), err_(err), name_(request.traceFile) {
    if (request.traceFile.empty() || !(request.trace || request.builtinTrace)) return;
    file_ = std::fopen(request.traceFile.c_str(), "w");
    if (file_) {
      to_ = file_;
    } else {
      failed_ = true;
      ReportUnwritable(err, "trace file", name_, errno);
    }
  }
  ~TraceSink() { Close(); }
  TraceSink(const TraceSink&) = delete;
  TraceSink& operator=(const TraceSink&) = delete;

  // Writes out and empties the lines written since the last page.
  void TakePage() {
    std::string& page = Trace().page;
    if (page.empty()) return;
    // On a console the solutions written so far come before the page.
    if (!file_) std::fflush(out_);
    WriteWithoutCr(to_, page);
    page.clear();
  }

  // Closes the trace file; one that could not take everything (a full disk) is named.
  void Close() {
    int error = 0;
    if (file_ && !CloseChecked(file_, error)) {
      failed_ = true;
      ReportUnwritable(err_, "trace file", name_, error);
    }
    file_ = nullptr;
    to_ = err_;
  }

  // True when the trace file could not be created or did not take everything.
  bool failed() const { return failed_; }

 private:
  std::FILE* out_;
  std::FILE* to_;
  std::FILE* err_;
  std::string name_;
  std::FILE* file_ = nullptr;
  bool failed_ = false;
};

// Stacks count as close to full from three quarters on.
bool NearlyFull(uint64_t used, uint64_t size) { return size && used * 4 >= size * 3; }

// One stack for the overflow hint: its name, its size in units, the unit, and the
// option and directive that set it.
struct StackHint {
  const char* name;
  uint32_t units;
  uint32_t unitBytes;
  const char* option;
  const char* directive;
  uint32_t directiveUnits;  // the program's directive, 0 when it gave none
};

// "2 units of 0x20000 bytes" for a stack.
std::string UnitsText(const StackHint& s) {
  char unit[16];
  std::snprintf(unit, sizeof unit, "0x%X", s.unitBytes);
  return std::to_string(s.units) + (s.units == 1 ? " unit" : " units") + " of " + unit + " bytes";
}

// The line after an overflow: the size of the stack that overflowed, and of the other one
// when it was close to full too, and the options and directives that raise them. A
// program's own directive wins over the option, so then only the directive is named.
std::string OverflowHint(bool mainOverflowed) {
  const MachineState& m = Machine();
  StackHint main{"main stack", MainStackUnits(), kMainStackUnit,
                 "--main",     "main",           Program().mainDirective};
  StackHint data{"data stack", DataAreaUnits(), kDataAreaUnit,
                 "--data",     "data",          Program().dataDirective};
  bool mainFull = NearlyFull(m.MsBottom - m.MsTop, m.MsBottom - m.MsStart);
  bool dataFull =
      NearlyFull(uint64_t{m.SsTop - m.SsBase} + (m.DsBase - m.DsTop), m.DsBase - m.SsBase);
  const StackHint& first = mainOverflowed ? main : data;
  const StackHint& other = mainOverflowed ? data : main;
  std::vector<const StackHint*> stacks{&first};
  std::string text = std::string("vesk-run: the ") + first.name + " has " + UnitsText(first);
  if (mainOverflowed ? dataFull : mainFull) {
    stacks.push_back(&other);
    text += std::string(" and the ") + other.name + ", nearly full too, " + UnitsText(other);
  }
  std::string options, directives, set;
  for (const StackHint* s : stacks) {
    if (!s->directiveUnits) options += (options.empty() ? "" : " ") + std::string(s->option) + " N";
    directives += (directives.empty() ? "#" : " #") + std::string(s->directive) + " = N.";
    if (s->directiveUnits)
      set += " (the program's #" + std::string(s->directive) + " = " +
             std::to_string(s->directiveUnits) + ". wins over " + s->option + ")";
  }
  bool both = stacks.size() == 2;
  return text + ": raise " + (both ? "them" : "it") + " with " +
         (options.empty() ? "" : options + " or ") + (both ? "the directives " : "the directive ") +
         directives + set;
}

}  // namespace

void InterruptComingRun() { gInterrupted = 1; }

bool TakeInterrupt() {
  bool interrupted = gInterrupted != 0;
  gInterrupted = 0;
  return interrupted;
}

int RunCompiledGoal(const RunRequest& request, std::FILE* out, std::FILE* err,
                    const MoreSolutions& askMore) {
  // A run that asks for more (the toplevel's) takes every Ctrl-C as an abort. A write that
  // Ctrl-C interrupts goes on: it is no write error (only the answer read is broken off).
  ScopedHandler interrupt(SIGINT, OnInterrupt, SA_RESTART | (askMore ? 0 : SA_RESETHAND));
  ResultFile result(request.resultFile, err);
  Sinks sinks{out, request.csv ? err : out, result, request.csv, request.stream};
  if (request.csv) {
    std::string header = CsvHeader();
    std::fwrite(header.data(), 1, header.size(), out);
  }
  TraceSink trace(request, out, err);
  SetPhase('R');
  StartRun();
  if (gInterrupted) RequestAbort();  // a Ctrl-C during the compile (InterruptComingRun)
  AbortAfter timer(request.timeoutMs);
  StartTrace(request.trace, kTracePageLines);
  Output().echo = request.stream ? sinks.text : nullptr;
  gEchoFd = request.stream ? fileno(sinks.text) : -1;
  gEchoGone = 0;
  ScopedHandler brokenPipe(SIGPIPE, request.stream ? OnBrokenPipe : SIG_IGN, SA_RESTART);
  uint32_t solutions = 0;
  std::clock_t runStart = std::clock();
  int exitCode = kExitSolution;
  for (bool running = true; running;) {
    std::clock_t stepStart = std::clock();
    int32_t code = Run();
    trace.TakePage();
    switch (code) {
      case kRunSolution: {
        ++solutions;
        SolutionTimes times{request.time, TenthsSince(stepStart), TenthsSince(runStart), true};
        sinks.Solution(TakeSolution(solutions, times, request.map));
        bool more = request.maxSolutions == 0 || solutions < request.maxSolutions;
        running = more && ChoicesLeft();
        if (running && askMore) {
          std::fflush(out);
          running = askMore();
        }
        break;
      }
      case kRunTracePause:
        NextTrace(static_cast<int32_t>(kTracePageLines));
        break;
      case kRunInput:
        sinks.StepOutput();
        AnswerFromStdin(out, err, timer);
        break;
      case kRunNoMore:
        sinks.StepOutput();
        sinks.EndText(solutions ? kNoOtherSolutionLine : kNoSolutionLine);
        exitCode = solutions ? kExitSolution : kExitNoSolution;
        running = false;
        break;
      case kRunAborted:
        sinks.StepOutput();
        sinks.EndText(kAbortedLine);
        exitCode = kExitAborted;
        running = false;
        break;
      case kRunMainOverflow:
      case kRunDataOverflow:
        sinks.StepOutput();
        std::fflush(out);
        std::fprintf(err, "%s\n%s\n",
                     code == kRunMainOverflow ? kMainOverflowText : kDataOverflowText,
                     OverflowHint(code == kRunMainOverflow).c_str());
        exitCode = kExitStackOverflow;
        running = false;
        break;
      default:
        if (code < 0) FatalFailure(kIllegalNegativeCode, static_cast<uint32_t>(-code));
        FatalFailure(kIllegalCode, static_cast<uint32_t>(code));
    }
    // Standard output that takes nothing more (a closed pipe) ends the run: nobody reads
    // what it would find.
    if (running && std::ferror(out)) running = false;
  }
  Output().echo = nullptr;
  gEchoFd = -1;
  int outError = std::ferror(out) ? errno : 0;
  CloseOutputFile();
  bool filesFailed = !Output().failedFile.empty();
  if (filesFailed) ReportUnwritable(err, "output file", Output().failedFile, 0);
  result.Close();
  trace.Close();
  filesFailed = filesFailed || result.failed() || trace.failed();
  if (!outError && std::fflush(out) != 0) outError = errno;
  if (gEchoGone) return kExitPipeClosed;  // the reader of what the goal wrote has finished
  if (outError || std::ferror(out)) {
    if (ReaderGone(out)) return kExitPipeClosed;
    ReportUnwritable(err, "standard output", "", outError);
    return kExitCannotWrite;
  }
  // A file that did not receive what the run wrote makes the run a failure, whatever it found.
  return filesFailed ? kExitCannotWrite : exitCode;
}

}  // namespace vesk::cli
