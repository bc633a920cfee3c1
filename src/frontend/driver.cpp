// Placeholder until the compile driver lands: keeps the tree linking.
#include "frontend/driver.h"

namespace vesk {
int CompileProgram() { return 1; }
int CompileGoal() { return 2; }
CompileOutcome RunCompileSequence(CompileSession&) { return CompileOutcome::ProgramErrors; }
std::vector<IncludeRecord>& LastIncludes() {
  static std::vector<IncludeRecord> records;
  return records;
}
void SetIncludeBase(const std::string&) {}
const std::string& IncludeBase() {
  static std::string base;
  return base;
}
}  // namespace vesk
