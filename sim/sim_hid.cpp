/*
 * Routes reports between open handles and the firmware model, all in memory. Write feeds a report
 * to the firmware and, once that yields a reply, stamps it with the time the simulated bus would
 * finish and copies it into the inbox of each open bridge handle. Read later takes reports from
 * its own handle's inbox. Waiting happens only in Read, so Write returns at once even with bus
 * timing on. Failed calls leave their text in the shared state for LastErrorText.
 */
#include "sim_hid.h"

#include <deque>
#include <map>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

struct SimInterface {
  const char* path;
  std::uint16_t vendorId;
  std::uint16_t productId;
  bool canOpen;
  bool isBridge;
};

constexpr SimInterface Interfaces[] = {
    {SimulatedHid::KeyboardPath, 0x046D, 0xC31C, true, false},
    {SimulatedHid::LockedPath, 0x045E, 0x0800, false, false},
    {SimulatedHid::BridgePath, 0x19D1, 0x000A, true, true},
};

struct QueuedReport {
  Report report;
  Clock::time_point readyAt;  // when the bus would have finished the exchange
};

struct OpenFile {
  const SimInterface* interface;
  std::deque<QueuedReport> inbox;
};

}  // namespace

struct SimulatedHid::State {
  std::map<HidHandle, OpenFile> files;
  HidHandle nextHandle = 1;
  // The bus runs one exchange at a time: the next one finishes after this.
  Clock::time_point busFreeAt{};
  // Success does not clear it, so the text is meaningful only right after a failed call.
  std::string lastError;
};

SimulatedHid::SimulatedHid(bool busTiming,
                           std::unique_ptr<BridgeFirmware> firmware)
    : state_(std::make_unique<State>()),
      firmware_(std::move(firmware)),
      busTiming_(busTiming) {}

// Defined here because unique_ptr needs the complete State to delete it.
SimulatedHid::~SimulatedHid() = default;

bool SimulatedHid::Fail(const char* text) {
  state_->lastError = text;
  return false;
}

std::vector<std::string> SimulatedHid::Enumerate() {
  std::vector<std::string> paths;
  for (const SimInterface& i : Interfaces) paths.emplace_back(i.path);
  return paths;
}

HidHandle SimulatedHid::Open(const std::string& path) {
  for (const SimInterface& i : Interfaces) {
    if (path != i.path) continue;
    if (!i.canOpen) {
      Fail("Permission denied");
      return NoDevice;
    }
    // Handles count up and are not reused, so a closed one stays invalid.
    const HidHandle handle = state_->nextHandle++;
    state_->files[handle] = OpenFile{&i, {}};
    return handle;
  }
  Fail("No such file or directory");
  return NoDevice;
}

bool SimulatedHid::GetAttributes(HidHandle handle, std::uint16_t& vendorId,
                                 std::uint16_t& productId) {
  auto it = state_->files.find(handle);
  if (it == state_->files.end()) return Fail("Bad file descriptor");
  vendorId = it->second.interface->vendorId;
  productId = it->second.interface->productId;
  return true;
}

bool SimulatedHid::Write(HidHandle handle, const Report& report) {
  auto it = state_->files.find(handle);
  if (it == state_->files.end()) return Fail("Bad file descriptor");
  if (!it->second.interface->isBridge) return true;  // the keyboard drops it

  firmware_->TakeOutputReport(report);
  if (!firmware_->HasInputReport()) return true;
  const Clock::time_point now = Clock::now();
  // An exchange starts once the previous one is over: with the bus busy for 3 ms more and a bus
  // time of 2 ms, the reply is ready in 5 ms.
  const Clock::time_point readyAt =
      std::max(now, state_->busFreeAt) + firmware_->LastBusTime();
  state_->busFreeAt = readyAt;
  Report reply;
  while (firmware_->NextInputReport(reply)) {
    // All reports of one reply share one ready time, so after the first has been waited for, the
    // rest are read without delay.
    for (auto& [h, file] : state_->files)
      if (file.interface->isBridge) file.inbox.push_back({reply, readyAt});
  }
  return true;
}

ReadResult SimulatedHid::Read(HidHandle handle, Report& report, int timeoutMs) {
  auto it = state_->files.find(handle);
  if (it == state_->files.end()) {
    Fail("Bad file descriptor");
    return ReadResult::Failed;
  }
  std::deque<QueuedReport>& inbox = it->second.inbox;
  const Clock::time_point now = Clock::now();
  const auto limit = std::chrono::milliseconds(std::max(timeoutMs, 0));
  if (inbox.empty()) {
    if (busTiming_ && timeoutMs > 0) std::this_thread::sleep_for(limit);
    return ReadResult::TimedOut;
  }
  if (busTiming_ && inbox.front().readyAt > now) {
    // Not ready within the limit: the report stays queued for a later Read. A negative timeout
    // skips this branch and waits until readyAt.
    if (timeoutMs >= 0 && inbox.front().readyAt > now + limit) {
      std::this_thread::sleep_for(limit);
      return ReadResult::TimedOut;
    }
    // Some platforms' sleep_until wakes early (mingw: whole milliseconds,
    // rounded down).
    while (Clock::now() < inbox.front().readyAt)
      std::this_thread::sleep_until(inbox.front().readyAt);
  }
  report = inbox.front().report;
  inbox.pop_front();
  return ReadResult::Ok;
}

void SimulatedHid::Close(HidHandle handle) {
  // Erasing the entry also drops the handle's unread reports.
  if (state_->files.erase(handle) == 0) Fail("Bad file descriptor");
}

std::string SimulatedHid::LastErrorText() { return state_->lastError; }

std::size_t SimulatedHid::OpenHandles() const { return state_->files.size(); }
