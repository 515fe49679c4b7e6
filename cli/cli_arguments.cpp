/*
 * Walks the arguments once, left to right, setting a flag for each option it knows and collecting
 * the rest as operands. Only after the loop is --sim tested against --device, so their order does
 * not matter, and the first operand split off as the subcommand.
 */
#include "cli_arguments.h"

#include "cli_errors.h"

CliArguments ParseArguments(const std::vector<std::string>& args) {
  CliArguments parsed;
  std::vector<std::string> operands;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A lone "-" is too short to be an option and becomes an operand, which is how "run -" names
    // standard input.
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      operands.push_back(arg);
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "-h" || arg == "--help") {
      parsed.help = true;
    } else if (arg == "-V" || arg == "--version") {
      parsed.version = true;
    } else if (arg == "--sim") {
      parsed.sim = true;
    } else if (arg == "-a") {
      parsed.allAddresses = true;
    } else if (arg == "--list") {
      parsed.list = true;
    } else if (arg == "-y") {
      // Nothing to confirm: the program never asks.
    } else if (arg == "--device" || arg.starts_with("--device=")) {
      if (parsed.devicePath) throw UsageError("--device is given twice; give one path");
      if (arg == "--device") {
        if (i + 1 == args.size()) {
          throw UsageError("--device needs a path; 'usbi2c-cli list' shows the paths");
        }
        // The increment consumes the path, so the loop does not take it for an operand; a path
        // that starts with '-' is accepted too.
        parsed.devicePath = args[++i];
      } else {
        parsed.devicePath = arg.substr(std::string("--device=").size());
      }
    } else {
      throw UsageError("unknown option '" + arg + "'; see usbi2c-cli --help");
    }
  }
  if (parsed.sim && parsed.devicePath) {
    throw UsageError("--sim and --device exclude each other: --sim is a bridge "
                     "of its own; give one of them");
  }
  if (!operands.empty()) {
    parsed.subcommand = operands.front();
    parsed.operands.assign(operands.begin() + 1, operands.end());
  }
  return parsed;
}
