// usbi2c: the window on the real bridge.
#include "hid_hidapi.h"
#include "run_program.h"

int main(int argc, char** argv) {
  HidapiPlatform hid;
  return RunProgram(argc, argv, hid);
}
