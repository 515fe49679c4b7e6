#pragma once
// In-memory HID backend for tests and benchmarks (no program links it): a
// list of fake interfaces, each a scriptable device that records every
// report written to it and answers with given reports, a failed read, or
// silence.
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "data_array.h"
#include "hid_platform.h"

struct ReadStep {
  enum class Kind { Deliver, Fail, Silence };
  Kind kind = Kind::Deliver;
  Report report{};

  static ReadStep Deliver(const Report& r) { return {Kind::Deliver, r}; }
  static ReadStep Fail() { return {Kind::Fail, {}}; }
  static ReadStep Silence() { return {Kind::Silence, {}}; }
};

// One report with any chunk header, hostile ones included, and up to 60
// payload bytes; every other byte is zero.
Report MakeReport(std::uint8_t lastFlag, std::uint8_t chunkLength,
                  std::uint16_t chunkOffset,
                  const std::vector<std::uint8_t>& payload);
// A reply message cut into reports the way the bridge sends it.
std::vector<ReadStep> ReplyReports(const std::vector<std::uint8_t>& message);

struct FakeInterface {
  std::string path;
  std::uint16_t vendorId = 0;
  std::uint16_t productId = 0;
  bool canOpen = true;
  bool canGetAttributes = true;

  // Reports already waiting to be read.
  std::deque<ReadStep> waiting{};
  // Each time a report with LastFlag 1 is written, the front answer is moved
  // behind the waiting reports (the bridge answering a whole request).
  std::deque<std::vector<ReadStep>> answers{};
  // The 0-based number of the write that fails, with this errno's text.
  int failWriteNumber = -1;
  int failWriteErrno = 5;  // EIO

  // Recorded. written holds every report a write was tried with, the failed
  // one included.
  std::vector<Report> written{};
  std::vector<int> readTimeouts{};
  int opens = 0;
  int closes = 0;
};

class MemoryHid : public HidPlatform {
 public:
  explicit MemoryHid(std::vector<FakeInterface> interfaces = {});

  std::vector<FakeInterface>& interfaces() { return interfaces_; }
  FakeInterface& at(std::size_t i) { return interfaces_.at(i); }
  // Handles opened and not yet closed, over all interfaces.
  std::size_t OpenHandles() const { return handles_.size(); }
  // The interface a handle belongs to, or nullptr.
  FakeInterface* InterfaceOf(HidHandle handle);

  std::vector<std::string> Enumerate() override;
  HidHandle Open(const std::string& path) override;
  bool GetAttributes(HidHandle handle, std::uint16_t& vendorId,
                     std::uint16_t& productId) override;
  bool Write(HidHandle handle, const Report& report) override;
  ReadResult Read(HidHandle handle, Report& report, int timeoutMs) override;
  void Close(HidHandle handle) override;
  std::string LastErrorText() override;

 private:
  bool Fail(int err);
  std::vector<FakeInterface> interfaces_;
  std::map<HidHandle, std::size_t> handles_;  // handle -> interface index
  HidHandle nextHandle_ = 1;
  std::string lastError_;
};
