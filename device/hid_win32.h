#pragma once
// HID access through the Windows HID class driver and device setup services.
// Handles are opened overlapped so that a read can give up after its time
// limit; every call still waits for its own I/O, so callers see synchronous
// reads and writes.
#include <cstdint>

#include "hid_platform.h"

class Win32HidPlatform : public HidPlatform {
 public:
  // Device paths of the present HID interfaces, in the setup services' order.
  std::vector<std::string> Enumerate() override;
  // Any path CreateFileA takes (a HID interface, a named pipe ...).
  HidHandle Open(const std::string& path) override;
  bool GetAttributes(HidHandle handle, std::uint16_t& vendorId,
                     std::uint16_t& productId) override;
  bool Write(HidHandle handle, const Report& report) override;
  // A report that completes while a timed-out read is being cancelled is
  // kept. A limit of 0 takes only what is already there; below 0 waits for
  // ever.
  ReadResult Read(HidHandle handle, Report& report, int timeoutMs) override;
  void Close(HidHandle handle) override;
  std::string LastErrorText() override;

  // The system's text for an error code, without its trailing line break;
  // empty when the system has none.
  static std::string ErrorText(unsigned long code);

 private:
  bool Fail();  // captures GetLastError's text, returns false
  std::string lastError_;
};
