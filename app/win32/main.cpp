// usbi2c.exe: the window on the real bridge, through the HID class driver.
#include "hid_win32.h"
#include "run_program.h"

int main(int argc, char** argv) {
  Win32HidPlatform hid;
  return RunProgram(argc, argv, hid);
}
