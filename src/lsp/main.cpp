// vesk-lsp: the language server, over standard input and output.
#include <csignal>
#include <cstdio>

#include "lsp/server.h"

int main() {
  // A client that went away ends the writes, not the process in the middle of one.
  std::signal(SIGPIPE, SIG_IGN);
  vesk::lsp::Server server(stdin, stdout);
  return server.Run();
}
