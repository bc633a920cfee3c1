// Runs a program, or a function, in a child process for the tests: captures its standard
// output and standard error, feeds its standard input, and kills it when it overruns its
// time.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::test {

struct ProcessResult {
  std::string out, err;
  int exitCode = -1;  // when it exited
  int signal = 0;     // when a signal ended it
  bool timedOut = false;
  bool started = false;  // false: fork or exec failed
};

// Serves the child pid until its output ends or timeoutSeconds pass (then kills it): writes
// input to inFd and gathers outFd and errFd into result (each fd may be -1; each is closed),
// keeping at most about keepAtMost bytes of each stream; then reaps the child.
inline void CollectChild(pid_t pid, int inFd, int outFd, int errFd, std::string_view input,
                         int timeoutSeconds, ProcessResult& result,
                         size_t keepAtMost = std::string::npos) {
  if (inFd >= 0 && input.empty()) {
    close(inFd);
    inFd = -1;
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  while (outFd >= 0 || errFd >= 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      result.timedOut = true;
      kill(pid, SIGKILL);
      break;
    }
    pollfd fds[3];
    int n = 0;
    if (outFd >= 0) fds[n++] = {outFd, POLLIN, 0};
    if (errFd >= 0) fds[n++] = {errFd, POLLIN, 0};
    if (inFd >= 0) fds[n++] = {inFd, POLLOUT, 0};
    if (poll(fds, n, static_cast<int>(left.count())) < 0) continue;
    for (int i = 0; i < n; ++i) {
      if (!fds[i].revents) continue;
      int fd = fds[i].fd;
      if (fd == inFd) {
        ssize_t wrote = write(inFd, input.data(), input.size());
        if (wrote > 0) input.remove_prefix(static_cast<size_t>(wrote));
        if (wrote <= 0 || input.empty()) {
          close(inFd);
          inFd = -1;
        }
        continue;
      }
      char buffer[65536];
      ssize_t got = read(fd, buffer, sizeof buffer);
      if (got > 0) {
        std::string& kept = fd == outFd ? result.out : result.err;
        if (kept.size() < keepAtMost) kept.append(buffer, static_cast<size_t>(got));
      } else {
        close(fd);
        (fd == outFd ? outFd : errFd) = -1;
      }
    }
  }
  for (int fd : {inFd, outFd, errFd})
    if (fd >= 0) close(fd);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
}

// A child started by SpawnProcess: its pid (-1 when fork failed) and the parent's ends of
// the pipes to its standard input, output and error.
struct SpawnedProcess {
  pid_t pid = -1;
  int in = -1, out = -1, err = -1;
  bool started = false;  // false: pipe, fork or exec failed
};

// Starts exe with args in directory dir (empty: the current one), its standard streams on
// pipes. When alarmSeconds is not 0 the child is killed by its own alarm after that long,
// in case this process is gone.
inline SpawnedProcess SpawnProcess(const std::string& exe, const std::vector<std::string>& args,
                                   const std::string& dir, unsigned alarmSeconds = 0) {
  SpawnedProcess child;
  int inPipe[2], outPipe[2], errPipe[2], execPipe[2];
  if (pipe(inPipe) || pipe(outPipe) || pipe(errPipe) || pipe2(execPipe, O_CLOEXEC)) return child;
  child.pid = fork();
  if (child.pid < 0) return child;
  if (child.pid == 0) {
    dup2(inPipe[0], 0);
    dup2(outPipe[1], 1);
    dup2(errPipe[1], 2);
    for (int fd : {inPipe[0], inPipe[1], outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) close(fd);
    if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(127);
    if (alarmSeconds) alarm(alarmSeconds);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(exe.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(exe.c_str(), argv.data());
    char failed = 1;
    (void)!write(execPipe[1], &failed, 1);
    _exit(127);
  }
  close(inPipe[0]);
  close(outPipe[1]);
  close(errPipe[1]);
  close(execPipe[1]);
  char execFailed = 0;
  child.started = read(execPipe[0], &execFailed, 1) != 1;
  close(execPipe[0]);
  child.in = inPipe[1];
  child.out = outPipe[0];
  child.err = errPipe[0];
  return child;
}

// Runs exe with args in directory dir (empty: the current one), writing input to its
// standard input; waits at most timeoutSeconds.
inline ProcessResult RunProcess(const std::string& exe, const std::vector<std::string>& args,
                                const std::string& dir, std::string_view input = {},
                                int timeoutSeconds = 60) {
  ProcessResult result;
  SpawnedProcess child = SpawnProcess(exe, args, dir);
  if (child.pid < 0) return result;
  result.started = child.started;
  signal(SIGPIPE, SIG_IGN);
  CollectChild(child.pid, child.in, child.out, child.err, input, timeoutSeconds, result);
  return result;
}

// Runs body in a forked child whose standard error is captured (about keepAtMost bytes of
// it kept) and whose exit code is body's result; kills it after timeoutSeconds. The child
// also ends itself a little later in case this process is gone.
inline ProcessResult RunInChild(const std::function<int()>& body, int timeoutSeconds,
                                size_t keepAtMost = std::string::npos) {
  ProcessResult result;
  int errPipe[2];
  if (pipe(errPipe) != 0) return result;
  pid_t pid = fork();
  if (pid < 0) return result;
  if (pid == 0) {
    dup2(errPipe[1], 2);
    close(errPipe[0]);
    close(errPipe[1]);
    alarm(static_cast<unsigned>(timeoutSeconds) + 10);
    _exit(body());
  }
  close(errPipe[1]);
  result.started = true;
  CollectChild(pid, -1, -1, errPipe[0], {}, timeoutSeconds, result, keepAtMost);
  return result;
}

}  // namespace vesk::test
