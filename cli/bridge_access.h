#pragma once
// Finding the bridge for a subcommand, and telling why it cannot be opened.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "hid_platform.h"

struct HidIds {
  std::uint16_t vendorId = 0;
  std::uint16_t productId = 0;
};

// The IDs of an interface that cannot be opened, from what the system knows
// about it without opening it; nullopt when it knows nothing.
using InterfaceIdLookup =
    std::function<std::optional<HidIds>(const std::string& path)>;

// For a hidraw node (/dev/hidrawN): HID_ID in
// <sysfsRoot>/class/hidraw/hidrawN/device/uevent.
std::optional<HidIds> SysfsInterfaceIds(const std::string& sysfsRoot,
                                        const std::string& path);
// For a Windows device path: its vid_XXXX&pid_XXXX part.
std::optional<HidIds> DevicePathIds(const std::string& path);

struct BridgeInterface {
  std::string path;
  bool opened = false;  // it could be opened just now
  std::string reason;   // why not, the system's text
  bool permissionDenied = false;
};

// Every interface with the bridge's IDs, in enumeration order: those that
// opened (checked by their attributes; closed again) and those that did not
// (IDs from lookup).
std::vector<BridgeInterface> SurveyBridges(HidPlatform& hid,
                                           const InterfaceIdLookup& lookup);

// The error text when no interface has the bridge's IDs.
std::string NoBridgeFound();

// What to do about an interface that cannot be opened, in the system's terms
// (platform_*.cpp).
std::string AccessAdvice(const BridgeInterface& bridge);

// Why a path given with --device is not a hidraw character device, or
// nullopt when it is one: hidapi must see nothing else (it crashes on
// /dev/null). The kind of a character device is its subsystem,
// <sysfsRoot>/dev/char/MAJOR:MINOR/subsystem. Linux only; elsewhere every
// path passes.
std::optional<std::string> NotHidrawReason(const std::string& sysfsRoot,
                                           const std::string& path);

// NotHidrawReason with the root bound; empty: no check.
using DevicePathCheck =
    std::function<std::optional<std::string>(const std::string& path)>;

// The open handle of the bridge at path (after pathCheck), or of the first
// bridge found. Raises a CliError with exit status 3 when there is none or it
// is refused.
HidHandle OpenBridge(HidPlatform& hid, const std::optional<std::string>& path,
                     const InterfaceIdLookup& lookup,
                     const DevicePathCheck& pathCheck = {});
