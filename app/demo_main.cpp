// usbi2c-demo: the window on the simulated bridge, which takes as long as
// the real bus would.
#include "run_program.h"
#include "sim_hid.h"

int main(int argc, char** argv) {
  SimulatedHid hid(/*busTiming=*/true);
  return RunProgram(argc, argv, hid);
}
