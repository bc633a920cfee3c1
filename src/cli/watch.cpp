// vesk-run --watch: inotify on the files' folders, a thread that aborts a run when a file
// changes, and the loop of runs.
#include "cli/watch.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "cli/exit_codes.h"
#include "cli/run_goal.h"
#include "cli/signals.h"
#include "cli/vesk_run.h"
#include "machine/run.h"
#include "workbench/load_text.h"

namespace vesk::cli {

namespace {

// Home, clear the screen, clear the scroll-back: each run starts on an empty terminal.
constexpr const char* kClearScreen = "\033[H\033[2J\033[3J";
// Events closer together than this make one change: saving in an editor is several of
// them (a write, a rename, an attribute change), and so is writing two files at once.
constexpr int kQuietMs = 150;
// A change that keeps coming gives a run after this long all the same.
constexpr int kMostSettleMs = 2000;
// How often a change repeats its abort request until the run is over: a request made
// before the run starts (during the compile) is cleared by the start.
constexpr int kRepeatAbortMs = 50;
// What a folder is watched for: a file written and closed, renamed into or out of it,
// deleted, or touched. Editors replace a file by renaming another over it, which a watch
// on the file itself would not see.
constexpr uint32_t kWatchMask =
    IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_ATTRIB;

volatile std::sig_atomic_t gStop = 0;  // Ctrl-C outside a run
void OnInterrupt(int) { gStop = 1; }

// The watched files, by folder, over one inotify descriptor.
class FileWatch {
 public:
  FileWatch() : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}
  ~FileWatch() {
    if (fd_ >= 0) close(fd_);
  }
  FileWatch(const FileWatch&) = delete;
  FileWatch& operator=(const FileWatch&) = delete;

  int fd() const { return fd_; }
  size_t files() const {
    size_t n = 0;
    for (const Folder& f : folders_) n += f.names.size();
    return n;
  }

  // Watches the file at path through its folder; a folder that cannot be watched is
  // reported on err, once.
  void Add(const std::string& path, std::FILE* err) {
    std::string folder = DirectoryOf(path);
    if (folder.empty()) folder.push_back('.');  // the current folder
    size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty()) return;
    for (Folder& f : folders_)
      if (f.path == folder) {
        f.names.insert(name);
        return;
      }
    if (failed_.contains(folder)) return;
    int wd = inotify_add_watch(fd_, folder.c_str(), kWatchMask);
    if (wd < 0) {
      std::fprintf(err, "vesk-run: cannot watch the folder '%s' (%s)\n", folder.c_str(),
                   std::strerror(errno));
      failed_.insert(folder);
      return;
    }
    folders_.push_back({wd, folder, {name}});
  }

  // Reads the events that wait; true when one of them concerns a watched file (or events
  // were lost, or a watched folder went away).
  bool TakeEvents() {
    alignas(inotify_event) char buffer[16384];
    bool changed = false;
    for (;;) {
      ssize_t got = read(fd_, buffer, sizeof buffer);
      if (got <= 0) break;  // EAGAIN: none left
      size_t size = static_cast<size_t>(got);
      for (size_t at = 0; at + sizeof(inotify_event) <= size;) {
        inotify_event event;
        std::memcpy(&event, buffer + at, sizeof event);
        const char* name = buffer + at + sizeof event;
        at += sizeof event + event.len;
        if (at > size) break;
        if (event.mask & (IN_Q_OVERFLOW | IN_IGNORED)) changed = true;
        if (event.mask & IN_IGNORED) Forget(event.wd);
        if (event.len == 0) continue;
        std::string file(name, strnlen(name, event.len));
        for (const Folder& f : folders_)
          if (f.wd == event.wd && f.names.contains(file)) changed = true;
      }
    }
    return changed;
  }

 private:
  struct Folder {
    int wd;
    std::string path;
    std::set<std::string> names;
  };

  // A folder whose watch the system ended (it was deleted or moved): Add watches it anew.
  void Forget(int wd) {
    std::erase_if(folders_, [wd](const Folder& f) { return f.wd == wd; });
  }

  int fd_;
  std::vector<Folder> folders_;
  std::set<std::string> failed_;
};

