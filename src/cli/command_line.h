// The command line of vesk-run: what it asks for, parsed and checked against the one
// table of options.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vesk::cli {

struct RunRequest {
  std::string programPath;
  std::string goalPath;                 // empty: derived from the program's name
  std::optional<std::string> goalText;  // -g: the goal edit box's text
  uint32_t maxSolutions = 0;            // 0: all
  bool compileOnly = false;
  bool listing = false;
  bool extended = false;
  bool trace = false;
  bool builtinTrace = false;
  bool stacks = false;
  bool ds = false;
  bool map = false;
  bool time = false;
  std::string traceFile;  // empty: trace text goes to standard error
  std::string resultFile;
  bool mainSet = false;
  uint32_t mainSize = 0;
  bool dataSet = false;
  uint32_t dataSize = 0;
  uint64_t timeoutMs = 0;  // 0: no time limit
  bool csv = false;        // standard output takes the solutions as CSV
  bool stream = false;     // written output goes to standard output as it is written
  bool watch = false;      // compile and run again whenever a file changes
  bool help = false;
  bool version = false;
  bool interactive = false;     // -i: goals from standard input, one a line (cli/toplevel.h)
  bool gnuDiagnostics = false;  // --diagnostics=gnu: places as FILE:LINE:COLUMN lines too
};

struct ParsedCommandLine {
  RunRequest request;
  std::string error;  // not empty: wrong usage, with the reason
};

// The file name that stands for standard input.
constexpr const char* kStdinName = "-";

// Parses the arguments after the program name as GNU tools do (bundled short options,
// "-n1", "--opt=value", unique prefixes of long names, "--" ending the options). Fails
// (error set) on an unknown or ambiguous option, a missing or malformed value, a number
// above its option's largest, or a wrong number of files; -h/--help and --version need no
// files. A number 0 is the same as leaving its option out.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args);

// The two usage lines ("usage: vesk-run ...").
std::string UsageLines();
// The whole --help text: usage lines, the options and the exit codes.
std::string HelpText();

}  // namespace vesk::cli
