// vesk-run -i: the interactive toplevel. Each line is a goal text for the program, compiled
// and run as vesk-run runs a -g goal; on a terminal with line editing, a history and the
// solutions one at a time, otherwise line after line from standard input, as a script.
#pragma once
#include <cstdio>
#include <string>

#include "cli/command_line.h"

namespace vesk::cli {

// The toplevel over request.programPath, its goals read from standard input: on a terminal
// a prompt, each solution followed by a question for the next; otherwise every line answered
// with all its solutions, exactly as `vesk-run PROGRAM -g LINE` answers it. Returns the exit
// code of the last goal (0 when none ran), 64 for a goal file or -g beside -i, 66 when the
// program cannot be read at the start.
int RunToplevel(const RunRequest& request, std::FILE* out, std::FILE* err);

// Where the toplevel keeps its history: stateHome/vesk/history for an absolute stateHome
// (XDG_STATE_HOME), else home/.local/state/vesk/history for an absolute home; "" (no file)
// when neither is absolute. Either may be null.
std::string HistoryPath(const char* stateHome, const char* home);

}  // namespace vesk::cli
