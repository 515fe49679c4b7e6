#pragma once
#include "hid_platform.h"

// Program start on the given HID access: the application object with the
// program's title and icon, the main window Form1, the event loop. Returns
// the exit code once the window is closed. Reads no command-line arguments
// and hands none beyond the program's name to the application object.
int RunProgram(int& argc, char** argv, HidPlatform& hid);
