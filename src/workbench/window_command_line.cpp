// vesk's command line.
#include "workbench/window_command_line.h"

#include <filesystem>
#include <system_error>

namespace vesk::wb {

namespace {

// Lowers only the ASCII letters of the last four characters, so "FAM.VKG" and "fam.Vkg" both
// match. The length test comes first because substr would throw for a shorter name.
bool IsGoalName(const std::string& name) {
  if (name.size() < 4) return false;
  std::string ext = name.substr(name.size() - 4);
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return ext == ".vkg";
}

}  // namespace

WindowCommandLine ParseWindowCommandLine(const std::vector<std::string>& args) {
  WindowCommandLine line;
  std::vector<std::string> files;
  bool options = true;
  for (const std::string& arg : args) {
    if (options && arg == "--") {
      options = false;
    } else if (options && (arg == "--help" || arg == "-h")) {
      line.help = true;
    } else if (options && arg == "--version") {
      line.version = true;
    } else if (options && arg.size() > 1 && arg[0] == '-') {
      // The first unknown option is the one reported. Parsing goes on after it, so a later --help
      // can still win.
      if (line.error.empty()) line.error = "unknown option '" + arg + "'";
    } else {
      // Reached by a lone "-", by an empty argument and, once "--" was seen, by names that start
      // with a dash.
      files.push_back(arg);
    }
  }
  if (line.help || line.version) return line;
  if (files.size() > 2 && line.error.empty())
    line.error = "a program and a goal at most, not " + std::to_string(files.size()) + " files";
  if (!line.error.empty()) return line;
  if (files.size() == 1 && IsGoalName(files[0])) {
    line.goal = files[0];
    std::string program = files[0];
    // Changing the last letter in its own case keeps the name's style: "FAM.VKG" looks for
    // "FAM.VKP", "fam.vkg" for "fam.vkp".
    program.back() = program.back() == 'G' ? 'P' : 'p';
    std::error_code error;
    // With an error_code the query does not throw. A failed lookup counts as no program, and the
    // goal is opened alone.
    if (std::filesystem::is_regular_file(program, error)) line.program = program;
    return line;
  }
  // From here position decides, not the extension: the first file is the program, the second the
  // goal.
  if (!files.empty()) line.program = files[0];
  if (files.size() == 2) line.goal = files[1];
  return line;
}

std::string WindowHelpText() {
  return "Usage: vesk [PROGRAM.vkp [GOAL.vkg]]\n"
         "       vesk GOAL.vkg\n"
         "The VESK workbench: write, compile, run and trace a program and its goal.\n"
         "\n"
         "  PROGRAM.vkp  the program to open, with GOAL.vkg or else the goal file of\n"
         "               the same name (PROGRAM.vkg) when there is one\n"
         "  GOAL.vkg     given alone: the goal, with the program of the same name when\n"
         "               there is one\n"
         "  -h, --help   show this help and exit\n"
         "  --version    show the version and exit\n"
         "\n"
         "The manual opens with Help in the window; vesk-run(1) runs programs from a shell.\n";
}

}  // namespace vesk::wb
