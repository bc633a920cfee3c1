// The language server: documents the editor opened, their compilations, and the answers to
// the editor's requests (diagnostics, hover, definitions, symbols, completion).
#pragma once
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "lsp/analysis.h"
#include "lsp/json_rpc.h"

namespace vesk::lsp {

class Server {
 public:
  Server(std::FILE* in, std::FILE* out) : in_(in), out_(out) {}
  // Serves until exit (or the end of the input); the process's exit code: 0 after shutdown
  // and exit, 1 when the input ended or exit came without shutdown.
  int Run();

 private:
  struct Document {
    std::string uri;
    std::string text;
  };

  // ---- messages ----
  void Handle(const std::string& body);
  void Dispatch(const Json& message);
  Json Request(const std::string& method, const Json& params);
  void Notification(const std::string& method, const Json& params);
  void Respond(const Json& id, const Json& result);
  void RespondError(const Json& id, int code, const std::string& message);
  void Notify(const std::string& method, const Json& params);

  // ---- documents and compilations ----
  std::optional<std::string> TextOf(const std::string& path) const;
  std::string UnitKey(const std::string& path) const;
  const Analysis& AnalysisOf(const std::string& path);
  void Compile(const std::string& path);
  void Publish(const std::string& key, const Analysis& analysis);

  // ---- positions ----
  Json Position(const Analysis& a, const std::string& path, uint32_t line, uint32_t column) const;
  Json Range(const Analysis& a, const Span& span) const;
  Json Location(const Analysis& a, const Span& span) const;
  // The path and the 1-based line and byte column of a request's textDocument/position.
  bool Cursor(const Json& params, std::string& path, uint32_t& line, uint32_t& column);

  // ---- requests ----
  Json Initialize(const Json& params);
  Json Hover(const Json& params);
  Json Definition(const Json& params);
  Json DocumentSymbols(const Json& params);
  Json Completion(const Json& params);

  std::FILE* in_;
  std::FILE* out_;
  bool shutdown_ = false;
  bool exited_ = false;
  bool utf8_ = false;  // the client counts columns in bytes (else in UTF-16 units)
  std::map<std::string, Document> documents_;               // by path
  std::map<std::string, Analysis> units_;                   // by unit key
  std::map<std::string, std::set<std::string>> published_;  // unit key: paths given diagnostics
};

}  // namespace vesk::lsp
