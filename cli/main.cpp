// usbi2c-cli: the bridge from the command line, for scripts and ssh.
#include <iostream>
#include <memory>

#include "platform.h"
#include "run_cli.h"
#include "sim_hid.h"

int main(int argc, char** argv) {
  std::unique_ptr<HidPlatform> hid;
  CliEnvironment env(std::cout, std::cerr);
  env.errIsTerminal = PrepareProgressTerminal();
  env.hid = [&hid](bool sim) -> HidPlatform& {
    // The simulated bridge answers at once: it is a test and scripting aid.
    if (sim) {
      hid = std::make_unique<SimulatedHid>(false);
    } else {
      hid = SystemHid();
    }
    return *hid;
  };
  env.in = &std::cin;
  env.ids = SystemInterfaceIds();
  env.pathCheck = SystemDevicePathCheck();
  return RunCli({argv + 1, argv + argc}, env);
}
