#include "connection.h"

HidHandle DeviceHandle = NoDevice;

HidHandle OpenDevicePath(HidPlatform& hid, const std::string& path) {
  return hid.Open(path);
}

bool FindDevice(HidPlatform& hid, std::uint16_t vendorId,
                std::uint16_t productId, HidHandle& handle) {
  HidHandle found = NoDevice;
  for (const std::string& path : hid.Enumerate()) {
    const HidHandle candidate = OpenDevicePath(hid, path);
    if (candidate == NoDevice) continue;
    std::uint16_t vendor = 0;
    std::uint16_t product = 0;
    if (hid.GetAttributes(candidate, vendor, product) && vendor == vendorId &&
        product == productId) {
      found = candidate;
      break;
    }
    hid.Close(candidate);
  }
  handle = found;
  return found != NoDevice;
}

std::string OpenDevice(HidPlatform& hid) {
  // Closed only after the search, so the new handle can never take the value
  // of the old one while both are in play.
  const HidHandle previous = DeviceHandle;
  const bool found =
      FindDevice(hid, BridgeVendorId, BridgeProductId, DeviceHandle);
  if (previous != NoDevice) hid.Close(previous);
  return found ? "DEVICE OPENNED" : "NO DEVICES FOUND";
}

void CloseDevice(HidPlatform& hid) {
  if (DeviceHandle == NoDevice) return;
  hid.Close(DeviceHandle);
  DeviceHandle = NoDevice;
}
