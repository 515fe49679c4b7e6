#include "platform.h"

#include <windows.h>

#include "hid_win32.h"

std::unique_ptr<HidPlatform> SystemHid() { return std::make_unique<Win32HidPlatform>(); }

InterfaceIdLookup SystemInterfaceIds() { return DevicePathIds; }

// CreateFileA refuses what is no device of its own accord.
DevicePathCheck SystemDevicePathCheck() { return {}; }

// The line is redrawn with a carriage return and the erase-line sequence,
// which a console shows only in virtual-terminal mode. Without that mode, or
// when standard error is no console, there is no progress line.
bool PrepareProgressTerminal() {
  const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  if (err == INVALID_HANDLE_VALUE || !GetConsoleMode(err, &mode)) return false;
  if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0) return true;
  return SetConsoleMode(err, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

// The backend's text is the system's own.
OpenRefusal RefusalFromText(const std::string& backendText) {
  OpenRefusal refusal{backendText, false};
  if (refusal.reason.empty()) refusal.reason = "unknown error";
  refusal.permissionDenied =
      backendText == Win32HidPlatform::ErrorText(ERROR_ACCESS_DENIED);
  return refusal;
}

std::string AccessAdvice(const BridgeInterface& bridge) {
  if (bridge.reason == Win32HidPlatform::ErrorText(ERROR_SHARING_VIOLATION)) {
    return "another program is using the bridge; close it, then try again";
  }
  if (bridge.permissionDenied) {
    return "another program may hold the bridge for itself, or this user may "
           "not open it; close programs that use the bridge, or ask an "
           "administrator for access";
  }
  return "unplug and replug the bridge, then try again";
}
