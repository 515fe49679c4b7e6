#pragma once
// HID access through hidapi (hidraw on Linux).
#include <set>

#include "hid_platform.h"

class HidapiPlatform : public HidPlatform {
 public:
  HidapiPlatform();
  ~HidapiPlatform() override;

  std::vector<std::string> Enumerate() override;
  HidHandle Open(const std::string& path) override;
  bool GetAttributes(HidHandle handle, std::uint16_t& vendorId,
                     std::uint16_t& productId) override;
  bool Write(HidHandle handle, const Report& report) override;
  ReadResult Read(HidHandle handle, Report& report, int timeoutMs) override;
  void Close(HidHandle handle) override;
  std::string LastErrorText() override;

 private:
  std::set<HidHandle> open_;  // a handle not in here is refused with EBADF
  std::string lastError_;
};
