#include "cli/command_line.h"

#include <getopt.h>

#include <algorithm>
#include <charconv>
#include <string_view>

#include "cli/exit_codes.h"
#include "model/stacks.h"
#include "workbench/config.h"

namespace vesk::cli {

namespace {

// Options with a value; every other option is a flag.
enum class ValueOption {
  None,
  Goal,
  Solutions,
  TraceFile,
  Main,
  Data,
  Result,
  Timeout,
  Diagnostics
};

struct OptionSpec {
  const char* shortName;  // "" when there is none
  const char* longName;
  const char* valueName;   // nullptr for a flag
  bool RunRequest::*flag;  // the flag set, or nullptr for an option with a value
  ValueOption value;       // the value stored, or None for a flag
  const char* meaning;
  uint32_t most = 0;  // a number's largest value; 0 for an option that takes no number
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

// An option followed by a number from 0 to most, 0 meaning the same as no option.
constexpr OptionSpec Numeric(const char* shortName, const char* longName, const char* valueName,
                             ValueOption value, uint32_t most, const char* meaning) {
  return {shortName, longName, valueName, nullptr, value, meaning, most};
}

constexpr uint32_t kMostNumber = UINT32_MAX;

// The one table of options; parsing and the help text are derived from it.
constexpr OptionSpec kOptions[] = {
    Valued("-g", "--goal", "TEXT", ValueOption::Goal,
           "the goal text itself (instead of a goal file)"),
    Numeric("-n", "--solutions", "N", ValueOption::Solutions, kMostNumber,
            "stop after N solutions; default: all"),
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
    Numeric("", "--main", "N", ValueOption::Main, wb::kMaxMainUnits,
            "main stack of N units of 0x20000 bytes"),
    Numeric("", "--data", "N", ValueOption::Data, wb::kMaxDataUnits,
            "data stack of N units of 0x40000 bytes"),
    Valued("", "--result", "FILE", ValueOption::Result, "also write the solutions to FILE"),
    Numeric("", "--timeout", "SECONDS", ValueOption::Timeout, kMostNumber,
            "abort the run after SECONDS seconds (decimals such\n"
            "as 0.5 too), as Ctrl-C does"),
    Flag("", "--csv", &RunRequest::csv,
         "write the solutions to standard output as CSV: a header\n"
         "of the goal's variables, a record per solution, an empty\n"
         "field for no value; the listing, the goal's output and\n"
         "the end texts go to standard error instead"),
    Flag("", "--stream", &RunRequest::stream,
         "write what the goal writes as it is written, each\n"
         "solution text after its output (default: the solution\n"
         "text first, then what its step wrote)"),
    Flag("", "--watch", &RunRequest::watch,
         "compile and run again whenever the program, the goal or\n"
         "an include file changes (aborting a run in progress),\n"
         "clearing a terminal before each run; Ctrl-C ends the\n"
         "watch with the exit code of the last run"),
    Flag("-i", "--interactive", &RunRequest::interactive,
         "the interactive toplevel: goals from standard input, one\n"
         "a line; on a terminal with line editing, a history and\n"
         "the solutions one at a time (:help lists its commands)"),
    Valued("", "--diagnostics", "gnu", ValueOption::Diagnostics,
           "also print each compile error and warning as one line\n"
           "FILE:LINE:COLUMN: error: MESSAGE (or warning:), include\n"
           "files named as their directives write them"),
    Flag("-h", "--help", &RunRequest::help, "show this help"),
    Flag("", "--version", &RunRequest::version, "show the version"),
};

// The option's long name without its two dashes, as getopt_long takes it.
const char* BareLongName(const OptionSpec& spec) { return spec.longName + 2; }

// A decimal number from 0 to most, nothing else; nullopt otherwise.
std::optional<uint32_t> ParseNumber(std::string_view text, uint32_t most) {
  uint32_t value = 0;
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value > most) return std::nullopt;
  return value;
}

// Decimal seconds ("30", "0.5", ".25") from 0 to most, in milliseconds; a part of a
// millisecond counts as a whole one, so that no limit given as a positive number is lost.
std::optional<uint64_t> ParseSeconds(std::string_view text, uint32_t most) {
  size_t point = text.find('.');
  std::string_view whole = text.substr(0, point);
  std::string_view fraction = point == std::string_view::npos ? "" : text.substr(point + 1);
  if (whole.empty() && fraction.empty()) return std::nullopt;
  uint64_t ms = 0;
  if (!whole.empty()) {
    std::optional<uint32_t> seconds = ParseNumber(whole, most);
    if (!seconds) return std::nullopt;
    ms = uint64_t{*seconds} * 1000;
  }
  uint64_t scale = 100;
  bool rest = false;  // digits beyond the milliseconds that are not 0
  for (char c : fraction) {
    if (c < '0' || c > '9') return std::nullopt;
    if (scale)
      ms += static_cast<uint64_t>(c - '0') * scale;
    else
      rest = rest || c != '0';
    scale /= 10;
  }
  if (rest) ++ms;
  if (ms > uint64_t{most} * 1000) return std::nullopt;
  return ms;
}

// Stores one option into the request; returns the reason when its value is unusable.
std::string ApplyOption(const OptionSpec& spec, const std::string& value, RunRequest& request) {
  if (spec.flag) {
    request.*spec.flag = true;
    return {};
  }
  auto refused = [&](const char* unit) {
    return std::string(spec.longName) + " needs a decimal number" + unit + " from 0 to " +
           std::to_string(spec.most) + ", not '" + value + "'";
  };
  auto number = [&](uint32_t& out) -> std::string {
    std::optional<uint32_t> parsed = ParseNumber(value, spec.most);
    if (!parsed) return refused("");
    out = *parsed;
    return {};
  };
  switch (spec.value) {
    case ValueOption::Goal:
      request.goalText = value;
      return {};
    case ValueOption::Solutions:
      return number(request.maxSolutions);
    case ValueOption::TraceFile:
      request.traceFile = value;
      return {};
    case ValueOption::Main:
      request.mainSet = true;
      return number(request.mainSize);
    case ValueOption::Data:
      request.dataSet = true;
      return number(request.dataSize);
    case ValueOption::Result:
      request.resultFile = value;
      return {};
    case ValueOption::Timeout: {
      std::optional<uint64_t> ms = ParseSeconds(value, spec.most);
      if (!ms) return refused(" of seconds");
      request.timeoutMs = *ms;
      return {};
    }
    case ValueOption::Diagnostics:
      if (value != "gnu") return "--diagnostics takes 'gnu', not '" + value + "'";
      request.gnuDiagnostics = true;
      return {};
    case ValueOption::None:
      break;
  }
  return {};
}

// Checks the files named on the line and stores them; returns the reason when wrong.
std::string TakeFiles(const std::vector<std::string>& files, RunRequest& request) {
  if (request.help || request.version) return {};
  if (files.empty()) return "no program file given";
  if (files.size() > 2) return "too many files: '" + files[2] + "'";
  if (files.size() == 2 && request.goalText) return "a goal file and -g cannot both be given";
  if (files[0].empty() || (files.size() == 2 && files[1].empty())) return "empty file name";
  if (files.size() == 2 && files[0] == kStdinName && files[1] == kStdinName)
    return "standard input ('-') can be only one of the files";
  if (request.watch && (files[0] == kStdinName || (files.size() == 2 && files[1] == kStdinName)))
    return "--watch cannot watch standard input ('-')";
  request.programPath = files[0];
  if (files.size() == 2) request.goalPath = files[1];
  return {};
}

// The getopt_long tables built from kOptions: the short options ("-" first, so that files
// come back in order among the options, then ":" for a missing value) and the long ones,
// whose val is the option's row in kOptions plus kLongBase.
constexpr int kLongBase = 256;

struct GetoptTables {
  std::string shortOptions = "-:";
  std::vector<option> longOptions;

