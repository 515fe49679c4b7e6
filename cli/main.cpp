// usbi2c-cli: the bridge from the command line, for scripts and ssh.
#include <unistd.h>

#include <iostream>
#include <memory>

#include "hid_hidapi.h"
#include "run_cli.h"
#include "sim_hid.h"

int main(int argc, char** argv) {
  std::unique_ptr<HidPlatform> hid;
  CliEnvironment env(std::cout, std::cerr);
  env.errIsTerminal = isatty(STDERR_FILENO) == 1;
  env.hid = [&hid](bool sim) -> HidPlatform& {
    // The simulated bridge answers at once: it is a test and scripting aid.
    if (sim) {
      hid = std::make_unique<SimulatedHid>(false);
    } else {
      hid = std::make_unique<HidapiPlatform>();
    }
    return *hid;
  };
  env.in = &std::cin;
  env.ids = [](const std::string& path) { return SysfsInterfaceIds("/sys", path); };
  env.pathCheck = [](const std::string& path) { return NotHidrawReason("/sys", path); };
  return RunCli({argv + 1, argv + argc}, env);
}
