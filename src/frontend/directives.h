// Directives (main, data, include) between the statements of either text, and the
// include files that the program pass reads.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace vesk {

// Include files nest at most this deep.
constexpr uint32_t kMaxIncludeDepth = 5;

// How a run of directives ended: the pass goes on (errors in a main or data directive are
// reported and skipped), or must stop at once after a reported include error
// (Compile().fatalStop is then set).
enum class DirectivesEnd : uint8_t { GoOn, StopPass };

// Zero or more directives at the current token ("#"); returns with the first token that is
// not "#", read with flags.
DirectivesEnd ParseDirectives(uint32_t flags);

// An include file as the last program pass found it.
struct IncludeRecord {
  std::string name;  // as written in the directive
  std::string path;  // as opened
  bool statOk = false;
  int64_t mtime = 0;
  int64_t size = 0;
};

// Reads the modification time (nanoseconds) and size of the file at path into record;
// false when they cannot be read. regular, when given, tells whether it is a regular file.
bool ReadFileStamp(const std::string& path, IncludeRecord& record, bool* regular = nullptr);

// The include records of the last program pass (filled by the directive parser).
std::vector<IncludeRecord>& LastIncludes();
// Directory against which include names are resolved during the pass.
void SetIncludeBase(const std::string& dir);

}  // namespace vesk
