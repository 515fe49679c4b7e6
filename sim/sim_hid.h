#pragma once
// In-process HID backend around the firmware model. It lists two other
// interfaces before the bridge (one with other IDs, one that cannot be
// opened) so the search's skip rules run here too.
#include <memory>
#include <string>

#include "bridge_firmware.h"
#include "hid_platform.h"

class SimulatedHid : public HidPlatform {
 public:
  // busTiming: a read waits as long as the exchange would take on the bus.
  explicit SimulatedHid(bool busTiming,
                        std::unique_ptr<BridgeFirmware> firmware =
                            BridgeFirmware::WithStandardSlaves());
  ~SimulatedHid() override;

  BridgeFirmware& firmware() { return *firmware_; }

  std::vector<std::string> Enumerate() override;
  HidHandle Open(const std::string& path) override;
  bool GetAttributes(HidHandle handle, std::uint16_t& vendorId,
                     std::uint16_t& productId) override;
  bool Write(HidHandle handle, const Report& report) override;
  ReadResult Read(HidHandle handle, Report& report, int timeoutMs) override;
  void Close(HidHandle handle) override;
  std::string LastErrorText() override;

 private:
  struct State;
  std::unique_ptr<State> state_;
  std::unique_ptr<BridgeFirmware> firmware_;
  bool busTiming_;
};
