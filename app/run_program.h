#pragma once
#include "hid_platform.h"

// Program start on the given HID access: the application object with the
// program's title and icon, the main window Form1, the event loop. Returns
// the exit code once the window is closed. Reads no command-line arguments;
// argc and argv go to the application object only.
int RunProgram(int& argc, char** argv, HidPlatform& hid);
