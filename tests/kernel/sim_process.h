#pragma once
// One usbi2c-sim child process. With its --verbose trace on a pipe, a guest
// program can wait for the events it causes instead of sleeping; the trace is
// only asked for where it is read, as the program stops when the pipe fills.
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

class SimProcess {
 public:
  SimProcess() = default;
  ~SimProcess();
  SimProcess(const SimProcess&) = delete;
  SimProcess& operator=(const SimProcess&) = delete;

  enum class Trace { Off, Piped };

  // Starts simPath with the given arguments. With Trace::Piped it adds
  // --verbose and waits until the device is created: false when the program
  // exits or does not get there within the bound. With Trace::Off the
  // program's output goes to the console and false means it could not be run.
  bool Start(const std::string& simPath, const std::vector<std::string>& args,
             Trace trace = Trace::Off,
             std::chrono::milliseconds bound = std::chrono::seconds(10));
  // Waits for a trace line that begins with prefix; false at the bound, when
  // the process has ended, or without a piped trace.
  bool WaitForLine(const std::string& prefix, std::chrono::milliseconds bound);
  // Sends the signal and waits for the process to end. True when it ended
  // by itself with status 0 (SIGTERM and SIGINT) or was killed by the signal.
  bool Stop(int signal);
  bool Running() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
  int traceFd_ = -1;
  std::string buffered_;
};
