// Loading program and goal files into their stored copies, as the window's Load does:
// read line by line, long lines split into pieces, lines joined with CR LF.
#pragma once
#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace vesk {

// The longest piece of a line that Load keeps together; a longer line continues as
// further lines of at most this many characters.
constexpr size_t kLoadPieceLength = 1023;
// Files beyond this size are refused rather than read into memory.
constexpr size_t kMaxLoadedFileSize = size_t{256} << 20;

// raw with its lines (ended by LF, CR LF or the end of the text) joined by CR LF; a final
// line break therefore gives an empty last line. With splitLongLines, a line longer than
// kLoadPieceLength becomes several lines of at most that length. Other bytes are kept.
std::string JoinLinesWithCrLf(std::string_view raw, bool splitLongLines);

struct LoadResult {
  bool ok = false;
  std::string text;    // the stored copy when ok
  std::string reason;  // why the file could not be read when not ok
};

// The stored copy of the file at path; fails when it cannot be opened or read (a
// directory, say) or is larger than kMaxLoadedFileSize.
LoadResult LoadStoredCopy(const std::string& path);
// The stored copy of what file holds from its position to its end (vesk-run's "-" reads
// standard input so); the file stays open.
LoadResult LoadStoredCopy(std::FILE* file);

// The goal file that Load with Goal takes for a program: its name with the last
// character "g", only for a name that ends in "p" or "P"; nullopt otherwise.
std::optional<std::string> DefaultGoalPath(const std::string& programPath);

// The directory of a file name, against which include names are resolved: "" for a name
// without a directory, "/" for one in the root.
std::string DirectoryOf(const std::string& path);

}  // namespace vesk