// While a run goes on, a thread waits for a change of a watched file and then asks the
// run to stop, again and again until the run is over.
class AbortOnChange {
 public:
  explicit AbortOnChange(FileWatch& watch) : watch_(watch) {
    if (pipe2(stop_, O_CLOEXEC) != 0) stop_[0] = stop_[1] = -1;
    // The thread takes no signal: Ctrl-C and the time limit are the run's.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    thread_ = std::thread([this] { Wait(); });
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
  }
  ~AbortOnChange() {
    stopping_ = true;
    if (stop_[1] >= 0) (void)!write(stop_[1], "x", 1);
    thread_.join();
    for (int fd : stop_)
      if (fd >= 0) close(fd);
  }
  AbortOnChange(const AbortOnChange&) = delete;
  AbortOnChange& operator=(const AbortOnChange&) = delete;

  bool changed() const { return changed_; }

 private:
  void Wait() {
    while (!stopping_) {
      pollfd fds[2] = {{stop_[0], POLLIN, 0}, {watch_.fd(), POLLIN, 0}};
      bool changed = changed_;
      int n = poll(fds, changed ? 1 : 2, changed ? kRepeatAbortMs : (stop_[0] < 0 ? 100 : -1));
      if (n > 0 && (fds[0].revents & POLLIN)) return;
      if (!changed && n > 0 && (fds[1].revents & POLLIN) && watch_.TakeEvents()) {
        changed_ = true;
        changed = true;
      }
      if (changed) RequestAbort();
    }
  }

  FileWatch& watch_;
  int stop_[2] = {-1, -1};
  std::atomic<bool> changed_{false};
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

// Waits until a watched file changes (true) or Ctrl-C comes (false).
bool WaitForChange(FileWatch& watch) {
  sigset_t interrupt, old;
  sigemptyset(&interrupt);
  sigaddset(&interrupt, SIGINT);
  pthread_sigmask(SIG_BLOCK, &interrupt, &old);
  bool changed = false;
  while (!gStop && !changed) {
    pollfd fd{watch.fd(), POLLIN, 0};
    // SIGINT is let in only while the wait lasts, so that none slips in before it.
    if (ppoll(&fd, 1, nullptr, &old) > 0) changed = watch.TakeEvents();
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return changed && !gStop;
}

// Takes the events that follow a change until the files have been quiet for a while.
void Settle(FileWatch& watch) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kMostSettleMs);
  pollfd fd{watch.fd(), POLLIN, 0};
  while (!gStop && std::chrono::steady_clock::now() < end && poll(&fd, 1, kQuietMs) > 0)
    watch.TakeEvents();
}

}  // namespace

int WatchAndRun(const RunRequest& request, std::FILE* out, std::FILE* err) {
  FileWatch watch;
  if (watch.fd() < 0) {
    std::fprintf(err, "vesk-run: cannot watch files (%s)\n", std::strerror(errno));
    return kExitCannotRead;
  }
  // Ctrl-C between the runs ends the watch.
  gStop = 0;
  ScopedHandler interrupt(SIGINT, OnInterrupt, 0);
  watch.Add(request.programPath, err);
  if (!request.goalText) {
    std::optional<std::string> goal =
        request.goalPath.empty() ? DefaultGoalPath(request.programPath) : request.goalPath;
    if (goal) watch.Add(*goal, err);
  }
  const bool terminal = isatty(fileno(out));
  TakeInterrupt();
  int code = 0;
  for (;;) {
    if (terminal) {
      // Out before the compile: the error list and the warnings go to standard error at
      // once, and a clear still waiting in the buffer would wipe them.
      std::fputs(kClearScreen, out);
      std::fflush(out);
    }
    std::vector<std::string> includes;
    bool changed;
    {
      AbortOnChange abortOnChange(watch);
      code = CompileAndRun(request, out, err, &includes);
      changed = abortOnChange.changed();
    }
    std::fflush(out);
    for (const std::string& path : includes) watch.Add(path, err);
    if (TakeInterrupt() || gStop || code == kExitPipeClosed) break;
    if (watch.files() == 0) {
      std::fprintf(err, "vesk-run: no file can be watched\n");
      break;
    }
    std::fprintf(err, "vesk-run: watching %zu file%s for changes (Ctrl-C ends)\n", watch.files(),
                 watch.files() == 1 ? "" : "s");
    std::fflush(err);
    if (!changed && !WaitForChange(watch)) break;
    Settle(watch);
    if (gStop) break;
  }
  return code;
}

}  // namespace vesk::cli
