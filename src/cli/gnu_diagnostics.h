// vesk-run --diagnostics=gnu: the places of the last compile's errors or warnings, one line
// each as GNU tools print them ("FILE:LINE:COLUMN: error: MESSAGE"), so that an editor's
// compilation mode can jump to them.
#pragma once
#include <cstdio>
#include <string>

#include "frontend/errors.h"

namespace vesk::cli {

// The file names the lines give the program and the goal text (include files are named
// as their directives write them).
struct DiagnosticNames {
  std::string program;
  std::string goal;
};

// Writes one line for each place of the last compile whose severity is `which`: the file,
// the line and the caret's column (an error without a place names the file alone), then
// "error: " or "warning: " and the message.
void WriteGnuDiagnostics(std::FILE* to, Severity which, const DiagnosticNames& names);

}  // namespace vesk::cli
