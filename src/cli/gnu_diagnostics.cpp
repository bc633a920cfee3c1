/*
 * Makes one pass over the last compile's places in stored order, skipping other severities, so
 * errors and warnings need separate calls.
 */
#include "cli/gnu_diagnostics.h"

namespace vesk::cli {

void WriteGnuDiagnostics(std::FILE* to, Severity which, const DiagnosticNames& names) {
  for (const ErrorPlace& place : Compile().places) {
    if (place.severity != which) continue;
    // A place's own file name wins; without one, 'G' selects the goal's name and anything else the
    // program's.
    const std::string& file = !place.file.empty() ? place.file
                              : place.text == 'G' ? names.goal
                                                  : names.program;
    std::string where = file + ":";
    if (place.line != 0)
      where += std::to_string(place.line) + ":" + std::to_string(place.column) + ":";
    std::fprintf(to, "%s %s: %s\n", where.c_str(), which == Severity::Error ? "error" : "warning",
                 place.message.c_str());
  }
}

}  // namespace vesk::cli
