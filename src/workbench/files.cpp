/*
 * Saves a file by writing the new bytes to a temporary neighbour and renaming that over the
 * target, and answers questions about paths and folders. WriteFileReplacing resolves links, then
 * takes the temporary file through mode, write, fsync, close and rename; a failed step removes it
 * and leaves the system's text in reason. When no temporary file can be made, RewriteInPlace may
 * take over.
 */
#include "workbench/files.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

namespace vesk::wb {

namespace {

bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    // A signal can interrupt the call before a byte is written; the same remainder is then tried
    // again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

std::string Failure(std::string& reason) {
  reason = std::strerror(errno);
  return reason;
}

// The file a path finally names: links followed, the path itself when it names nothing.
std::string LinkTarget(const std::string& path) {
  char* real = ::realpath(path.c_str(), nullptr);
  if (!real) return path;
  std::string target = real;
  ::free(real);
  return target;
}

bool RewriteInPlace(const std::string& path, const std::string& bytes, std::string& reason) {
  int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) return Failure(reason), false;
  bool ok = WriteAll(fd, bytes) && ::fsync(fd) == 0;
  if (!ok) Failure(reason);
  if (::close(fd) != 0 && ok) return Failure(reason), false;
  return ok;
}

}  // namespace

bool WriteFileReplacing(const std::string& path, const std::string& bytes, std::string& reason) {
  std::string target = LinkTarget(path);
  struct stat old {};
  bool existed = ::stat(target.c_str(), &old) == 0;
  if (existed && S_ISDIR(old.st_mode)) {
    reason = std::strerror(EISDIR);
    return false;
  }
  // The temporary file stands in the target's own folder, since rename cannot cross file systems.
  std::string temp = target + ".XXXXXX";
  int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    // A folder that admits no new file: an existing writable file is rewritten in place.
    if (existed && ::access(target.c_str(), W_OK) == 0)
      return RewriteInPlace(target, bytes, reason);
    return Failure(reason), false;
  }
  // mkstemp creates the file with mode 0600, so the mode is set explicitly. The umask can be read
  // only by setting it, hence the swap and the restore; a mask of 022 gives a new file 0644.
  mode_t mode = existed ? (old.st_mode & 07777) : 0666 & ~[] {
    mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
  }();
  bool ok = ::fchmod(fd, mode) == 0 && WriteAll(fd, bytes) && ::fsync(fd) == 0;
  // The reason is taken before close and unlink, which may overwrite errno.
  if (!ok) Failure(reason);
  if (::close(fd) != 0 && ok) ok = (Failure(reason), false);
  if (ok && ::rename(temp.c_str(), target.c_str()) != 0) ok = (Failure(reason), false);
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

bool PathExists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

bool SameFile(const std::string& path, const std::string& other) {
  struct stat a {
  }, b{};
  if (::stat(path.c_str(), &a) != 0 || ::stat(other.c_str(), &b) != 0) return false;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool MakeFolders(const std::string& folder) {
  if (folder.empty()) return false;
  // For "/a/b" this makes "/a" and then "/a/b"; starting at 1 passes over the root's slash. A part
  // that exists is accepted, and the stat at the end refuses one that is no folder.
  for (size_t at = 1; at <= folder.size(); ++at) {
    if (at < folder.size() && folder[at] != '/') continue;
    std::string part = folder.substr(0, at);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  struct stat st {};
  return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool FolderWritable(const std::string& folder) {
  return !folder.empty() && ::access(folder.c_str(), W_OK | X_OK) == 0;
}

std::string BaseName(const std::string& path) {
  std::string_view name = path;
  size_t slash = name.find_last_of('/');
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  size_t dot = name.find_last_of('.');
  // A leading dot is part of the name: ".vkp" stays whole, while "a.b.vkp" gives "a.b".
  if (dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
  return std::string(name);
}

}  // namespace vesk::wb
