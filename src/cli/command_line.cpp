#include "cli/command_line.h"

#include <charconv>
#include <string_view>

#include "cli/exit_codes.h"

namespace vesk::cli {

namespace {

enum class OptionId {
  Goal,
  Solutions,
  CompileOnly,
  Listing,
  Extended,
  Trace,
  BuiltinTrace,
  Stacks,
  Ds,
  TraceFile,
  Map,
  Time,
  Main,
  Data,
  Result,
  Help,
  Version,
};

struct OptionSpec {
  OptionId id;
  const char* shortName;  // "" when there is none
  const char* longName;
  const char* valueName;  // nullptr for a flag
  const char* meaning;
};

// The one table of options; parsing and the help text are derived from it.
constexpr OptionSpec kOptions[] = {
    {OptionId::Goal, "-g", "--goal", "TEXT", "the goal text itself (instead of a goal file)"},
    {OptionId::Solutions, "-n", "--solutions", "N", "stop after N solutions (default: all)"},
    {OptionId::CompileOnly, "-c", "--compile-only", nullptr, "compile and link only, do not run"},
    {OptionId::Listing, "", "--listing", nullptr, "print the listing of the internal code"},
    {OptionId::Extended, "", "--extended", nullptr, "print the extended listing"},
    {OptionId::Trace, "", "--trace", nullptr, "trace from the start of the run"},
    {OptionId::BuiltinTrace, "", "--builtin-trace", nullptr, "trace the built-in predicates"},
    {OptionId::Stacks, "", "--stacks", nullptr, "the trace shows the stacks"},
    {OptionId::Ds, "", "--ds", nullptr, "the trace shows the data stack"},
    {OptionId::TraceFile, "", "--trace-file", "FILE",
     "write the trace to FILE (default: standard error)"},
    {OptionId::Map, "", "--map", nullptr, "add the map of connective plus to each solution"},
    {OptionId::Time, "", "--time", nullptr, "display the time of each solution"},
    {OptionId::Main, "", "--main", "N", "main stack of N units of 0x20000 bytes"},
    {OptionId::Data, "", "--data", "N", "data stack of N units of 0x40000 bytes"},
    {OptionId::Result, "", "--result", "FILE", "also write the solutions to FILE"},
    {OptionId::Help, "-h", "--help", nullptr, "show this help"},
    {OptionId::Version, "", "--version", nullptr, "show the version"},
};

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
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Stores one option into the request; returns the reason when its value is unusable.
std::string ApplyOption(const OptionSpec& spec, const std::string& value, RunRequest& request) {
  auto number = [&](uint32_t& out, bool positive) -> std::string {
    std::optional<uint32_t> parsed = ParseUnsigned(value);
    if (!parsed || (positive && *parsed == 0))
      return std::string(spec.longName) + " needs " + (positive ? "a positive" : "an unsigned") +
             " decimal number, not '" + value + "'";
    out = *parsed;
    return {};
  };
  switch (spec.id) {
    case OptionId::Goal:
      request.goalText = value;
      return {};
    case OptionId::Solutions:
      return number(request.maxSolutions, true);
    case OptionId::CompileOnly:
      request.compileOnly = true;
      return {};
    case OptionId::Listing:
      request.listing = true;
      return {};
    case OptionId::Extended:
      request.extended = true;
      return {};
    case OptionId::Trace:
      request.trace = true;
      return {};
    case OptionId::BuiltinTrace:
      request.builtinTrace = true;
      return {};
    case OptionId::Stacks:
      request.stacks = true;
      return {};
    case OptionId::Ds:
      request.ds = true;
      return {};
    case OptionId::TraceFile:
      request.traceFile = value;
      return {};
    case OptionId::Map:
      request.map = true;
      return {};
    case OptionId::Time:
      request.time = true;
      return {};
    case OptionId::Main:
      request.mainSet = true;
      return number(request.mainSize, false);
    case OptionId::Data:
      request.dataSet = true;
      return number(request.dataSize, false);
    case OptionId::Result:
      request.resultFile = value;
      return {};
    case OptionId::Help:
      request.help = true;
      return {};
    case OptionId::Version:
      request.version = true;
      return {};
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

void AppendPadded(std::string& out, const std::string& left, size_t width, const char* right) {
  out += "  " + left;
  out.append(left.size() < width ? width - left.size() : 1, ' ');
  out += right;
  out += '\n';
}

}  // namespace

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args) {
  ParsedCommandLine parsed;
  std::vector<std::string> files;
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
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
        value = args[++i];
      } else {
        parsed.error = "option '" + name + "' needs a value " + spec->valueName;
        return parsed;
      }
    } else if (attached) {
      parsed.error = "option '" + name + "' takes no value";
      return parsed;
    }
    parsed.error = ApplyOption(*spec, value, parsed.request);
    if (!parsed.error.empty()) return parsed;
  }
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
  for (const OptionSpec& spec : kOptions) width = std::max(width, OptionColumn(spec).size() + 2);
  for (const OptionSpec& spec : kOptions)
    AppendPadded(text, OptionColumn(spec), width, spec.meaning);
  text += "\nExit codes:\n";
  for (const ExitCodeInfo& info : kExitCodes)
    AppendPadded(text, std::to_string(info.code), 5, info.meaning);
  return text;
}

}  // namespace vesk::cli
