#include "lsp/json_rpc.h"

#include <cctype>
#include <cstdlib>
#include <string_view>

namespace vesk::lsp {

namespace {

// A message larger than this is read and dropped: no editor sends such a document, and the
// server must not try to hold whatever a broken client claims.
constexpr size_t kMaxBody = size_t{256} << 20;

// One header line without its CR LF; nothing at the end of the input.
std::optional<std::string> ReadHeaderLine(std::FILE* in) {
  std::string line;
  for (int c; (c = std::fgetc(in)) != EOF;) {
    if (c == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return line;
    }
    if (line.size() < 4096) line += static_cast<char>(c);
  }
  if (line.empty()) return std::nullopt;
  return line;
}

// The value of a "Content-Length: N" line (the name in any case), or -1.
long long ContentLength(std::string_view line) {
  constexpr std::string_view kName = "content-length:";
  if (line.size() <= kName.size()) return -1;
  for (size_t i = 0; i < kName.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(line[i])) != kName[i]) return -1;
  std::string value(line.substr(kName.size()));
  char* end = nullptr;
  long long n = std::strtoll(value.c_str(), &end, 10);
  while (end && (*end == ' ' || *end == '\t')) ++end;
  if (!end || *end != 0 || n < 0) return -1;
  return n;
}

}  // namespace

std::optional<std::string> ReadMessage(std::FILE* in) {
  for (;;) {
    long long length = -1;
    for (;;) {
      std::optional<std::string> line = ReadHeaderLine(in);
      if (!line) return std::nullopt;
      if (line->empty()) break;
      if (long long n = ContentLength(*line); n >= 0) length = n;
    }
    if (length < 0) continue;
    std::string body;
    size_t wanted = static_cast<size_t>(length);
    bool keep = wanted <= kMaxBody;
    if (keep) body.resize(wanted);
    char chunk[65536];
    for (size_t got = 0; got < wanted;) {
      size_t n = std::fread(keep ? body.data() + got : chunk, 1,
                            keep ? wanted - got : std::min(sizeof chunk, wanted - got), in);
      if (n == 0) return std::nullopt;
      got += n;
    }
    if (!keep) body = "{";  // answered as a parse error
    return body;
  }
}

bool WriteMessage(std::FILE* out, const Json& message) {
  std::string body = message.dump(-1, ' ', false, Json::error_handler_t::replace);
  std::string header = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  bool ok = std::fwrite(header.data(), 1, header.size(), out) == header.size() &&
            std::fwrite(body.data(), 1, body.size(), out) == body.size();
  return std::fflush(out) == 0 && ok;
}

}  // namespace vesk::lsp
