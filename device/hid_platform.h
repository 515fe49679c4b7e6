#pragma once
// The one seam between the device logic and the operating system's HID access.
// Reports are always in the 65-byte form: report ID byte first, then the
// device's 64 report bytes.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

constexpr std::size_t ReportSize = 65;
using Report = std::array<std::uint8_t, ReportSize>;

// Opaque handle of an opened interface. NoDevice is never a valid handle.
using HidHandle = std::uintptr_t;
constexpr HidHandle NoDevice = 0;

enum class ReadResult { Ok, TimedOut, Failed };

class HidPlatform {
 public:
  virtual ~HidPlatform() = default;

  // Paths of the present HID interfaces, in a stable order.
  virtual std::vector<std::string> Enumerate() = 0;
  // Opens a path for shared reading and writing, synchronous I/O.
  // Returns NoDevice when it cannot be opened.
  virtual HidHandle Open(const std::string& path) = 0;
  // Vendor and product ID of an opened interface.
  virtual bool GetAttributes(HidHandle handle, std::uint16_t& vendorId,
                             std::uint16_t& productId) = 0;
  // Writes one report, report ID byte first.
  virtual bool Write(HidHandle handle, const Report& report) = 0;
  // Reads one report into the 65-byte form (byte 0 = report ID 0). Waits at
  // most timeoutMs milliseconds; 0 means do not wait. Bytes that a short read
  // did not deliver are left as the caller set them.
  virtual ReadResult Read(HidHandle handle, Report& report, int timeoutMs) = 0;
  virtual void Close(HidHandle handle) = 0;
  // The system's text for the error of the last failed call, captured where
  // that call failed.
  virtual std::string LastErrorText() = 0;
};
