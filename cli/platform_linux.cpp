#include "platform.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "hid_hidapi.h"

std::unique_ptr<HidPlatform> SystemHid() { return std::make_unique<HidapiPlatform>(); }

InterfaceIdLookup SystemInterfaceIds() {
  return [](const std::string& path) { return SysfsInterfaceIds("/sys", path); };
}

// hidapi's open of a path that is no hidraw node can crash.
DevicePathCheck SystemDevicePathCheck() {
  return [](const std::string& path) { return NotHidrawReason("/sys", path); };
}

bool PrepareProgressTerminal() { return isatty(STDERR_FILENO) == 1; }

// hidapi wraps the system's text in its own sentence; the system's words for
// a refused open are what tells the user what to do.
OpenRefusal RefusalFromText(const std::string& backendText) {
  OpenRefusal refusal;
  for (int err : {EACCES, EPERM}) {
    if (backendText.find(std::strerror(err)) != std::string::npos) {
      refusal.reason = std::strerror(err);
      refusal.permissionDenied = true;
    }
  }
  if (refusal.reason.empty()) refusal.reason = "unknown error";
  return refusal;
}

std::string AccessAdvice(const BridgeInterface& bridge) {
  if (bridge.permissionDenied) {
    return "install the udev rule 70-usbi2c.rules (it comes with the usbi2c "
           "package), then unplug and replug the bridge";
  }
  return "unplug and replug the bridge, then try again";
}
