#pragma once
#include "hid_platform.h"

// Program start on the given HID access, for every front end: the main
// window Form1 with the program's title and icon, then the event loop.
// Returns the exit code once the window is closed. Reads no command-line
// arguments (the Qt application object gets only the program's name).
int RunProgram(int& argc, char** argv, HidPlatform& hid);
