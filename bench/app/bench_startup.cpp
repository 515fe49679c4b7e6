// Start-up to a shown window, time and peak memory, of the main window as
// usbi2c-demo starts it against a bare Qt Widgets window built the same way,
// in the same run. Each start is a fresh process of startup_probe; the time
// runs from just before the spawn to the end of the first paint.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Start {
  double ms;
  long maxRssKb;
};

long long MonotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1'000'000'000LL + now.tv_nsec;
}

Start RunProbe(const char* mode) {
  int out[2];
  if (pipe(out) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  char* const args[] = {const_cast<char*>(STARTUP_PROBE), const_cast<char*>(mode), nullptr};
  const long long spawned = MonotonicNs();
  pid_t pid = 0;
  const int failed = posix_spawn(&pid, STARTUP_PROBE, &actions, nullptr, args, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (failed != 0) throw std::runtime_error("cannot start " STARTUP_PROBE);

  std::string text;
  char buffer[256];
  ssize_t got = 0;
  while ((got = read(out[0], buffer, sizeof buffer)) > 0) text.append(buffer, got);
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  long long shown = 0;
  long rss = 0;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
      std::sscanf(text.c_str(), "%lld %ld", &shown, &rss) != 2)
    throw std::runtime_error(std::string("probe failed: ") + mode);
  return {static_cast<double>(shown - spawned) / 1e6, rss};
}

template <typename T>
T Median(std::vector<T> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main() {
  constexpr int Runs = 15;
  const char* const modes[] = {"window", "bare", "button"};
  for (const char* mode : modes) RunProbe(mode);  // warms the page cache
  std::vector<double> ms[3];
  std::vector<long> kb[3];
  for (int i = 0; i < Runs; ++i) {
    for (int m = 0; m < 3; ++m) {
      const Start start = RunProbe(modes[m]);
      ms[m].push_back(start.ms);
      kb[m].push_back(start.maxRssKb);
    }
  }
  double medianMs[3];
  long medianKb[3];
  for (int m = 0; m < 3; ++m) {
    medianMs[m] = Median(ms[m]);
    medianKb[m] = Median(kb[m]);
  }
  auto row = [&](const char* name, int m) {
    std::printf("  %-30s %8.1f ms  %8ld kB   %5.2fx  %5.2fx\n", name, medianMs[m], medianKb[m],
                medianMs[0] / medianMs[m],
                static_cast<double>(medianKb[0]) / static_cast<double>(medianKb[m]));
  };
  std::printf("start-up to the first exposed and painted window, median of %d starts;\n"
              "ratios: the main window's time and peak memory over the row's\n", Runs);
  row("main window (as usbi2c-demo)", 0);
  row("bare Qt Widgets window", 1);
  row("bare window with one button", 2);
  return 0;
}
