#pragma once
// In-process HID backend around the firmware model. It lists two other
// interfaces before the bridge (one with other IDs, one that cannot be
// opened) so the search's skip rules run here too:
//   "sim:0"  046D:C31C, a keyboard; takes writes, never sends a report
//   "sim:1"  cannot be opened ("Permission denied")
//   "sim:2"  the bridge, 19D1:000A
// Every handle open on the bridge gets its own copy of each input report, as
// every open file of a HID device does. Used from one thread.
#include <chrono>
#include <memory>
#include <string>

#include "bridge_firmware.h"
#include "hid_platform.h"

class SimulatedHid : public HidPlatform {
 public:
  static constexpr const char* KeyboardPath = "sim:0";
  static constexpr const char* LockedPath = "sim:1";
  static constexpr const char* BridgePath = "sim:2";

  // busTiming: the first report of a reply is delivered only once the
  // exchange would have finished on the bus, and a read with nothing coming
  // waits out its time limit. Without it every read answers at once.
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
  // A negative timeout would wait for ever; since nothing can arrive while
  // this thread waits, it returns TimedOut at once when nothing is queued.
  ReadResult Read(HidHandle handle, Report& report, int timeoutMs) override;
  void Close(HidHandle handle) override;
  std::string LastErrorText() override;

  // Handles opened and not yet closed.
  std::size_t OpenHandles() const;

 private:
  struct State;
  bool Fail(const char* text);
  std::unique_ptr<State> state_;
  std::unique_ptr<BridgeFirmware> firmware_;
  bool busTiming_;
};
