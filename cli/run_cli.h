#pragma once
// The whole program behind main, callable in-process: arguments in, text on
// the two streams, exit status out.
#include <functional>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "bridge_access.h"
#include "hid_platform.h"
#include "exchange.h"

struct CliEnvironment {
  CliEnvironment(std::ostream& out, std::ostream& err) : out(out), err(err) {}

  std::ostream& out;
  std::ostream& err;
  std::istream* in = nullptr;  // for 'run -'
  bool errIsTerminal = false;  // progress is shown only then
  // The HID backend: the simulated bridge for --sim, else the system's.
  // Called once, only by subcommands that need a bridge.
  std::function<HidPlatform&(bool sim)> hid;
  InterfaceIdLookup ids;
  // Refuses a --device path that is no hidraw node; not used with --sim.
  DevicePathCheck pathCheck;
  ExchangeOptions exchange;
};

// args without the program name. Output that cannot be written turns a
// success into exit status 1, with the error on err.
int RunCli(const std::vector<std::string>& args, CliEnvironment& env);
