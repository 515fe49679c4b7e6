#pragma once
// The command line taken apart: options may stand anywhere before "--", the
// first operand is the subcommand, the rest are its operands.
#include <optional>
#include <string>
#include <vector>

struct CliArguments {
  bool help = false;          // -h, --help
  bool version = false;       // -V, --version
  bool sim = false;           // --sim
  bool allAddresses = false;  // -a
  bool list = false;          // --list (detect)
  std::optional<std::string> devicePath;  // --device PATH
  std::string subcommand;                 // empty when none was given
  std::vector<std::string> operands;
};

// -y is taken and ignored: i2c-tools asks before it touches the bus unless
// told not to; this program never asks.
// Raises a usage error for an unknown option, one that lacks its value, and
// --sim with --device.
CliArguments ParseArguments(const std::vector<std::string>& args);
