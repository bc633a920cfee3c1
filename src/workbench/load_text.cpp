/*
 * Turns the bytes of a file into one text whose lines are joined by CR LF. The path overload opens
 * the file and hands the stream to the other, which gathers it in blocks under a size cap.
 * JoinLinesWithCrLf then cuts the bytes at line feeds, and AppendLine splits and joins the pieces.
 * The two path helpers work on the name alone and never touch the disk.
 */
#include "workbench/load_text.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace vesk {

namespace {

// The break goes before each piece but the first, so the text gains none at its end. The body runs
// once even for an empty line, which keeps blank lines. With splitting, 2500 characters give
// pieces of 1023, 1023 and 454.
void AppendLine(std::string& out, std::string_view line, bool splitLongLines, bool& first) {
  do {
    size_t take = splitLongLines ? std::min(line.size(), kLoadPieceLength) : line.size();
    if (!first) out += "\r\n";
    first = false;
    out.append(line.substr(0, take));
    line.remove_prefix(take);
  } while (!line.empty());
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

std::string JoinLinesWithCrLf(std::string_view raw, bool splitLongLines) {
  std::string out;
  out.reserve(raw.size() + raw.size() / 16);
  bool first = true;
  for (;;) {
    size_t lf = raw.find('\n');
    if (lf == std::string_view::npos) {
      AppendLine(out, raw, splitLongLines, first);
      return out;
    }
    // Only one CR before the LF is dropped; lf > 0 keeps an empty line from reading before the
    // text.
    size_t end = lf > 0 && raw[lf - 1] == '\r' ? lf - 1 : lf;
    AppendLine(out, raw.substr(0, end), splitLongLines, first);
    raw.remove_prefix(lf + 1);
  }
}

LoadResult LoadStoredCopy(const std::string& path) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    LoadResult result;
    result.reason = std::strerror(errno);
    return result;
  }
  return LoadStoredCopy(file.get());
}

LoadResult LoadStoredCopy(std::FILE* file) {
  LoadResult result;
  std::string raw;
  char chunk[1 << 16];
  for (;;) {
    size_t got = std::fread(chunk, 1, sizeof chunk, file);
    // Tested before appending, so raw never outgrows the limit; a file of exactly that size
    // passes.
    if (raw.size() + got > kMaxLoadedFileSize) {
      result.reason = "larger than " + std::to_string(kMaxLoadedFileSize >> 20) + " MiB";
      return result;
    }
    raw.append(chunk, got);
    // A short count means end or error; ferror below tells which.
    if (got < sizeof chunk) break;
  }
  if (std::ferror(file)) {
    result.reason = std::strerror(errno);
    return result;
  }
  result.ok = true;
  result.text = JoinLinesWithCrLf(raw, true);
  return result;
}

std::optional<std::string> DefaultGoalPath(const std::string& programPath) {
  if (programPath.empty() || (programPath.back() != 'p' && programPath.back() != 'P'))
    return std::nullopt;
  std::string goal = programPath;
  goal.back() = 'g';
  return goal;
}

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return "";
  // Skips a run of slashes: "/a//b" gives "/a", and "//b" gives "/".
  size_t end = path.find_last_not_of('/', slash);
  return end == std::string::npos ? "/" : path.substr(0, end + 1);
}

}  // namespace vesk
