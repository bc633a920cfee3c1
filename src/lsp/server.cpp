/*
 * Reads JSON-RPC messages in a loop, keeps the text of open documents, compiles the unit a
 * document belongs to and answers editor requests from the result. Run hands each body to Handle,
 * and Dispatch passes it on to Request or Notification. A document notification updates documents_
 * and calls Compile, which stores an Analysis in units_ and publishes its diagnostics. Requests
 * take their Analysis from AnalysisOf, which compiles on first need. Initialize sets utf8_, which
 * Cursor and Position both consult, so it must come before any position is converted.
 */
#include "lsp/server.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

#include "frontend/builtins.h"
#include "lsp/builtin_docs.h"
#include "lsp/uri.h"

namespace vesk::lsp {

namespace {

// LSP's kinds of symbols and completion items, as far as the server uses them.
enum SymbolKindCode : int { kSymEnum = 10, kSymFunction = 12, kSymConstant = 14, kSymEvent = 24 };
enum CompletionKindCode : int { kItemFunction = 3, kItemEnum = 13, kItemConstant = 21 };
enum SeverityCode : int { kSeverityError = 1, kSeverityWarning = 2 };
constexpr size_t kMaxHoverHeads = 20;

// A request answered with an error of the protocol.
struct RequestError {
  int code;
  std::string message;
};

// Calls and constants are left out, so a call is not taken for a clause of the predicate it names.
bool IsDefinition(SourceKind kind) {
  return kind == SourceKind::Fact || kind == SourceKind::Rule || kind == SourceKind::Relation;
}

// isalnum is undefined for negative values, which a byte of a UTF-8 sequence has where char is
// signed; hence the cast.
bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The UTF-16 units of the first `bytes` bytes of a line (bytes past its end count one each).
uint32_t Utf16Units(const std::string& line, uint32_t bytes) {
  // For "aé(" the first 3 bytes give 2 units: 1 for the a, 1 for the lead byte of é, none for its
  // continuation byte.
  uint32_t units = 0;
  for (uint32_t i = 0; i < bytes; ++i) {
    if (i >= line.size()) {
      ++units;
      continue;
    }
    unsigned char c = static_cast<unsigned char>(line[i]);
    if ((c & 0xC0) == 0x80) continue;  // a continuation byte
    // A lead byte from 0xF0 up starts a four-byte character, which UTF-16 writes as a surrogate
    // pair.
    units += c >= 0xF0 ? 2 : 1;
  }
  return units;
}

// The bytes of a line that its first `units` UTF-16 units take.
uint32_t BytesOfUnits(const std::string& line, uint32_t units) {
  // A count that ends inside a surrogate pair moves past the whole character: for a four-byte
  // character and units = 1, seen becomes 2 and the result is 4.
  uint32_t i = 0, seen = 0;
  while (seen < units && i < line.size()) {
    unsigned char c = static_cast<unsigned char>(line[i]);
    seen += c >= 0xF0 ? 2 : 1;
    ++i;
    while (i < line.size() && (static_cast<unsigned char>(line[i]) & 0xC0) == 0x80) ++i;
  }
  // Units past the end take one byte each, mirroring Utf16Units: "ab" with 5 units gives 2 + 3 =
  // 5. The test keeps the unsigned subtraction from wrapping when seen has overshot units.
  return i + (units > seen ? units - seen : 0);
}

// The name around a 1-based byte column of a line ("" when there is none).
std::string WordAt(const std::vector<std::string>& lines, uint32_t line, uint32_t column) {
  if (line == 0 || line > lines.size()) return "";
  const std::string& text = lines[line - 1];
  // Column 0 wraps to a huge index, which the tests below turn into "".
  size_t at = column - 1;
  if (at >= text.size() || !IsWordChar(text[at])) {
    // In "foo(X)" column 4 is the parenthesis, so the o before it is taken and the word is foo.
    if (at == 0 || at > text.size() || !IsWordChar(text[at - 1])) return "";
    --at;  // the cursor just after a name
  }
  size_t begin = at, end = at;
  while (begin > 0 && IsWordChar(text[begin - 1])) --begin;
  while (end < text.size() && IsWordChar(text[end])) ++end;
  return text.substr(begin, end - begin);
}

bool Contains(const Span& span, const std::string& path, uint32_t line, uint32_t column) {
  // The end column is exclusive. The max gives an empty span a width of one column, so that it can
  // still be hit.
  return span.path == path && span.line == line && column >= span.column &&
         column < std::max(span.endColumn, span.column + 1);
}

// The symbol whose name stands at the cursor, or nullptr.
const Symbol* SymbolAt(const Analysis& a, const std::string& path, uint32_t line, uint32_t column) {
  // Calls are symbols too, so a cursor on a call finds the call and not its definition. The
  // pointer leads into a.symbols and dies when Compile replaces that analysis.
  for (const Symbol& s : a.symbols)
    if (Contains(s.nameSpan, path, line, column)) return &s;
  return nullptr;
}

// The definitions (clauses) of a predicate; argc < 0 takes every arity.
std::vector<const Symbol*> Clauses(const Analysis& a, const std::string& name, int argc) {
  // The result keeps the order of a.symbols and points into it. A negative argc serves callers
  // that have just a word from the text and no arity.
  std::vector<const Symbol*> clauses;
  for (const Symbol& s : a.symbols)
    if (IsDefinition(s.kind) && s.name == name && (argc < 0 || s.argc == uint32_t(argc)))
      clauses.push_back(&s);
  return clauses;
}

const Symbol* ConstantNamed(const Analysis& a, const std::string& name) {
  for (const Symbol& s : a.symbols)
    if (s.kind == SourceKind::Constant && s.name == name) return &s;
  return nullptr;
}

// The closing newline matters: callers append another one, and the blank line sets their text off
// from the block.
std::string CodeBlock(const std::string& text) { return "```vesk\n" + text + "\n```\n"; }

std::string BuiltinHover(const BuiltinDoc& doc) {
  std::string forms;
  for (const std::string& form : doc.forms) forms += (forms.empty() ? "" : "\n") + form;
  return CodeBlock(forms) + "\nbuilt-in: " + doc.text;
}

std::string ConstantHover(const Symbol& s) {
  std::string text = CodeBlock(s.text);
  // A domain returns here, so its value is not shown even when there is one.
  if (s.domain) return text + "\ndomain";
  if (!s.value.empty()) text += "\nvalue: `" + s.value + "`";
  return text;
}

std::string ClausesHover(const std::vector<const Symbol*>& clauses, const std::string& name) {
  // Reached from Hover when the cursor is on a call whose name and arity have no clause.
  if (clauses.empty()) return "`" + name + "`: no definition";
  std::string heads;
  for (size_t i = 0; i < clauses.size() && i < kMaxHoverHeads; ++i)
    heads += (i ? "\n" : "") + clauses[i]->text;
  std::string text = CodeBlock(heads);
  // With 23 clauses the block shows 20 heads and this line says "and 3 more".
  if (clauses.size() > kMaxHoverHeads)
    text += "\nand " + std::to_string(clauses.size() - kMaxHoverHeads) + " more";
  return text;
}

const char* DefinitionWord(SourceKind kind) {
  switch (kind) {
    case SourceKind::Fact:
      return "fact";
    case SourceKind::Rule:
      return "rule";
    case SourceKind::Relation:
      return "relation";
    // DocumentSymbols skips calls and handles constants before it asks for a word, so they do not
    // get this empty one.
    default:
      return "";
  }
}

}  // namespace

// ---- messages ----------------------------------------------------------------------------------

int Server::Run() {
  // The flag is tested between bodies, so an exit inside a batch still lets the rest of that batch
  // be dispatched.
  while (!exited_) {
    std::optional<std::string> body = ReadMessage(in_);
    if (!body) return 1;
    Handle(*body);
  }
  return shutdown_ ? 0 : 1;
}

void Server::Handle(const std::string& body) {
  // With exceptions switched off, bad JSON comes back as a discarded value. No id can be read from
  // it, so the error goes out with a null id.
  Json message = Json::parse(body, nullptr, false);
  if (message.is_discarded()) return RespondError(nullptr, kParseError, "Parse error");
  if (message.is_array()) {  // a batch: each message on its own
    if (message.empty()) return RespondError(nullptr, kInvalidRequest, "Empty batch");
    // The answers of a batch are also written one by one, not gathered into an array.
    for (const Json& one : message) Dispatch(one);
    return;
  }
  Dispatch(message);
}

void Server::Dispatch(const Json& message) {
  // Serves the invalid-request reply below, which echoes an integer or string id and replaces
  // anything else with null.
  bool hasId = message.is_object() && message.contains("id") &&
               (message["id"].is_number_integer() || message["id"].is_string());
  if (!message.is_object() || !message.contains("method") || !message["method"].is_string()) {
    // A response to a request of ours (there are none) or no message at all.
    if (message.is_object() && message.contains("id") && !message.contains("method") &&
        (message.contains("result") || message.contains("error")))
      return;
    return RespondError(hasId ? message["id"] : Json(nullptr), kInvalidRequest, "Invalid request");
  }
  std::string method = message["method"];
  // Missing params become an empty object, so a handler's at() throws a Json exception that ends
  // up as "Invalid params".
  Json params = message.value("params", Json::object());
  try {
    // The absence of an id makes a message a notification. It gets no reply even on failure, which
    // is why two of the handlers below test for the id first.
    if (!message.contains("id")) return Notification(method, params);
    // Request finishes before Respond starts, so a request that throws has not written a result
    // and gets just the error.
    Respond(message["id"], Request(method, params));
  } catch (const RequestError& e) {
    // RequestError does not derive from std::exception, so it needs its own clause. It is thrown
    // only below Request, which runs when the message has an id.
    RespondError(message["id"], e.code, e.message);
  } catch (const Json::exception& e) {
    // Json::exception derives from std::exception, so this clause has to precede the general one,
    // or bad params would be reported as internal errors.
    if (message.contains("id"))
      RespondError(message["id"], kInvalidParams, std::string("Invalid params: ") + e.what());
  } catch (const std::exception& e) {
    if (message.contains("id"))
      RespondError(message["id"], kInternalError, std::string("Internal error: ") + e.what());
  }
}

Json Server::Request(const std::string& method, const Json& params) {
  if (method == "initialize") return Initialize(params);
  if (method == "shutdown") {
    // Sets a flag and nothing else: the loop goes on, and Run later derives the exit code from it.
    shutdown_ = true;
    return nullptr;
  }
  if (method == "textDocument/hover") return Hover(params);
  if (method == "textDocument/definition") return Definition(params);
  if (method == "textDocument/documentSymbol") return DocumentSymbols(params);
  if (method == "textDocument/completion") return Completion(params);
  throw RequestError{kMethodNotFound, "Method not found: " + method};
}

void Server::Notification(const std::string& method, const Json& params) {
  if (method == "exit") {
    exited_ = true;
    return;
  }
  if (method == "textDocument/didOpen" || method == "textDocument/didChange" ||
      method == "textDocument/didSave" || method == "textDocument/didClose") {
    const Json& doc = params.at("textDocument");
    std::string uri = doc.at("uri");
    std::optional<std::string> path = PathOfUri(uri);
    // Documents with another scheme are neither stored nor compiled.
    if (!path) return;
    if (method == "textDocument/didOpen") {
      // The client's own spelling of the URI is kept for replies, as UriOfPath may escape
      // differently: a "+" in the name would come back as "%2B".
      documents_[*path] = Document{uri, doc.at("text")};
    } else if (method == "textDocument/didChange") {
      auto it = documents_.find(*path);
      // A change to a document that is not open is dropped without compiling.
      if (it == documents_.end()) return;
      // Full synchronisation: the last change holds the whole text.
      for (const Json& change : params.at("contentChanges"))
        if (!change.contains("range")) it->second.text = change.at("text");
    } else if (method == "textDocument/didClose") {
      // From here on TextOf reads this path from disk again. The empty list below clears the
      // editor's diagnostics for it, and no compilation follows.
      documents_.erase(*path);
      Notify("textDocument/publishDiagnostics", {{"uri", uri}, {"diagnostics", Json::array()}});
      return;
    }
    // didSave reaches this with the stored text untouched; compiling again picks up files of the
    // unit that are read from disk.
    Compile(*path);
  }
  // Every other notification ($/cancelRequest, initialized, ...) needs nothing.
}

void Server::Respond(const Json& id, const Json& result) {
  WriteMessage(out_, {{"jsonrpc", "2.0"}, {"id", id}, {"result", result}});
}

void Server::RespondError(const Json& id, int code, const std::string& message) {
  WriteMessage(out_,
               {{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}});
}

void Server::Notify(const std::string& method, const Json& params) {
  WriteMessage(out_, {{"jsonrpc", "2.0"}, {"method", method}, {"params", params}});
}

// ---- documents and compilations --------------------------------------------------------------

std::optional<std::string> Server::TextOf(const std::string& path) const {
  // An open document wins over the disk, so unsaved edits are what gets compiled.
  if (auto it = documents_.find(path); it != documents_.end()) return it->second.text;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  // An empty file sets failbit on text but not badbit on in, so it yields "" and not nullopt.
  if (in.bad()) return std::nullopt;
  return text.str();
}

std::string Server::UnitKey(const std::string& path) const {
  // The key must be formed as in Compile, or AnalysisOf would look under a key that Compile did
  // not fill.
  auto [program, goal] = UnitOf(path, [this](const std::string& p) { return TextOf(p); });
  return program.empty() ? goal : program;
}

void Server::Compile(const std::string& path) {
  auto textOf = [this](const std::string& p) { return TextOf(p); };
  auto [program, goal] = UnitOf(path, textOf);
  std::string key = program.empty() ? goal : program;
  // The assignment destroys the unit's previous analysis, so Symbol pointers taken from it must
  // not be kept across a call of Compile.
  Analysis& a = units_[key] = Analyse(program, goal, textOf);
  Publish(key, a);
}

const Analysis& Server::AnalysisOf(const std::string& path) {
  std::string key = UnitKey(path);
  // A first request for a unit therefore also publishes its diagnostics. Later ones reuse the
  // stored analysis until a notification compiles it again.
  if (!units_.count(key)) Compile(path);
  return units_[key];
}

void Server::Publish(const std::string& key, const Analysis& a) {
  std::map<std::string, Json> byPath;
  // Paths that had diagnostics last time start with an empty list, so that the editor drops those
  // that are gone. If A and B had errors and now just A has, B is sent [] and leaves the set.
  for (const std::string& path : published_[key]) byPath[path] = Json::array();
  for (const std::string& path : {a.programPath, a.goalPath})
    if (!path.empty()) byPath[path] = Json::array();
  for (const Diagnostic& d : a.diagnostics) {
    // A diagnostic may lie in a path not seeded above; push_back turns the null entry that
    // operator[] creates into an array.
    byPath[d.span.path].push_back({{"range", Range(a, d.span)},
                                   {"severity", d.warning ? kSeverityWarning : kSeverityError},
                                   {"source", "vesk"},
                                   {"message", d.message}});
  }
  published_[key].clear();
  for (auto& [path, diagnostics] : byPath) {
    // Diagnostics without a path have no document to be shown in and are dropped.
    if (path.empty()) continue;
    auto doc = documents_.find(path);
    std::string uri = doc != documents_.end() ? doc->second.uri : UriOfPath(path);
    if (!diagnostics.empty()) published_[key].insert(path);
    Notify("textDocument/publishDiagnostics", {{"uri", uri}, {"diagnostics", diagnostics}});
  }
}

// ---- positions --------------------------------------------------------------------------------

Json Server::Position(const Analysis& a, const std::string& path, uint32_t line,
                      uint32_t column) const {
  if (line == 0) return {{"line", 0}, {"character", 0}};
  uint32_t bytes = column > 0 ? column - 1 : 0;
  uint32_t character = bytes;
  auto lines = a.lines.find(path);
  if (!utf8_ && lines != a.lines.end() && line <= lines->second.size())
    character = Utf16Units(lines->second[line - 1], bytes);
  return {{"line", line - 1}, {"character", character}};
}

Json Server::Range(const Analysis& a, const Span& span) const {
  return {{"start", Position(a, span.path, span.line, span.column)},
          {"end", Position(a, span.path, span.endLine, span.endColumn)}};
}

Json Server::Location(const Analysis& a, const Span& span) const {
  auto doc = documents_.find(span.path);
  return {{"uri", doc != documents_.end() ? doc->second.uri : UriOfPath(span.path)},
          {"range", Range(a, span)}};
}

bool Server::Cursor(const Json& params, std::string& path, uint32_t& line, uint32_t& column) {
  std::optional<std::string> p = PathOfUri(params.at("textDocument").at("uri"));
  if (!p) return false;
  path = *p;
  const Json& at = params.at("position");
  // Read as 64-bit so that negative and oversized numbers are seen before narrowing. UINT32_MAX
  // itself is refused because the + 1 below would wrap it to 0.
  int64_t l = at.at("line").get<int64_t>(), c = at.at("character").get<int64_t>();
  if (l < 0 || c < 0 || l >= UINT32_MAX || c >= UINT32_MAX)
    throw RequestError{kInvalidParams, "Invalid params: a position out of range"};
  line = static_cast<uint32_t>(l) + 1;
  uint32_t character = static_cast<uint32_t>(c);
  column = character + 1;
  // The conversion needs the line's text, so this may compile the unit. Past the last known line
  // the column stays character + 1.
  const Analysis& a = AnalysisOf(path);
  auto lines = a.lines.find(path);
  if (!utf8_ && lines != a.lines.end() && line <= lines->second.size())
    column = BytesOfUnits(lines->second[line - 1], character) + 1;
  return true;
}

// ---- requests ---------------------------------------------------------------------------------

Json Server::Initialize(const Json& params) {
  const Json* encodings = nullptr;
  if (params.contains("capabilities") && params["capabilities"].contains("general") &&
      params["capabilities"]["general"].contains("positionEncodings"))
    encodings = &params["capabilities"]["general"]["positionEncodings"];
  // utf-8 is taken wherever it stands in the client's list; without it the protocol's default,
  // UTF-16, applies.
  utf8_ = encodings && encodings->is_array() &&
          std::find(encodings->begin(), encodings->end(), "utf-8") != encodings->end();
  // Change kind 1 asks for the full text with every change, which Notification relies on when it
  // skips changes that have a range.
  Json capabilities = {
      {"positionEncoding", utf8_ ? "utf-8" : "utf-16"},
      {"textDocumentSync",
       {{"openClose", true}, {"change", 1}, {"save", {{"includeText", false}}}}},
      {"hoverProvider", true},
      {"definitionProvider", true},
      {"documentSymbolProvider", true},
      {"completionProvider", {{"triggerCharacters", Json::array()}}},
  };
  return {{"capabilities", capabilities},
          {"serverInfo", {{"name", "vesk-lsp"}, {"version", VESK_VERSION}}}};
}

Json Server::Hover(const Json& params) {
  std::string path;
  uint32_t line = 0, column = 0;
  if (!Cursor(params, path, line, column)) return nullptr;
  const Analysis& a = AnalysisOf(path);
  std::string text;
  // A symbol is tried before the bare word because it carries the arity, which limits the answer
  // to the clauses of that one predicate.
  const Symbol* at = SymbolAt(a, path, line, column);
  if (at && at->kind == SourceKind::Constant) {
    text = ConstantHover(*at);
  } else if (at) {
    text = ClausesHover(Clauses(a, at->name, static_cast<int>(at->argc)),
                        at->name + "/" + std::to_string(at->argc));
  } else {
    std::string word =
        WordAt(a.lines.count(path) ? a.lines.at(path) : std::vector<std::string>{}, line, column);
    if (word.empty()) return nullptr;
    // The first match wins: a built-in hides a constant of the same name, and a constant hides
    // predicates.
    if (const BuiltinDoc* doc = BuiltinDocOf(word))
      text = BuiltinHover(*doc);
    else if (const Symbol* constant = ConstantNamed(a, word))
      text = ConstantHover(*constant);
    else if (std::vector<const Symbol*> clauses = Clauses(a, word, -1); !clauses.empty())
      text = ClausesHover(clauses, word);
    else
      return nullptr;
  }
  return {{"contents", {{"kind", "markdown"}, {"value", text}}}};
}

Json Server::Definition(const Json& params) {
  std::string path;
  uint32_t line = 0, column = 0;
  if (!Cursor(params, path, line, column)) return nullptr;
  const Analysis& a = AnalysisOf(path);
  // Stays an empty array when nothing is found; null is answered just for a URI that gives no
  // path.
  Json locations = Json::array();
  const Symbol* at = SymbolAt(a, path, line, column);
  std::vector<const Symbol*> targets;
  if (at && at->kind == SourceKind::Constant) {
    targets.push_back(at);
  } else if (at) {
    // One location per clause, so a predicate with three clauses gives three targets.
    targets = Clauses(a, at->name, static_cast<int>(at->argc));
  } else {
    std::string word =
        WordAt(a.lines.count(path) ? a.lines.at(path) : std::vector<std::string>{}, line, column);
    // Unlike Hover, this does not consult the built-ins.
    if (const Symbol* constant = word.empty() ? nullptr : ConstantNamed(a, word))
      targets.push_back(constant);
    else if (!word.empty())
      targets = Clauses(a, word, -1);
  }
  for (const Symbol* s : targets) locations.push_back(Location(a, s->nameSpan));
  return locations;
}

Json Server::DocumentSymbols(const Json& params) {
  std::optional<std::string> p = PathOfUri(params.at("textDocument").at("uri"));
  if (!p) return Json::array();
  const Analysis& a = AnalysisOf(*p);
  Json symbols = Json::array();
  // An index is kept because push_back may move the elements of symbols, which would leave a
  // pointer dangling.
  std::map<std::pair<std::string, uint32_t>, size_t> predicate;  // name/argc: its index
  for (const Symbol& s : a.symbols) {
    // The analysis covers the whole unit, so symbols of its other files are skipped.
    if (s.nameSpan.path != *p || s.kind == SourceKind::Call) continue;
    Json clause = {{"name", s.text.empty() ? s.name : s.text},
                   {"range", Range(a, s.whole)},
                   {"selectionRange", Range(a, s.nameSpan)}};
    if (s.kind == SourceKind::Constant) {
      clause["kind"] = s.domain ? kSymEnum : kSymConstant;
      clause["name"] = s.name;
      clause["detail"] = s.domain ? "domain" : s.value;
      symbols.push_back(clause);
      continue;
    }
    clause["kind"] = s.kind == SourceKind::Relation ? kSymEvent : kSymFunction;
    clause["detail"] = DefinitionWord(s.kind);
    auto key = std::make_pair(s.name, s.argc);
    auto it = predicate.find(key);
    if (it == predicate.end()) {
      // The first clause is copied to form the group, which keeps that clause's selection range
      // and has the clause as its first child.
      Json group = clause;
      group["name"] = s.name + "/" + std::to_string(s.argc);
      group["children"] = Json::array({clause});
      predicate[key] = symbols.size();
      symbols.push_back(group);
      continue;
    }
    Json& group = symbols[it->second];
    group["children"].push_back(clause);
    group["range"]["end"] = clause["range"]["end"];
    std::string detail = group["detail"];
    // Each word is added once: a fact, a rule and another fact give "fact, rule".
    if (detail.find(DefinitionWord(s.kind)) == std::string::npos)
      group["detail"] = detail + ", " + DefinitionWord(s.kind);
  }
  return symbols;
}

Json Server::Completion(const Json& params) {
  std::optional<std::string> p = PathOfUri(params.at("textDocument").at("uri"));
  if (!p) return Json::array();
  const Analysis& a = AnalysisOf(*p);
  Json items = Json::array();
  // Holds bare names for built-ins and constants but name/argc for predicates, so a constant named
  // like a built-in is dropped while a predicate of that name is still offered.
  std::set<std::string> seen;
  const Builtin* builtins = Builtins();
  for (uint32_t i = 0; i < kBuiltinCount; ++i) {
    std::string name = builtins[i].name;
    if (!seen.insert(name).second) continue;
    Json item = {{"label", name}, {"kind", kItemFunction}, {"detail", "built-in"}};
    if (const BuiltinDoc* doc = BuiltinDocOf(name)) {
      std::string forms;
      for (const std::string& form : doc->forms) forms += (forms.empty() ? "" : ", ") + form;
      item["detail"] = "built-in " + forms;
      item["documentation"] = {{"kind", "markdown"}, {"value", doc->text}};
    }
    items.push_back(item);
  }
  for (const Symbol& s : a.symbols) {
    if (s.kind == SourceKind::Call) continue;
    bool constant = s.kind == SourceKind::Constant;
    // foo/1 and foo/2 give two items that both insert foo; the detail tells them apart.
    std::string label = constant ? s.name : s.name + "/" + std::to_string(s.argc);
    if (!seen.insert(label).second) continue;
    Json item = {{"label", s.name},
                 {"kind", constant ? (s.domain ? kItemEnum : kItemConstant) : kItemFunction},
                 {"detail", constant ? s.text : label},
                 {"insertText", s.name}};
    items.push_back(item);
  }
  // The cursor position is not read: the whole list goes out, marked complete, and narrowing it is
  // left to the client.
  return {{"isIncomplete", false}, {"items", items}};
}

}  // namespace vesk::lsp
