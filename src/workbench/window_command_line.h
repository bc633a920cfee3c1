// vesk's own command line: the program and goal the window opens, --help and --version.
// Read before the window opens, so that the help and the version need no display.
#pragma once
#include <string>
#include <vector>

namespace vesk::wb {

// The status of a command line vesk does not take (as vesk-run's wrong usage).
constexpr int kWindowUsageExit = 64;

struct WindowCommandLine {
  bool help = false;
  bool version = false;
  std::string program;  // the program file to open, "" for none
  std::string goal;     // the goal file, "" for the program's own (or none)
  std::string error;    // what is wrong with the command line, "" when nothing is
};

// Reads the arguments after the program's name: `vesk [PROGRAM.vkp [GOAL.vkg]]`. A goal
// file alone (a name ending in .vkg, in any case) is opened with the program of its name
// when that file exists. "--" ends the options; --help (-h) and --version win over
// everything else; any other option, or a third file, is an error.
WindowCommandLine ParseWindowCommandLine(const std::vector<std::string>& args);

// The text of `vesk --help`, ended by a line feed.
std::string WindowHelpText();

}  // namespace vesk::wb
