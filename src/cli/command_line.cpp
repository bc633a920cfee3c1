/*
 * Turns the command line's arguments into a RunRequest, or into the text of the first error found,
 * and builds the usage and help texts. ParseCommandLine walks the arguments once: FindOption looks
 * an option up in kOptions, ApplyOption stores it in the request, and everything else is gathered
 * as file names for TakeFiles. An empty error in the result means that the whole line was
 * accepted. HelpText walks the same kOptions, so an option added there is both parsed and
 * documented, though a new value also needs its case in ApplyOption.
 */
#include "cli/command_line.h"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "cli/exit_codes.h"

namespace vesk::cli {

namespace {

// Options with a value; every other option is a flag.
enum class ValueOption { None, Goal, Solutions, TraceFile, Main, Data, Result, Timeout };

// An entry is either a flag (flag set, valueName null, value None) or an option with a value (the
// reverse). Flag and Valued keep the three fields in step, which matters because ParseCommandLine
// decides by valueName whether to take a value while ApplyOption decides by flag where to store
// it.
struct OptionSpec {
  const char* shortName;  // "" when there is none
  const char* longName;
  const char* valueName;   // nullptr for a flag
  bool RunRequest::*flag;  // the flag set, or nullptr for an option with a value
  ValueOption value;       // the value stored, or None for a flag
  const char* meaning;
};

// An option without a value that sets one flag of the request.
constexpr OptionSpec Flag(const char* shortName, const char* longName, bool RunRequest::*flag,
                          const char* meaning) {
  return {shortName, longName, nullptr, flag, ValueOption::None, meaning};
}
// An option followed by its value (or with "=value" attached to the long name).
constexpr OptionSpec Valued(const char* shortName, const char* longName, const char* valueName,
                            ValueOption value, const char* meaning) {
  return {shortName, longName, valueName, nullptr, value, meaning};
}

// The one table of options; parsing and the help text are derived from it.
constexpr OptionSpec kOptions[] = {
    Valued("-g", "--goal", "TEXT", ValueOption::Goal,
           "the goal text itself (instead of a goal file)"),
    Valued("-n", "--solutions", "N", ValueOption::Solutions,
           "stop after N solutions (default: all)"),
    Flag("-c", "--compile-only", &RunRequest::compileOnly, "compile and link only, do not run"),
    Flag("", "--listing", &RunRequest::listing, "print the listing of the internal code"),
    Flag("", "--extended", &RunRequest::extended, "print the extended listing"),
    Flag("", "--trace", &RunRequest::trace, "trace from the start of the run"),
    Flag("", "--builtin-trace", &RunRequest::builtinTrace,
         "let the trace built-in switch tracing on"),
    Flag("", "--stacks", &RunRequest::stacks, "trace lines end with the sizes of the stacks"),
    Flag("", "--ds", &RunRequest::ds, "the trace shows cell addresses in front of variables"),
    Valued("", "--trace-file", "FILE", ValueOption::TraceFile,
           "write the trace to FILE (default: standard error)"),
    Flag("", "--map", &RunRequest::map, "add the map of connective plus to each solution"),
    Flag("", "--time", &RunRequest::time, "display the time of each solution"),
    Valued("", "--main", "N", ValueOption::Main, "main stack of N units of 0x20000 bytes"),
    Valued("", "--data", "N", ValueOption::Data, "data stack of N units of 0x40000 bytes"),
    Valued("", "--result", "FILE", ValueOption::Result, "also write the solutions to FILE"),
    Valued("", "--timeout", "SECONDS", ValueOption::Timeout,
           "abort the run after SECONDS seconds, as Ctrl-C does"),
    Flag("", "--csv", &RunRequest::csv,
         "write the solutions to standard output as CSV: a header\n"
         "of the goal's variables, a record per solution, an empty\n"
         "field for no value; the listing, the goal's output and\n"
         "the end texts go to standard error instead"),
    Flag("", "--watch", &RunRequest::watch,
         "compile and run again whenever the program, the goal or\n"
         "an include file changes (aborting a run in progress),\n"
         "clearing a terminal before each run; Ctrl-C ends the\n"
         "watch with the exit code of the last run"),
    Flag("-h", "--help", &RunRequest::help, "show this help"),
    Flag("", "--version", &RunRequest::version, "show the version"),
};

// Names match only in full, so "-n5" is unknown. An empty name would match the first entry without
// a short name; the caller passes names of at least two characters.
const OptionSpec* FindOption(std::string_view name) {
  for (const OptionSpec& spec : kOptions)
    if (name == spec.shortName || name == spec.longName) return &spec;
  return nullptr;
}

// A decimal number from 0 to 4294967295, nothing else; nullopt otherwise.
std::optional<uint32_t> ParseUnsigned(std::string_view text) {
  uint32_t value = 0;
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Overflow shows in ec ("4294967296"), trailing text in end ("12x" stops at the x); both are
  // refused.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Stores one option into the request; returns the reason when its value is unusable.
std::string ApplyOption(const OptionSpec& spec, const std::string& value, RunRequest& request) {
  if (spec.flag) {
    request.*spec.flag = true;
    return {};
  }
  // Writes out only on success, so a refused value leaves the request's number as it was. With
  // positive set, 0 is refused too.
  auto number = [&](uint32_t& out, bool positive) -> std::string {
    std::optional<uint32_t> parsed = ParseUnsigned(value);
    if (!parsed || (positive && *parsed == 0))
      return std::string(spec.longName) + " needs " + (positive ? "a positive" : "an unsigned") +
             " decimal number, not '" + value + "'";
    out = *parsed;
    return {};
  };
  switch (spec.value) {
    case ValueOption::Goal:
      request.goalText = value;
      return {};
    case ValueOption::Solutions:
      return number(request.maxSolutions, true);
    case ValueOption::TraceFile:
      request.traceFile = value;
      return {};
    case ValueOption::Main:
      // Set whatever N is, since 0 is accepted here and must still count as given.
      request.mainSet = true;
      return number(request.mainSize, false);
    case ValueOption::Data:
      request.dataSet = true;
      return number(request.dataSize, false);
    case ValueOption::Result:
      request.resultFile = value;
      return {};
    case ValueOption::Timeout:
      return number(request.timeoutSeconds, true);
    case ValueOption::None:
      break;
  }
  return {};
}

// Checks the files named on the line and stores them; returns the reason when wrong.
std::string TakeFiles(const std::vector<std::string>& files, RunRequest& request) {
  // Help and version need no program, so file names are neither checked nor stored with them.
  if (request.help || request.version) return {};
  if (files.empty()) return "no program file given";
  if (files.size() > 2) return "too many files: '" + files[2] + "'";
  // Tests whether a goal text was given, not whether it holds anything, so -g with an empty text
  // also excludes a goal file.
  if (files.size() == 2 && request.goalText) return "a goal file and -g cannot both be given";
  if (files[0].empty() || (files.size() == 2 && files[1].empty())) return "empty file name";
  request.programPath = files[0];
  if (files.size() == 2) request.goalPath = files[1];
  return {};
}

std::string OptionColumn(const OptionSpec& spec) {
  std::string column = spec.shortName;
  if (!column.empty()) column += ", ";
  column += spec.longName;
  if (spec.valueName) column += std::string(" ") + spec.valueName;
  return column;
}

// "  " left, padded to width, and right; a line break in right continues under its start.
void AppendPadded(std::string& out, const std::string& left, size_t width, const char* right) {
  out += "  " + left;
  // A left part that fills the width still gets one space. With width 5, "0" gets 4 spaces and
  // right starts after 7 characters; a left part of 5 characters gets 1 and right starts after 8.
  out.append(left.size() < width ? width - left.size() : 1, ' ');
  for (const char* c = right; *c; ++c) {
    out += *c;
    // The same start as above, counted from the line's beginning: 2 for the indent plus the larger
    // of width and left with its one space.
    if (*c == '\n') out.append(2 + std::max(width, left.size() + 1), ' ');
  }
  out += '\n';
}

}  // namespace

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args) {
  ParsedCommandLine parsed;
  std::vector<std::string> files;
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A lone "-" and an empty argument count as file names, as does everything after "--". The
    // size test comes first so that arg[0] exists.
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      files.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    std::string name = arg;
    std::optional<std::string> attached;  // --name=value
    size_t equals = arg.find('=');
    // Only long names split, and at the first '=': "--goal=a=b" gives the value "a=b", while
    // "-g=a" stays whole and is unknown. "--goal=" attaches an empty value, which still counts as
    // given.
    if (arg.starts_with("--") && equals != std::string::npos) {
      name = arg.substr(0, equals);
      attached = arg.substr(equals + 1);
    }
    const OptionSpec* spec = FindOption(name);
    if (!spec) {
      parsed.error = "unknown option '" + arg + "'";
      return parsed;
    }
    std::string value;
    if (spec->valueName) {
      if (attached) {
        value = *attached;
      } else if (i + 1 < args.size()) {
        // The next argument is taken as it stands, even one starting with '-', and the loop then
        // skips it: in "-n -c" the number is "-c", which is refused.
        value = args[++i];
      } else {
        parsed.error = "option '" + name + "' needs a value " + spec->valueName;
        return parsed;
      }
    } else if (attached) {
      parsed.error = "option '" + name + "' takes no value";
      return parsed;
    }
    // A repeated option overwrites its earlier value, so the last one wins.
    parsed.error = ApplyOption(*spec, value, parsed.request);
    // The first error ends parsing, even after --help, and leaves the request partly filled.
    if (!parsed.error.empty()) return parsed;
  }
  // Must follow the loop, because -g, --help or --version may stand after the file names and
  // change what TakeFiles accepts.
  parsed.error = TakeFiles(files, parsed.request);
  return parsed;
}

std::string UsageLines() {
  return "usage: vesk-run [OPTIONS] PROGRAM.vkp [GOAL.vkg]\n"
         "       vesk-run [OPTIONS] PROGRAM.vkp -g 'GOAL TEXT'\n";
}

std::string HelpText() {
  std::string text = UsageLines();
  text +=
      "\nCompiles PROGRAM and its goal and runs the goal. Without GOAL and -g, the goal\n"
      "file is PROGRAM with its last character replaced by 'g'.\n\nOptions:\n";
  size_t width = 0;
  // Two more than the longest column, to keep a gap: "-c, --compile-only" has 18 characters, so
  // width is 20 and the meanings start after 22.
  for (const OptionSpec& spec : kOptions) width = std::max(width, OptionColumn(spec).size() + 2);
  for (const OptionSpec& spec : kOptions)
    AppendPadded(text, OptionColumn(spec), width, spec.meaning);
  text += "\nExit codes:\n";
  for (const ExitCodeInfo& info : kExitCodes)
    AppendPadded(text, std::to_string(info.code), 5, info.meaning);
  return text;
}

}  // namespace vesk::cli
