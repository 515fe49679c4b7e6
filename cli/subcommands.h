#pragma once
// The subcommands, their help texts and their operand rules. A subcommand
// reads and checks all its operands before it asks for the bridge, so bad
// input is refused before anything is opened or sent.
#include <cstddef>
#include <functional>
#include <istream>
#include <ostream>
#include <span>

#include "bridge_access.h"
#include "bridge_session.h"
#include "cli_arguments.h"
#include "cli_errors.h"
#include "progress_line.h"

class SubcommandContext {
 public:
  SubcommandContext(std::ostream& out, std::ostream& err, ProgressLine& progress,
                    std::function<HidPlatform&()> hidSource,
                    InterfaceIdLookup ids, std::optional<std::string> devicePath,
                    ExchangeOptions exchange)
      : out(out), err(err), progress(progress), ids(std::move(ids)),
        hidSource_(std::move(hidSource)), devicePath_(std::move(devicePath)),
        exchange_(std::move(exchange)) {}

  std::ostream& out;
  std::ostream& err;
  ProgressLine& progress;
  InterfaceIdLookup ids;
  DevicePathCheck pathCheck;  // for --device; empty: none
  std::istream* in = nullptr;  // standard input, for 'run -'
  // Set while a script's lines are only checked: asking for the bridge then
  // ends the subcommand (its operands passed) without opening anything.
  bool checkOnly = false;

  // The HID backend, set up on first use.
  HidPlatform& Hid();
  // Opens the bridge on first use.
  BridgeSession& Session();

 private:
  std::function<HidPlatform&()> hidSource_;
  HidPlatform* hid_ = nullptr;
  std::optional<std::string> devicePath_;
  ExchangeOptions exchange_;
  std::optional<BridgeSession> session_;
};

struct Subcommand {
  const char* name;
  const char* operands;  // as in the synopsis: "ADDR COUNT"
  const char* summary;   // one line in the program's help
  const char* details;   // the rest of its own help
  std::size_t minOperands;
  std::size_t maxOperands;
  bool takesAddress;  // -a applies
  bool takesList;     // --list applies
  ExitStatus (*run)(const CliArguments& args, SubcommandContext& context);
};

// Raises a usage error when the options and the number of operands do not
// fit the subcommand.
void CheckShape(const Subcommand& subcommand, const CliArguments& args);

std::span<const Subcommand> Subcommands();
const Subcommand* FindSubcommand(const std::string& name);

std::string ProgramHelp();
std::string SubcommandHelp(const Subcommand& subcommand);
