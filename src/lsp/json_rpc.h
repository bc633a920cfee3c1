// The language server's transport: JSON-RPC messages framed by a Content-Length header, as
// editors send them on standard input and read them on standard output.
#pragma once
#include <cstdio>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace vesk::lsp {

using Json = nlohmann::json;

// The error codes of the protocol that the server answers with.
enum ErrorCode : int {
  kParseError = -32700,
  kInvalidRequest = -32600,
  kMethodNotFound = -32601,
  kInvalidParams = -32602,
  kInternalError = -32603,
};

// The body of the next message on in, or nothing at the end of the input. Header lines
// other than Content-Length are skipped; a header block without a usable length is skipped
// whole and the next one read, so a garbled header never ends the server.
std::optional<std::string> ReadMessage(std::FILE* in);
// Writes message with its header and flushes; false when the write failed.
bool WriteMessage(std::FILE* out, const Json& message);

}  // namespace vesk::lsp
