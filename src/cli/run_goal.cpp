#include "cli/run_goal.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <string>

#include "cli/console_output.h"
#include "cli/exit_codes.h"
#include "cli/signals.h"
#include "machine/input.h"
#include "machine/output.h"
#include "machine/run.h"
#include "machine/trace.h"
#include "model/phase.h"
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

// Ctrl-C asks the run to stop; a second Ctrl-C ends the process as usual.
void OnInterrupt(int) {
  gInterrupted = 1;
  RequestAbort();
}

// --timeout: when the time is up the run is asked to stop, as Ctrl-C does. The alarm then
// comes again every second until the run is over, so that a wait for an answer that began
// just after it is interrupted too. Writes go on after it; reads of an answer do not (see
// InterruptibleRead), so a run waiting for input still ends.
void OnTimeUp(int) {
  RequestAbort();
  alarm(1);
}

class AbortAfter {
 public:
  explicit AbortAfter(uint32_t seconds) : armed_(seconds != 0) {
    if (!armed_) return;
    InstallHandler(SIGALRM, OnTimeUp, SA_RESTART, &previous_);
    alarm(seconds);
  }
  ~AbortAfter() {
    if (!armed_) return;
    alarm(0);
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

// The streams a solution goes to: standard output and the result file. With --csv,
// standard output takes only the CSV records, and the texts besides them go to standard
// error; the result file keeps the solution texts.
struct Sinks {
  std::FILE* out;
  std::FILE* text;  // the end texts and the goal's output: out, or standard error with --csv
  std::FILE* result;
  bool csv;

  void Solution(const SolutionRecord& record) const {
    std::string solutionText = ResultFileText(record);
    if (csv) {
      std::fwrite(record.csv.data(), 1, record.csv.size(), out);
      if (!record.output.empty()) {
        std::fflush(out);
        WriteWithoutCr(text, record.output);
        std::fputc('\n', text);
      }
    } else {
      WriteWithoutCr(out, solutionText);
    }
    if (result) WriteWithoutCr(result, solutionText);
  }

  void EndText(std::string_view endText) const {
    if (text != out) std::fflush(out);
    WriteWithoutCr(text, endText);
    if (result) WriteWithoutCr(result, endText);
  }
};

// Output that a step wrote without reaching a solution, as it stands and a line end.
void FlushStepOutput(std::FILE* out) {
  std::string& written = Output().written;
  if (written.empty()) return;
  WriteWithoutCr(out, written);
  std::fputc('\n', out);
  written.clear();
}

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
    answered = ReadAnswerLine(stdin, line);
  }
  if (answered && !std::ferror(stdin))
    AnswerInput(Machine(), line);
  else
    FailInput(Machine());  // the end of input, or a read the time limit broke off
  std::clearerr(stdin);
}

std::FILE* OpenResultFile(const RunRequest& request, std::FILE* err) {
  if (request.resultFile.empty()) return nullptr;
  std::FILE* file = std::fopen(request.resultFile.c_str(), "w");
  if (!file) ReportUnwritable(err, "result file", request.resultFile, errno);
  return file;
}

// Closes the result file; one that could not take everything (a full disk) is named.
void CloseResultFile(const RunRequest& request, std::FILE* file, std::FILE* err) {
  int error = 0;
  if (file && !CloseChecked(file, error))
    ReportUnwritable(err, "result file", request.resultFile, error);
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
    if (file_)
      to_ = file_;
    else
      ReportUnwritable(err, "trace file", name_, errno);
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
    if (file_ && !CloseChecked(file_, error)) ReportUnwritable(err_, "trace file", name_, error);
    file_ = nullptr;
    to_ = err_;
  }

 private:
  std::FILE* out_;
  std::FILE* to_;
  std::FILE* err_;
  std::string name_;
  std::FILE* file_ = nullptr;
};

}  // namespace

bool TakeInterrupt() {
  bool interrupted = gInterrupted != 0;
  gInterrupted = 0;
  return interrupted;
}

int RunCompiledGoal(const RunRequest& request, std::FILE* out, std::FILE* err) {
  ScopedHandler interrupt(SIGINT, OnInterrupt, SA_RESETHAND);
  Sinks sinks{out, request.csv ? err : out, OpenResultFile(request, err), request.csv};
  if (request.csv) {
    std::string header = CsvHeader();
    std::fwrite(header.data(), 1, header.size(), out);
  }
  TraceSink trace(request, out, err);
  SetPhase('R');
  StartRun();
  AbortAfter timer(request.timeoutSeconds);
  StartTrace(request.trace, kTracePageLines);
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
        break;
      }
      case kRunTracePause:
        NextTrace(static_cast<int32_t>(kTracePageLines));
        break;
      case kRunInput:
        FlushStepOutput(sinks.text);
        AnswerFromStdin(out, err, timer);
        break;
      case kRunNoMore:
        FlushStepOutput(sinks.text);
        sinks.EndText(solutions ? kNoOtherSolutionLine : kNoSolutionLine);
        exitCode = solutions ? kExitSolution : kExitNoSolution;
        running = false;
        break;
      case kRunAborted:
        FlushStepOutput(sinks.text);
        sinks.EndText(kAbortedLine);
        exitCode = kExitAborted;
        running = false;
        break;
      case kRunMainOverflow:
      case kRunDataOverflow:
        FlushStepOutput(sinks.text);
        std::fflush(out);
        std::fprintf(err, "%s\n", code == kRunMainOverflow ? kMainOverflowText : kDataOverflowText);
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
  int outError = std::ferror(out) ? errno : 0;
  CloseOutputFile();
  if (!Output().failedFile.empty()) ReportUnwritable(err, "output file", Output().failedFile, 0);
  CloseResultFile(request, sinks.result, err);
  trace.Close();
  if (!outError && std::fflush(out) != 0) outError = errno;
  if (outError || std::ferror(out)) {
    ReportUnwritable(err, "standard output", "", outError);
    return kExitCannotWrite;
  }
  return exitCode;
}

}  // namespace vesk::cli
