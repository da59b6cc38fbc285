/*
 * Starts a child with its standard streams on three pipes, then feeds the input, gathers both
 * outputs and watches the child and the clock in one poll loop on the caller's thread. Doing this
 * together keeps a full pipe on one side from blocking the other. The loop ends when both outputs
 * are closed, when the child is gone and its output has gone quiet, or at the time limit. On each
 * of these ways the child is reaped before its status becomes the exit code.
 */
#ifndef _WIN32
#include "process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace hosttest {

namespace {
uint64_t NowMs() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}
}  // namespace

ProcessResult RunProcess(const std::vector<std::string>& argv, const std::vector<std::pair<std::string, std::string>>& env,
                         uint32_t timeoutMs, const std::string& input, const std::function<void(int pid)>& started) {
  int outPipe[2], errPipe[2], inPipe[2];
  if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0 || pipe2(inPipe, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe");
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // The pipe ends are close-on-exec but their dup2 copies are not, so the child keeps these pipes
  // as descriptors 0, 1 and 2 alone.
  posix_spawn_file_actions_adddup2(&fa, inPipe[0], 0);
  posix_spawn_file_actions_adddup2(&fa, outPipe[1], 1);
  posix_spawn_file_actions_adddup2(&fa, errPipe[1], 2);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // Its own process group, so a timeout kills whatever it started (Wine).
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);
  std::vector<std::string> envStrings;
  for (char** e = environ; *e; ++e) {
    std::string s = *e;
    bool replaced = false;
    // The "=" in the comparison keeps a variable PATH from also replacing PATHEXT.
    for (const auto& [k, v] : env)
      if (s.rfind(k + "=", 0) == 0) replaced = true;
    if (!replaced) envStrings.push_back(s);
  }
  for (const auto& [k, v] : env) envStrings.push_back(k + "=" + v);
  std::vector<char*> envp, args;
  // Pointers are taken once the list is complete, since a later push_back could move the strings.
  for (std::string& s : envStrings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> argCopy = argv;
  for (std::string& a : argCopy) args.push_back(a.data());
  args.push_back(nullptr);
  pid_t pid = -1;
  uint64_t start = NowMs();
  int rc = posix_spawnp(&pid, args[0], &fa, &attr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  // While the parent holds these write ends, its reads of the outputs cannot reach end of file.
  close(outPipe[1]);
  close(errPipe[1]);
  close(inPipe[0]);
  ProcessResult r;
  // posix_spawnp returns the error number itself rather than setting errno.
  if (rc != 0) {
    close(outPipe[0]);
    close(errPipe[0]);
    close(inPipe[1]);
    r.err = std::string("cannot start ") + argv[0] + ": " + std::strerror(rc);
    r.exitCode = 127;
    return r;
  }
  if (started) started(pid);
  std::size_t written = 0;
  int inFd = inPipe[1];
  if (input.empty()) {
    close(inFd);
    inFd = -1;
  } else {
    // A blocking write of a large input could stall here while the child waits for its output to
    // be read.
    fcntl(inFd, F_SETFL, O_NONBLOCK);
  }
  bool outOpen = true, errOpen = true;
  int status = 0;
  rusage usage {};
  bool exited = false;
  uint64_t exitedAt = 0;
  // Reads until the program has ended and its output has been drained.
  // Programs it left behind may hold the streams open far longer (Wine's
  // background services do), so their end is not waited for.
  while (outOpen || errOpen) {
    uint64_t now = NowMs();
    if (!exited && wait4(pid, &status, WNOHANG, &usage) == pid) {
      exited = true;
      exitedAt = now;
    }
    if (!exited && now - start >= timeoutMs) {
      r.timedOut = true;
      // The negative id addresses the whole group; the blocking wait4 then fills status, so a
      // child ended by SIGKILL gives 128 + 9 = 137.
      kill(-pid, SIGKILL);
      wait4(pid, &status, 0, &usage);
      break;
    }
    pollfd fds[3];
    int n = 0;
    if (outOpen) fds[n++] = {outPipe[0], POLLIN, 0};
    if (errOpen) fds[n++] = {errPipe[0], POLLIN, 0};
    if (inFd >= 0) fds[n++] = {inFd, POLLOUT, 0};
    // The check above keeps the elapsed time below the limit, so this cannot wrap: at 9990 of
    // 10000 ms it waits 10 ms. The 20 ms cap lets the child's end be noticed while its streams are
    // silent.
    int wait = exited ? 50 : static_cast<int>(std::min<uint64_t>(timeoutMs - (now - start), 20));
    int ready = poll(fds, static_cast<nfds_t>(n), wait);
    // 50 ms without output counts as drained; the 2 s bound stops a leftover process that keeps
    // writing.
    if (exited && (ready == 0 || now - exitedAt > 2000)) break;  // drained
    for (int i = 0; i < n; ++i) {
      if (!fds[i].revents) continue;
      if (fds[i].fd == inFd) {
        ssize_t w = write(inFd, input.data() + written, input.size() - written);
        if (w > 0) written += static_cast<std::size_t>(w);
        if (w < 0 || written == input.size()) {
          close(inFd);
          inFd = -1;
        }
        continue;
      }
      char buf[65536];
      ssize_t got = read(fds[i].fd, buf, sizeof buf);
      bool isOut = fds[i].fd == outPipe[0];
      if (got > 0) {
        (isOut ? r.out : r.err).append(buf, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        (isOut ? outOpen : errOpen) = false;
      }
    }
  }
  if (inFd >= 0) close(inFd);
  close(outPipe[0]);
  close(errPipe[0]);
  if (!exited && !r.timedOut) {
    // Both streams closed: the program ends now, or is ended.
    pid_t done = 0;
    // 200 waits of 10 ms give the child about 2 s to end; after that it counts as timed out, even
    // below the limit.
    for (int i = 0; i < 200 && done == 0; ++i) {
      done = wait4(pid, &status, WNOHANG, &usage);
      if (done == 0) usleep(10000);
    }
    if (done == 0) {
      r.timedOut = true;
      kill(-pid, SIGKILL);
      wait4(pid, &status, 0, &usage);
    }
  }
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  r.elapsedMs = NowMs() - start;
  r.peakKb = static_cast<uint64_t>(usage.ru_maxrss);
  return r;
}

}  // namespace hosttest
#endif
