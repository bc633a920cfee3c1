#include "lsp/analysis.h"

#include <cctype>
#include <fstream>
#include <new>
#include <sstream>

#include "frontend/errors.h"
#include "model/options.h"
#include "model/symbols.h"
#include "model/toolkit.h"
#include "workbench/compile_sequence.h"
#include "workbench/engine.h"

namespace vesk::lsp {

namespace {

// ---- a compiler that stops ------------------------------------------------------------------

// What ended a compilation that stopped: the text of its box.
struct CompilerStopped {
  std::string text;
};

// The toolkit while the server compiles: an internal stop throws instead of ending the
// process, so that the server can report it and go on.
class ServerToolkit final : public Toolkit {
 public:
  void MessageBox(const std::string&, const std::string& text, BoxIcon) override { last_ = text; }
  bool AskOkCancel(const std::string&, const std::string&) override { return true; }
  [[noreturn]] void Terminate(int) override { throw CompilerStopped{last_}; }

 private:
  std::string last_;
};

// Installs a ServerToolkit for its lifetime.
class ScopedServerToolkit {
 public:
  ScopedServerToolkit() { InstallToolkit(&toolkit_); }
  ~ScopedServerToolkit() { InstallToolkit(nullptr); }

 private:
  ServerToolkit toolkit_;
};

// ---- texts and paths -------------------------------------------------------------------------

// A text as loading stores it: its lines joined with CR LF.
std::string StoredText(const std::string& text) {
  std::vector<std::string> lines = SplitLines(text);
  std::string stored;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) stored += "\r\n";
    stored += lines[i];
  }
  return stored;
}

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The file an include directive names, found as the compiler finds it.
std::string IncludePath(const std::string& dir, const std::string& name) {
  if (name.empty() || name.front() == '/' || dir.empty()) return name;
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

std::optional<std::string> ReadDisk(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// One line of a box's or an error list's text: its non-blank lines joined by blanks.
std::string OneLine(const std::string& text) {
  std::string line;
  for (const std::string& piece : SplitLines(text)) {
    size_t first = piece.find_first_not_of(' ');
    if (first == std::string::npos) continue;
    if (!line.empty()) line += ' ';
    line += piece.substr(first, piece.find_last_not_of(' ') - first + 1);
  }
  return line;
}

// ---- copying the engine's findings ------------------------------------------------------------

class Collector {
 public:
  Collector(Analysis& a, const std::string& programDir) : a_(a), dir_(programDir) {}

  // The path of a place of the current compilation.
  std::string PathOf(char text, const std::string& file) {
    if (!file.empty()) {
      std::string path = IncludePath(dir_, file);
      if (!a_.lines.count(path)) a_.lines[path] = SplitLines(ReadDisk(path).value_or(""));
      return path;
    }
    return text == 'G' ? a_.goalPath : a_.programPath;
  }

  // The places of the error list (only those of the program text with onlyProgram).
  void Places(bool onlyProgram) {
    for (const ErrorPlace& p : Compile().places) {
      if (onlyProgram && p.text != 'P') continue;
      Diagnostic d;
      d.warning = p.severity == Severity::Warning;
      d.span.path = PathOf(p.text, p.file);
      d.span.line = d.span.endLine = p.line;
      d.span.column = p.first;
      d.span.endColumn = p.column + 1;
      // an error without a caret line (a variable check) and a warning stand at a name
      if (d.warning || !p.caret) d.span.endColumn = WordEnd(d.span);
      d.message = p.message;
      if (p.line == 0) d.span = FirstLine(d.span.path);
      a_.diagnostics.push_back(std::move(d));
    }
  }

  // The first line of a file: where an error without a place is shown.
  Span FirstLine(const std::string& path) {
    Span span;
    span.path = path;
    span.line = span.endLine = span.column = 1;
    const std::vector<std::string>& lines = a_.lines[path];
    span.endColumn = static_cast<uint32_t>(lines.empty() ? 1 : lines.front().size() + 1);
    return span;
  }

  // The definitions and calls of the source index.
  void Symbols(bool onlyProgram) {
    for (const SourceEntry& e : Sources().entries) {
      if (onlyProgram && e.nameSpan.text != 'P') continue;
      Symbol s;
      s.kind = e.kind;
      s.name = e.name;
      s.argc = e.argc;
      s.nameSpan = SpanOf(e.nameSpan);
      s.whole = SpanOf(e.whole);
      s.text = TextOf(s.whole);
      if (e.kind == SourceKind::Constant) ConstantValue(s);
      a_.symbols.push_back(std::move(s));
    }
  }

 private:
  Span SpanOf(const SourceSpan& from) {
    Span span;
    span.path = PathOf(from.text, from.file);
    span.line = from.line;
    span.column = from.column;
    span.endLine = from.endLine;
    span.endColumn = from.endColumn;
    return span;
  }

  // The end of the name that starts the span (the span's start + 1 when none does).
  uint32_t WordEnd(const Span& span) {
    const std::vector<std::string>& lines = a_.lines[span.path];
    uint32_t end = span.column;
    if (span.line == 0 || span.line > lines.size()) return end + 1;
    const std::string& line = lines[span.line - 1];
    while (end <= line.size() &&
           (std::isalnum(static_cast<unsigned char>(line[end - 1])) || line[end - 1] == '_'))
      ++end;
    return end == span.column ? end + 1 : end;
  }

  // The source of a span, each line's piece trimmed, joined by blanks.
  std::string TextOf(const Span& span) {
    const std::vector<std::string>& lines = a_.lines[span.path];
    std::string text;
    for (uint32_t l = span.line; l <= span.endLine && l >= 1 && l <= lines.size(); ++l) {
      const std::string& line = lines[l - 1];
      size_t from = l == span.line ? span.column - 1 : 0;
      size_t to = l == span.endLine ? span.endColumn - 1 : line.size();
      if (from >= line.size() || to <= from) continue;
      std::string piece = line.substr(from, to - from);
      size_t first = piece.find_first_not_of(" \t");
      if (first == std::string::npos) continue;
      if (!text.empty()) text += ' ';
      text += piece.substr(first, piece.find_last_not_of(" \t") - first + 1);
    }
    return text;
  }

  // The value a constant stands for, and whether it is a domain.
  void ConstantValue(Symbol& s) {
    Addr name = InternName(s.name);
    s.domain = FindDomain(name, kDomAtomInterval | kDomIntInterval | kDomEnum) != kNoDomain;
    if (s.domain) return;
    if (const ConstEntry* e = LookupConstant(name, kConstInt))
      s.value = std::to_string(static_cast<int32_t>(e->value));
    else if (Addr atom = ResolveAtomConstant(name); atom && atom != name)
      s.value = NameText(atom);
  }

  Analysis& a_;
  std::string dir_;
};

// One run of the compile sequence over the texts; false when the compiler stopped (the
// diagnostic is added).
bool CompileOnce(Analysis& a, const std::string& program, const std::string& goal, bool onlyProgram,
                 CompileOutcome& outcome) {
  // The options the compilation reads are the defaults: a main or data directive of the
  // last compilation (which replaces the options' stack sizes) must not carry over.
  CurrentOptions() = Options{};
  CompileSession session;
  session.programText = StoredText(program);
  session.goalText = StoredText(goal);
  session.programDir = DirectoryOf(a.programPath);
  Collector collect(a, session.programDir);
  std::string stopped;
  // The server reads the definitions' places too (symbols, hover, definitions).
  struct Definitions {
    Definitions() { RecordDefinitions(true); }
    ~Definitions() { RecordDefinitions(false); }
  } definitions;
  try {
    ScopedServerToolkit toolkit;
    outcome = RunCompileSequence(session);
    collect.Places(onlyProgram);
    collect.Symbols(onlyProgram);
    return true;
  } catch (const CompilerStopped& stop) {
    stopped = OneLine(stop.text);
  } catch (const std::bad_alloc&) {
    stopped = "Failed to allocate memory";
  }
  // What the engine holds now is not to be read again: the next compilation resets it.
  Diagnostic d;
  d.span = collect.FirstLine(a.programPath.empty() ? a.goalPath : a.programPath);
  d.message = stopped;
  a.diagnostics.push_back(std::move(d));
  return false;
}

}  // namespace

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t begin = 0;
  for (;;) {
    size_t end = text.find('\n', begin);
    std::string line = text.substr(begin, end == std::string::npos ? end : end - begin);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    if (end == std::string::npos) return lines;
    begin = end + 1;
  }
}

