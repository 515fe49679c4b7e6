/*
 * Plays the HID layer from memory. A handle maps to an index into the list of fake interfaces, and
 * each call on a handle finds its interface that way and follows its script. A write that closes a
 * message moves the next scripted answer into the waiting queue, from which Read takes one step
 * per call. Failures leave their errno text for LastErrorText.
 */
#include "hid_memory.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "report_codec.h"

Report MakeReport(std::uint8_t lastFlag, std::uint8_t chunkLength,
                  std::uint16_t chunkOffset,
                  const std::vector<std::uint8_t>& payload) {
  Report report{};
  WriteChunkHeader(report, {lastFlag, chunkLength, chunkOffset});
  // Payload beyond ChunkPayload is dropped, while chunkLength goes into the header as given, so
  // the two may disagree.
  const std::size_t count = std::min(payload.size(), ChunkPayload);
  std::copy_n(payload.begin(), count, report.begin() + PayloadAt);
  return report;
}

std::vector<ReadStep> ReplyReports(const std::vector<std::uint8_t>& message) {
  std::vector<ReadStep> steps;
  for (const Report& report : CutIntoReports(message)) steps.push_back(ReadStep::Deliver(report));
  return steps;
}

MemoryHid::MemoryHid(std::vector<FakeInterface> interfaces)
    : interfaces_(std::move(interfaces)) {}

FakeInterface* MemoryHid::InterfaceOf(HidHandle handle) {
  const auto it = handles_.find(handle);
  // The map holds an index, so a handle stays valid when interfaces() grows and its elements move;
  // the returned pointer does not.
  return it == handles_.end() ? nullptr : &interfaces_[it->second];
}

std::vector<std::string> MemoryHid::Enumerate() {
  std::vector<std::string> paths;
  for (const FakeInterface& fake : interfaces_) paths.push_back(fake.path);
  return paths;
}

HidHandle MemoryHid::Open(const std::string& path) {
  const auto it =
      std::find_if(interfaces_.begin(), interfaces_.end(),
                   [&](const FakeInterface& fake) { return fake.path == path; });
  if (it == interfaces_.end() || !it->canOpen) {
    Fail(it == interfaces_.end() ? ENOENT : EACCES);
    return NoDevice;
  }
  ++it->opens;
  // Numbers are not reused, so a closed handle stays unknown.
  const HidHandle handle = nextHandle_++;
  handles_[handle] = static_cast<std::size_t>(it - interfaces_.begin());
  return handle;
}

bool MemoryHid::GetAttributes(HidHandle handle, std::uint16_t& vendorId,
                              std::uint16_t& productId) {
  FakeInterface* fake = InterfaceOf(handle);
  if (fake == nullptr) return Fail(EBADF);
  if (!fake->canGetAttributes) return Fail(EPIPE);
  vendorId = fake->vendorId;
  productId = fake->productId;
  return true;
}

bool MemoryHid::Write(HidHandle handle, const Report& report) {
  FakeInterface* fake = InterfaceOf(handle);
  if (fake == nullptr) return Fail(EBADF);
  // Taken before the push, so the first write is number 0. A failing write is recorded but returns
  // early, which leaves its answer queued for a later closing report.
  const int number = static_cast<int>(fake->written.size());
  fake->written.push_back(report);
  if (number == fake->failWriteNumber) return Fail(fake->failWriteErrno);
  if (ReadChunkHeader(report).last() && !fake->answers.empty()) {
    for (const ReadStep& step : fake->answers.front()) fake->waiting.push_back(step);
    fake->answers.pop_front();
  }
  return true;
}

ReadResult MemoryHid::Read(HidHandle handle, Report& report, int timeoutMs) {
  FakeInterface* fake = InterfaceOf(handle);
  if (fake == nullptr) {
    Fail(EBADF);
    return ReadResult::Failed;
  }
  fake->readTimeouts.push_back(timeoutMs);
  // No real waiting happens: an empty queue times out at once, and timeoutMs is only recorded.
  if (fake->waiting.empty()) return ReadResult::TimedOut;
  const ReadStep step = fake->waiting.front();
  fake->waiting.pop_front();
  switch (step.kind) {
    case ReadStep::Kind::Deliver:
      report = step.report;
      return ReadResult::Ok;
    case ReadStep::Kind::Fail:
      Fail(EIO);
      return ReadResult::Failed;
    case ReadStep::Kind::Silence:
      break;
  }
  return ReadResult::TimedOut;
}

void MemoryHid::Close(HidHandle handle) {
  FakeInterface* fake = InterfaceOf(handle);
  // A second Close of one handle is not counted.
  if (fake == nullptr) return;
  ++fake->closes;
  handles_.erase(handle);
}

std::string MemoryHid::LastErrorText() { return lastError_; }

bool MemoryHid::Fail(int err) {
  lastError_ = std::strerror(err);
  return false;
}
