#pragma once
// The three ways a subcommand fails, each with its exit status. The message
// is the one line shown on standard error: what failed and what to do.
#include <stdexcept>
#include <string>

enum ExitStatus : int {
  ExitOk = 0,
  ExitRefused = 1,   // the bus or the bridge said no
  ExitUsage = 2,     // refused before anything was sent
  ExitNoBridge = 3,  // no bridge found, or not permitted to open it
};

class CliError : public std::runtime_error {
 public:
  CliError(ExitStatus status, const std::string& message)
      : std::runtime_error(message), status_(status) {}
  ExitStatus status() const { return status_; }

 private:
  ExitStatus status_;
};

class UsageError : public CliError {
 public:
  explicit UsageError(const std::string& message) : CliError(ExitUsage, message) {}
};

class RefusedError : public CliError {
 public:
  explicit RefusedError(const std::string& message)
      : CliError(ExitRefused, message) {}
};

// The slave did not acknowledge: a plain answer of the bus, which the dump
// shows as "XX" rather than stopping.
class NotAcknowledgedError : public RefusedError {
 public:
  using RefusedError::RefusedError;
};

class NoBridgeError : public CliError {
 public:
  explicit NoBridgeError(const std::string& message)
      : CliError(ExitNoBridge, message) {}
};
