#include "cli/console_output.h"

#include <poll.h>
#include <sys/stat.h>

#include <cerrno>

namespace vesk::cli {

void WriteWithoutCr(std::FILE* stream, std::string_view text) {
  while (!text.empty()) {
    size_t cr = text.find('\r');
    std::string_view run = text.substr(0, cr);
    std::fwrite(run.data(), 1, run.size(), stream);
    if (cr == std::string_view::npos) break;
    text.remove_prefix(cr + 1);
  }
}

bool ReaderGone(std::FILE* stream) { return ReaderGone(fileno(stream)); }

bool ReaderGone(int fd) {
  int saved = errno;
  struct stat info {};
  bool gone = false;
  if (fd >= 0 && fstat(fd, &info) == 0 && (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode))) {
    // The write end of a pipe without a reader polls as an error, a socket as hung up.
    pollfd poller{fd, POLLOUT, 0};
    gone = poll(&poller, 1, 0) > 0 && (poller.revents & (POLLERR | POLLHUP)) != 0;
  }
  errno = saved;
  return gone;
}

}  // namespace vesk::cli