std::pair<std::string, std::string> UnitOf(const std::string& path, const TextOf& textOf) {
  auto partner = [&](char last) {
    std::string other = path;
    other.back() = last;
    return other;
  };
  if (path.ends_with(".vkp")) {
    std::string goal = partner('g');
    return {path, textOf(goal) ? goal : ""};
  }
  if (path.ends_with(".vkg")) {
    std::string program = partner('p');
    return {textOf(program) ? program : "", path};
  }
  return {path, ""};
}

Analysis Analyse(const std::string& programPath, const std::string& goalPath,
                 const TextOf& textOf) {
  Analysis a;
  a.programPath = programPath;
  a.goalPath = goalPath;
  std::string program = programPath.empty() ? "" : textOf(programPath).value_or("");
  std::string goal = goalPath.empty() ? "" : textOf(goalPath).value_or("");
  if (!programPath.empty()) a.lines[programPath] = SplitLines(program);
  if (!goalPath.empty()) a.lines[goalPath] = SplitLines(goal);
  CompileOutcome outcome = CompileOutcome::Compiled;
  if (CompileOnce(a, program, goal, false, outcome) && outcome == CompileOutcome::GoalErrors &&
      !programPath.empty())
    CompileOnce(a, program, "", true, outcome);
  ResetEngine();  // nothing of this compilation is needed any more
  return a;
}

}  // namespace vesk::lsp
