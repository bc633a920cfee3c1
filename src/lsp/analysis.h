// One compilation of a program and its goal for the language server: the diagnostics and
// the definitions and calls of the texts, copied out of the engine (whose state the next
// compilation replaces) with the paths of the files they stand in.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "frontend/source_index.h"

namespace vesk::lsp {

// A stretch of a file; lines and columns 1-based, columns counted in bytes, end excluded.
struct Span {
  std::string path;
  uint32_t line = 0, column = 0;
  uint32_t endLine = 0, endColumn = 0;
};

struct Diagnostic {
  bool warning = false;
  Span span;  // an error without a place in a text stands on the first line
  std::string message;
};

struct Symbol {
  SourceKind kind = SourceKind::Call;
  bool domain = false;  // a constant definition that defines a domain
  std::string name;
  uint32_t argc = 0;
  Span nameSpan;
  Span whole;
  std::string text;   // the source of `whole`, its lines joined by blanks
  std::string value;  // a constant's value ("" for a domain or an integer shown as written)
};

// The text of a file: an open document's, else the file's on disk, else nothing.
using TextOf = std::function<std::optional<std::string>(const std::string& path)>;

struct Analysis {
  std::string programPath;  // "" when the goal was compiled without a program
  std::string goalPath;     // "" when the program has no goal file
  std::vector<Diagnostic> diagnostics;
  std::vector<Symbol> symbols;
  // The lines of every file the compilation read (program, goal, include files), for
  // columns in other units and the texts of definitions.
  std::map<std::string, std::vector<std::string>> lines;
};

// The program and goal paths that belong together for a document at path: a .vkp with the
// .vkg of the same name, a .vkg with the .vkp; the partner only when it is open or exists.
std::pair<std::string, std::string> UnitOf(const std::string& path, const TextOf& textOf);

// Compiles the unit (one at a time: the engine is reset first). A compiler that stops
// (internal failure, out of memory) gives one diagnostic in the program (or goal) and the
// engine is left to the next reset. When the goal has errors, the program is compiled
// again with an empty goal, so that its own errors and definitions are known too.
Analysis Analyse(const std::string& programPath, const std::string& goalPath, const TextOf& textOf);

// The lines of a text (LF or CR LF), without their line ends.
std::vector<std::string> SplitLines(const std::string& text);

}  // namespace vesk::lsp
