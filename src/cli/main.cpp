// vesk-run: the command-line runner.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/console_output.h"
#include "cli/exit_codes.h"
#include "cli/vesk_run.h"

namespace {

// A standard stream that was closed when the process started gets the null device, read
// only: no file the run opens can then take its number (and receive what was meant for the
// stream), input reads as its end, and output fails as it would have.
void FillClosedStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd)
    if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      int opened = open("/dev/null", O_RDONLY);
      if (opened >= 0 && opened != fd) {
        dup2(opened, fd);
        close(opened);
      }
    }
}

}  // namespace

int main(int argc, char** argv) {
  FillClosedStandardStreams();
  // A closed pipe on standard output is a write error that ends the run (and closes its
  // files) before the process ends by the signal, below.
  std::signal(SIGPIPE, SIG_IGN);
  std::vector<std::string> args(argv + 1, argv + argc);
  int code = vesk::cli::RunVeskRun(args, stdout, stderr);
  errno = 0;
  bool unwritten = std::fflush(stdout) != 0 || std::ferror(stdout);
  if (code == vesk::cli::kExitPipeClosed || (unwritten && vesk::cli::ReaderGone(stdout))) {
    // The reader has finished: end as tools on a closed pipe do, without a word.
    std::fflush(stderr);
    std::signal(SIGPIPE, SIG_DFL);
    std::raise(SIGPIPE);
    return vesk::cli::kExitPipeClosed;
  }
  if (unwritten && code != vesk::cli::kExitCannotWrite) {
    // Output before the run (the listing) or after it: the run reports its own.
    std::fprintf(stderr, "vesk-run: cannot write the standard output (%s)\n",
                 std::strerror(errno ? errno : EIO));
    code = vesk::cli::kExitCannotWrite;
  }
  std::fflush(stderr);
  return code;
}
