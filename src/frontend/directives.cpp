// Directives (main, data, include) between statements of either text, and include files.
#include "frontend/directives.h"

#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "frontend/errors.h"
#include "frontend/front_end.h"
#include "frontend/lexer.h"
#include "frontend/messages.h"
#include "frontend/statement.h"
#include "model/phase.h"
#include "model/pool.h"
#include "model/program.h"
#include "model/records.h"
#include "model/symbols.h"

namespace vesk {

namespace {

std::string& gIncludeBase = gFrontEnd.includes.base;

// ---- directives -----------------------------------------------------------------------------

// Tokens that may begin a statement end the skipping after a directive error.
bool BeginsStatement(uint32_t kind) {
  return kind == '$' || kind == kTkLin || kind == kTkNeg || kind == kTkOnce || kind == kTkAtom;
}

// After a directive error: skips from the current token up to one that may begin a
// statement, or past a ".", or to the end of the text.
void SkipAfterDirectiveError(uint32_t flags) {
  while (!BeginsStatement(CurKind()) && !IsKind('.') && !IsKind(kTkEnd)) NextToken(flags);
  if (IsKind('.')) NextToken(flags);
}

// "= number" after main or data; true on a reported error.
bool ParseStackSize(bool main, uint32_t flags) {
  NextToken(flags);
  if (!IsKind('=')) return ErrorAt(msg::kSignEquals);
  NextToken(flags | LX_UNSIGNED);
  if (!IsKind(kTkInt)) return ErrorAt(msg::kUnsignedAwaited);
  uint32_t size = static_cast<uint32_t>(CurToken().value);
  (main ? Program().mainDirective : Program().dataDirective) = size;
  return false;
}

std::string ResolveIncludeName(const std::string& name) {
  if (name.empty() || name.front() == '/' || gIncludeBase.empty()) return name;
  std::string path = gIncludeBase;
  if (path.back() != '/') path += '/';
  return path + name;
}

// The include file opened for reading, or nullptr. Only a regular file is taken: a
// directory, a device or a pipe would never give lines (or would block).
std::FILE* OpenInclude(const std::string& path, bool statOk, bool regular) {
  if (statOk && !regular) return nullptr;
  return std::fopen(path.c_str(), "r");
}

// True when the rest of the current line holds nothing but blanks and comments.
bool RestOfLineEmpty() {
  Token saved = CurToken();
  uint32_t next = NextToken(LX_PEEK);
  CurToken() = saved;
  return next == kLineEnd;
}

// After a reported include error: the pass stops at once.
DirectivesEnd StopPass() {
  Compile().fatalStop = true;
  return DirectivesEnd::StopPass;
}

// include 'name': the keyword is current.
DirectivesEnd ParseInclude() {
  NextToken(LX_STRING);
  if (!IsKind(kTkString)) {
    ErrorAt(msg::kStringAwaited);
    return StopPass();
  }
  if (IncludeDepth() >= kMaxIncludeDepth) {
    ErrorAtNum(msg::kIncludeNesting, kMaxIncludeDepth);
    return StopPass();
  }
  IncludeRecord record;
  record.name.assign(CurToken().text, CurToken().length);
  record.path = ResolveIncludeName(record.name);
  bool regular = false;
  record.statOk = ReadFileStamp(record.path, record, &regular);
  LastIncludes().push_back(record);
  if (!record.statOk) ErrorAt((msg::kIncludeInfo + record.name + "'").c_str());
  std::FILE* file = OpenInclude(record.path, record.statOk, regular);
  if (!file) {
    ErrorAt((msg::kIncludeOpen + record.name + "'").c_str());
    return StopPass();
  }
  if (!RestOfLineEmpty()) {
    std::fclose(file);
    ErrorAt(msg::kIncludeLine);
    return StopPass();
  }
  PushIncludeFile(file, record.name);
  return DirectivesEnd::GoOn;
}

}  // namespace

// ---- entry points ---------------------------------------------------------------------------

DirectivesEnd ParseDirectives(uint32_t flags) {
  while (IsKind('#')) {
    NextToken(flags | LX_DIRECTIVE);
    bool failed = false;
    if (IsKind(kTkMain) || IsKind(kTkData)) {
      failed = ParseStackSize(IsKind(kTkMain), flags);
    } else if (IsKind(kTkInclude) && CurrentPhase() == 'P') {
      if (ParseInclude() == DirectivesEnd::StopPass) return DirectivesEnd::StopPass;
    } else {
      ErrorAt(msg::kUnknownDirective);
      NextToken(flags);  // the unknown keyword itself is never a statement's start
      failed = true;
    }
    if (failed) {
      SkipAfterDirectiveError(flags);
      continue;
    }
    NextToken(flags);
    if (IsKind('.')) NextToken(flags);
  }
  return DirectivesEnd::GoOn;
}

bool ReadFileStamp(const std::string& path, IncludeRecord& record, bool* regular) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return false;
  record.mtime = int64_t{info.st_mtim.tv_sec} * 1000000000 + info.st_mtim.tv_nsec;
  record.size = static_cast<int64_t>(info.st_size);
  if (regular) *regular = S_ISREG(info.st_mode);
  return true;
}

std::vector<IncludeRecord>& LastIncludes() { return gFrontEnd.includes.records; }

void SetIncludeBase(const std::string& dir) { gIncludeBase = dir; }

}  // namespace vesk