  GetoptTables() {
    for (size_t row = 0; row < std::size(kOptions); ++row) {
      const OptionSpec& spec = kOptions[row];
      if (spec.shortName[0]) {
        shortOptions += spec.shortName[1];
        if (spec.valueName) shortOptions += ':';
      }
      longOptions.push_back({BareLongName(spec), spec.valueName ? required_argument : no_argument,
                             nullptr, kLongBase + static_cast<int>(row)});
    }
    longOptions.push_back({nullptr, 0, nullptr, 0});
  }
};

// The row of the option that getopt_long returned as code (a short letter or a long val).
const OptionSpec* OptionOfCode(int code) {
  if (code >= kLongBase && code < kLongBase + static_cast<int>(std::size(kOptions)))
    return &kOptions[code - kLongBase];
  for (const OptionSpec& spec : kOptions)
    if (spec.shortName[0] && spec.shortName[1] == code) return &spec;
  return nullptr;
}

// Why getopt_long refused the long option arg ("--name" or "--name=value"): a flag given a
// value, a prefix of several names, or no option at all.
std::string RefusedLongOption(const std::string& arg) {
  std::string name = arg.substr(0, arg.find('='));
  std::vector<const OptionSpec*> matches;
  for (const OptionSpec& spec : kOptions) {
    std::string_view full = spec.longName;
    if (full == name) {
      matches = {&spec};
      break;
    }
    if (full.starts_with(name)) matches.push_back(&spec);
  }
  if (matches.size() == 1)
    return "option '" + std::string(matches[0]->longName) + "' takes no value";
  if (matches.empty()) return "unknown option '" + arg + "'";
  std::string names;
  for (const OptionSpec* spec : matches)
    names += std::string(names.empty() ? "" : ", ") + spec->longName;
  return "option '" + name + "' is ambiguous (" + names + ")";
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
  static const GetoptTables tables;
  ParsedCommandLine parsed;
  std::vector<std::string> storage;
  storage.reserve(args.size() + 1);
  storage.push_back("vesk-run");
  storage.insert(storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : storage) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(storage.size());

  std::vector<std::string> files;
  optind = 0;  // getopt_long starts afresh on this line
  opterr = 0;  // the reasons are ours, said once
  for (;;) {
    // getopt_long leaves optind on the argument it is reading until it has read all of it.
    const int reading = std::max(optind, 1);
    int code = getopt_long(argc, argv.data(), tables.shortOptions.c_str(),
                           tables.longOptions.data(), nullptr);
    if (code == -1) break;
    if (code == 1) {
      files.push_back(optarg);
      continue;
    }
    const std::string arg = reading < argc ? storage[static_cast<size_t>(reading)] : "";
    const bool longForm = arg.starts_with("--");
    if (code == '?') {
      parsed.error = longForm
                         ? RefusedLongOption(arg)
                         : "unknown option '-" + std::string(1, static_cast<char>(optopt)) + "'";
      return parsed;
    }
    const OptionSpec* spec = OptionOfCode(code == ':' ? optopt : code);
    if (!spec) {  // getopt_long gave a code the tables do not hold
      parsed.error = "unknown option '" + arg + "'";
      return parsed;
    }
    if (code == ':') {
      parsed.error = "option '" + std::string(longForm ? spec->longName : spec->shortName) +
                     "' needs a value " + spec->valueName;
      return parsed;
    }
    parsed.error = ApplyOption(*spec, optarg ? optarg : "", parsed.request);
    if (!parsed.error.empty()) return parsed;
  }
  for (int i = optind; i < argc; ++i) files.push_back(storage[static_cast<size_t>(i)]);
  parsed.error = TakeFiles(files, parsed.request);
  return parsed;
}

std::string UsageLines() {
  return "usage: vesk-run [OPTIONS] PROGRAM.vkp [GOAL.vkg]\n"
         "       vesk-run [OPTIONS] PROGRAM.vkp -g 'GOAL TEXT'\n"
         "       vesk-run -i [OPTIONS] PROGRAM.vkp\n";
}

std::string HelpText() {
  std::string text = UsageLines();
  text +=
      "\nCompiles PROGRAM and its goal and runs the goal. Without GOAL and -g, the goal\n"
      "file is PROGRAM with its last character replaced by 'g'. A file named '-' is read\n"
      "from standard input.\n\nOptions:\n";
  size_t width = 0;
  for (const OptionSpec& spec : kOptions) width = std::max(width, OptionColumn(spec).size() + 2);
  for (const OptionSpec& spec : kOptions) {
    std::string meaning = spec.meaning;
    if (spec.most)
      meaning += std::string(" (") + spec.valueName + " at most " + std::to_string(spec.most) + ")";
    AppendPadded(text, OptionColumn(spec), width, meaning.c_str());
  }
  text +=
      "\nA number 0 is the same as leaving its option out: all solutions, the stack\n"
      "sizes of the program's directives or else " +
      std::to_string(kDefaultMainUnits) + " and " + std::to_string(kDefaultDataUnits) +
      " units, no time limit. A value\n"
      "that is not a decimal number, or is above its option's largest, is wrong usage.\n";
  text += "\nExit codes:\n";
  for (const ExitCodeInfo& info : kExitCodes)
    AppendPadded(text, std::to_string(info.code), 5, info.meaning);
  return text;
}

}  // namespace vesk::cli
