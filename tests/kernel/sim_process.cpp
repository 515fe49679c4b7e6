/*
 * Runs the simulator as a child process and, when asked, reads its verbose output through a pipe.
 * Start forks and executes it, then with Trace::Piped calls WaitForLine, which gathers output in
 * buffered_ and consumes it line by line, so a line already passed over cannot be waited for
 * again. Stop signals and reaps the child, then closes the pipe and clears the state; the
 * destructor does this for a child still running.
 */
#include "sim_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

SimProcess::~SimProcess() {
  if (Running()) Stop(SIGTERM);
}

bool SimProcess::Start(const std::string& simPath, const std::vector<std::string>& args,
                       Trace trace, std::chrono::milliseconds bound) {
  const bool piped = trace == Trace::Piped;
  int fds[2] = {-1, -1};
  if (piped && pipe2(fds, O_CLOEXEC) != 0) return false;
  std::vector<std::string> argv{simPath};
  if (piped) argv.emplace_back("--verbose");
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargv;
  // The pointers refer into the strings of argv, so argv must be complete before this loop and
  // stay unchanged until execv.
  for (std::string& arg : argv) cargv.push_back(arg.data());
  cargv.push_back(nullptr);

  std::fflush(stdout);
  pid_ = fork();
  if (pid_ == 0) {
    if (piped) dup2(fds[1], STDOUT_FILENO);
    execv(cargv[0], cargv.data());
    _exit(127);
  }
  if (!piped) return pid_ > 0;
  // While the parent holds a write end, the pipe stays open and the read in WaitForLine cannot
  // return 0 after the child ends.
  close(fds[1]);
  traceFd_ = fds[0];
  return pid_ > 0 && WaitForLine("created", bound);
}

bool SimProcess::WaitForLine(const std::string& prefix, std::chrono::milliseconds bound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  for (;;) {
    for (auto end = buffered_.find('\n'); end != std::string::npos; end = buffered_.find('\n')) {
      const std::string line = buffered_.substr(0, end);
      buffered_.erase(0, end + 1);
      if (line.rfind(prefix, 0) == 0) return true;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || traceFd_ < 0) return false;
    pollfd pfd{traceFd_, POLLIN, 0};
    if (poll(&pfd, 1, static_cast<int>(left.count())) <= 0) return false;
    char chunk[256];
    const ssize_t n = read(traceFd_, chunk, sizeof chunk);
    if (n <= 0) return false;  // the process has ended
    buffered_.append(chunk, static_cast<std::size_t>(n));
  }
}

bool SimProcess::Stop(int signal) {
  if (!Running()) return false;
  kill(pid_, signal);
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
  if (traceFd_ >= 0) close(traceFd_);
  traceFd_ = -1;
  buffered_.clear();
  return (WIFEXITED(status) && WEXITSTATUS(status) == 0) ||
         (WIFSIGNALED(status) && WTERMSIG(status) == signal);
}
