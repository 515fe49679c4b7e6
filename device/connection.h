#pragma once
// Finding, opening and closing the bridge.
#include <cstdint>
#include <string>

#include "hid_platform.h"

constexpr std::uint16_t BridgeVendorId = 0x19D1;
constexpr std::uint16_t BridgeProductId = 0x000A;

// The one handle of the opened bridge, NoDevice when none is open.
extern HidHandle DeviceHandle;

// Opens a path for shared reading and writing; NoDevice when it cannot.
HidHandle OpenDevicePath(HidPlatform& hid, const std::string& path);

// Opens the first interface, in enumeration order, whose IDs match. On false
// handle is NoDevice and every handle the search opened is closed again.
bool FindDevice(HidPlatform& hid, std::uint16_t vendorId,
                std::uint16_t productId, HidHandle& handle);

// "OpenDevice": searches for the bridge, keeps the result in DeviceHandle and
// closes the handle it held before. Returns the text to show.
std::string OpenDevice(HidPlatform& hid);
// "CloseDevice": closes DeviceHandle when it is open. Silent.
void CloseDevice(HidPlatform& hid);
