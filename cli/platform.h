#pragma once
// What differs between the systems the companion runs on: the HID backend,
// how the IDs of an interface are known without opening it, the console that
// shows the progress line, and the words for a refused open. One file per
// system: platform_linux.cpp, platform_win32.cpp.
#include <memory>
#include <string>

#include "bridge_access.h"
#include "hid_platform.h"

std::unique_ptr<HidPlatform> SystemHid();
InterfaceIdLookup SystemInterfaceIds();
// Refuses a --device path that cannot be the bridge before the backend opens
// it; empty where the backend's own open is safe on any path.
DevicePathCheck SystemDevicePathCheck();

// Sets standard error up for the progress line where that is needed; true
// when it is a terminal that can show the line.
bool PrepareProgressTerminal();

struct OpenRefusal {
  std::string reason;  // the system's own words
  bool permissionDenied = false;
};
// The system's words for a refused open, found in the backend's text.
OpenRefusal RefusalFromText(const std::string& backendText);
