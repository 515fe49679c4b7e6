#include "exchange.h"

#include <algorithm>
#include <climits>
#include <limits>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A device cannot refill its queue faster than it is read, and no platform
// holds this many reports for one reader: a queue that is still not empty
// after them is a device that streams.
constexpr int MaxDiscardedReports = 256;

// Reports left over from an earlier exchange would otherwise be taken as the
// start of this reply. A failed read ends the discard too: the exchange
// itself will then meet the failure, or not.
bool DiscardWaitingReports(HidPlatform& hid, HidHandle handle) {
  Report stale{};
  for (int i = 0; i <= MaxDiscardedReports; ++i) {
    if (hid.Read(handle, stale, 0) != ReadResult::Ok) return true;
  }
  return false;
}

Clock::time_point DeadlineAfter(milliseconds bound) {
  const Clock::time_point now = Clock::now();
  if (bound >= std::chrono::duration_cast<milliseconds>(Clock::time_point::max() - now))
    return Clock::time_point::max();
  return now + bound;
}

// What is left, in whole milliseconds rounded up, so that a read never asks
// for 0 (do not wait) while time is left, nor for a negative wait (for ever).
int WaitMs(Clock::duration left) {
  const auto ms = std::chrono::ceil<milliseconds>(left).count();
  return static_cast<int>(std::clamp<milliseconds::rep>(ms, 1, INT_MAX));
}

}  // namespace

milliseconds ExchangeBound(std::uint32_t requestLength, std::size_t replyCapacity) {
  using Rep = milliseconds::rep;
  constexpr Rep base = 2000;
  constexpr Rep perByte = 18;
  constexpr Rep most = std::numeric_limits<Rep>::max();
  const std::uint64_t bytes = std::uint64_t{requestLength} + replyCapacity;
  if (bytes < std::uint64_t{requestLength} ||
      bytes > static_cast<std::uint64_t>((most - base) / perByte))
    return milliseconds(most);
  return milliseconds(base + perByte * static_cast<Rep>(bytes));
}

ExchangeOutcome Exchange(HidPlatform& hid, HidHandle handle, const TDataArray& request,
                         std::uint32_t requestLength, TDataArray& reply,
                         const ExchangeOptions& options) {
  ExchangeOutcome outcome;
  outcome.bound = options.bound.value_or(ExchangeBound(requestLength, reply.size()));
  // Without a device the first write fails and nothing at all is read.
  if (handle != NoDevice && !DiscardWaitingReports(hid, handle)) {
    outcome.status = ExchangeStatus::InputNotDrained;
    return outcome;
  }

  const std::vector<Report> reports =
      CutIntoReports({request.data(), request.size()}, requestLength);
  ExchangeProgress progress{0, reports.size(), 0, outcome.bound};
  const auto tell = [&] {
    if (options.observer) options.observer(progress);
  };
  for (const Report& report : reports) {
    if (!hid.Write(handle, report)) {
      outcome.status = ExchangeStatus::NotSent;
      outcome.systemText = hid.LastErrorText();
      return outcome;
    }
    progress.reportsSent = ++outcome.reportsSent;
    tell();
  }

  MessageAssembler assembler(reply.size());
  const Clock::time_point deadline = DeadlineAfter(outcome.bound);
  Report in{};
  for (;;) {
    const Clock::duration left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) {
      outcome.status = ExchangeStatus::TimedOut;
      break;
    }
    in.fill(0);
    const ReadResult read = hid.Read(handle, in, WaitMs(left));
    if (read == ReadResult::TimedOut) {
      outcome.status = ExchangeStatus::TimedOut;
      break;
    }
    if (read == ReadResult::Failed) {
      outcome.status = ExchangeStatus::ReadFailed;
      outcome.systemText = hid.LastErrorText();
      break;
    }
    progress.reportsReceived = ++outcome.reportsReceived;
    outcome.fault = assembler.Take(in);
    if (outcome.fault != ChunkFault::None) {
      outcome.status = ExchangeStatus::Malformed;
      break;
    }
    tell();
    if (assembler.complete()) {
      std::copy(assembler.message().begin(), assembler.message().end(), reply.data());
      outcome.status = ExchangeStatus::Done;
      break;
    }
  }
  outcome.replyLength = assembler.length();
  return outcome;
}
