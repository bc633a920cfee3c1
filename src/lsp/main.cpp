// vesk-lsp: the language server, over standard input and output.
#include <csignal>
#include <cstdio>
#include <cstring>

#include "lsp/server.h"

namespace {

constexpr const char* kUsage =
    "Usage: vesk-lsp\n"
    "The VESK language server: an editor starts it and speaks the Language Server Protocol\n"
    "with it over standard input and output (diagnostics, hover, go to definition, document\n"
    "symbols, completion of .vkp programs and .vkg goals). editors/ in the sources holds the\n"
    "settings for Neovim, Emacs (eglot) and VS Code.\n"
    "  -h, --help     this text\n"
    "  --version      the version\n";

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "-h") || !std::strcmp(argv[i], "--help")) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (!std::strcmp(argv[i], "--version")) {
      std::printf("vesk-lsp %s\n", VESK_VERSION);
      return 0;
    }
    std::fprintf(stderr, "vesk-lsp: unknown argument '%s'\n%s", argv[i], kUsage);
    return 64;
  }
  // A client that went away ends the writes, not the process in the middle of one.
  std::signal(SIGPIPE, SIG_IGN);
  vesk::lsp::Server server(stdin, stdout);
  return server.Run();
}
