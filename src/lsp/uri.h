// file: URIs of the documents an editor names, and the paths they stand for.
#pragma once
#include <optional>
#include <string>

namespace vesk::lsp {

// The path of a file: URI (percent escapes decoded), or nothing for another scheme.
std::optional<std::string> PathOfUri(const std::string& uri);
// The file: URI of an absolute path (characters outside the unreserved set escaped).
std::string UriOfPath(const std::string& path);

}  // namespace vesk::lsp
