// The exchange of one request and one reply, on a HID platform that the input
// drives: reports of any content, short reads, time-outs, failed reads and
// writes, reports that were waiting before the request and streams of
// reports. Every outcome is checked against a model of the framing rules
// written here and of the reassembly rules in reply_model.h, not taken from
// the code under test.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "data_array.h"
#include "fuzz_check.h"
#include "fuzz_input.h"
#include "fuzz_reports.h"
#include "hid_platform.h"
#include "exchange.h"
#include "reply_model.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr std::size_t HeaderBytes = ReplyModel::HeaderBytes;
constexpr std::size_t MaxChunk = ReplyModel::MaxChunk;
constexpr std::size_t MaxRequestBytes = 4096;
constexpr std::size_t MaxCapacity = 4096;
constexpr std::size_t MaxWaitingReports = 8;
// The discard before sending gives up on a queue that does not empty after
// a few hundred reports: not after a handful, not after thousands.
constexpr std::size_t MinDiscardReads = 100;
constexpr std::size_t MaxDiscardReads = 1000;
// Time an exchange may overrun its bound (slow sanitizer builds, a loaded
// machine) before it counts as one that does not end.
constexpr milliseconds Slack{2000};
// A bridge that keeps sending (reports waiting before the request, or
// non-final reports of the reply) streams for ever: the exchange's one
// deadline and its bounded discard must end it.
constexpr bool StreamsNeverStop = true;

struct Outcome {
  bool done = false;
  std::uint32_t replyLength = 0;
};

// The call under test; the one place that names the exchange's interface.
Outcome RunExchange(HidPlatform& hid, HidHandle handle, const TDataArray& request,
                    std::uint32_t requestLength, TDataArray& reply,
                    milliseconds bound) {
  ExchangeOptions options;
  options.bound = bound;
  const ExchangeOutcome result =
      Exchange(hid, handle, request, requestLength, reply, options);
  return {result.ok(), result.replyLength};
}

// What one read of the platform gives.
struct ReadStep {
  enum class Kind { Deliver, TimedOut, Failed, Stream } kind = Kind::Deliver;
  Report report{};
  std::size_t delivered = ReportSize;  // bytes a short read puts in the buffer
  std::uint32_t repeats = 0;           // Stream: further copies after the first
};

ReadStep NextStep(FuzzInput& in) {
  ReadStep step;
  switch (in.Byte() % 8) {
    case 0:
    case 1:
    case 2:
      step.report = CompactReport(in);
      break;
    case 3:
      step.report = RawReport(in);
      break;
    case 4:
      step.delivered = in.Byte() % (ReportSize + 1);
      step.report = RawReport(in);
      break;
    case 5:
      step.kind = ReadStep::Kind::TimedOut;
      break;
    case 6:
      step.kind = ReadStep::Kind::Failed;
      break;
    case 7:
      step.kind = ReadStep::Kind::Stream;
      step.repeats = in.Byte() * 16u;
      step.report = CompactReport(in);
      break;
  }
  return step;
}

// One call the exchange made on the platform, in order.
struct Call {
  enum class Kind { Write, Read } kind;
  HidHandle handle = NoDevice;
  Report report{};        // written, or what the read put in the buffer
  std::size_t delivered = 0;
  ReadResult result = ReadResult::Ok;
  bool written = false;
  int timeoutMs = 0;
};

// The bridge as the input scripts it. Reports that were waiting before the
// request are there at once; the reply comes only once the report with
// LastFlag 1 of the request has been written. After the script every read
// times out.
class ScriptedHid : public HidPlatform {
 public:
  static constexpr HidHandle Bridge = 7;

  ScriptedHid(std::vector<ReadStep> waiting, std::vector<ReadStep> reply,
              int failingWrite, Clock::time_point giveUpAt)
      : waiting_(std::move(waiting)), reply_(std::move(reply)),
        failingWrite_(failingWrite), giveUpAt_(giveUpAt) {}

  const std::vector<Call>& calls() const { return calls_; }
  bool overran() const { return overran_; }

  std::vector<std::string> Enumerate() override { return {"scripted"}; }
  HidHandle Open(const std::string&) override { return Bridge; }
  bool GetAttributes(HidHandle, std::uint16_t&, std::uint16_t&) override {
    return false;
  }
  void Close(HidHandle) override {}
  std::string LastErrorText() override { return "Input/output error"; }

  bool Write(HidHandle handle, const Report& report) override {
    Call call{Call::Kind::Write, handle, report};
    call.written = handle == Bridge && writes_++ != failingWrite_;
    calls_.push_back(call);
    if (call.written && report[1] == 1) requestIn_ = true;
    return call.written;
  }

  ReadResult Read(HidHandle handle, Report& report, int timeoutMs) override {
    Call call{Call::Kind::Read, handle};
    call.timeoutMs = timeoutMs;
    call.result = Answer(handle, call);
    if (call.result == ReadResult::Ok) {
      std::copy_n(call.report.begin(), call.delivered, report.begin());
    }
    calls_.push_back(call);
    return call.result;
  }

 private:
  ReadResult Answer(HidHandle handle, Call& call) {
    if (handle != Bridge) return ReadResult::Failed;
    // An exchange that never ends is stopped here, so that the run goes on
    // to report it.
    if (Clock::now() > giveUpAt_) {
      overran_ = true;
      return ReadResult::Failed;
    }
    std::vector<ReadStep>* source = &waiting_;
    std::size_t* next = &nextWaiting_;
    if (*next == source->size()) {
      if (!requestIn_) return ReadResult::TimedOut;
      source = &reply_;
      next = &nextReply_;
    }
    if (*next == source->size()) return ReadResult::TimedOut;
    ReadStep& step = (*source)[*next];
    switch (step.kind) {
      case ReadStep::Kind::TimedOut:
        ++*next;
        return ReadResult::TimedOut;
      case ReadStep::Kind::Failed:
        ++*next;
        return ReadResult::Failed;
      case ReadStep::Kind::Stream:
        if (StreamsNeverStop) break;
        if (step.repeats-- == 0) ++*next;
        break;
      case ReadStep::Kind::Deliver:
        ++*next;
        break;
    }
    call.report = step.report;
    call.delivered = step.delivered;
    return ReadResult::Ok;
  }

  std::vector<ReadStep> waiting_;
  std::vector<ReadStep> reply_;
  std::size_t nextWaiting_ = 0;
  std::size_t nextReply_ = 0;
  int failingWrite_;
  int writes_ = 0;
  bool requestIn_ = false;
  Clock::time_point giveUpAt_;
  bool overran_ = false;
  std::vector<Call> calls_;
};

// The reports a request of length bytes must go out in: max(1, ceil(L/60)),
// 60 bytes each at offsets 0, 60, ..., LastFlag 1 on the last only, every
// unused byte zero.
std::vector<Report> ExpectedRequestReports(const TDataArray& request,
                                           std::uint32_t length) {
  std::vector<Report> reports;
  std::uint32_t offset = 0;
  do {
    const std::uint32_t chunk = std::min<std::uint32_t>(MaxChunk, length - offset);
    Report r{};
    r[1] = offset + chunk == length ? 1 : 0;
    r[2] = static_cast<std::uint8_t>(chunk);
    r[3] = static_cast<std::uint8_t>(offset);
    r[4] = static_cast<std::uint8_t>(offset >> 8);
    for (std::uint32_t i = 0; i < chunk; ++i) r[HeaderBytes + i] = request[offset + i];
    reports.push_back(r);
    offset += chunk;
  } while (offset < length);
  return reports;
}

// The reassembly rules applied to one read made after the request went out.
// A read that succeeded fills a zeroed 65-byte buffer: bytes it did not
// deliver are zero there, so the report holds all 65.
void TakeRead(ReplyModel& model, const Call& read) {
  if (read.result != ReadResult::Ok) {
    model.Break();
    return;
  }
  Report r{};
  std::copy_n(read.report.begin(), read.delivered, r.begin());
  model.Take(r.data(), r.size());
}

std::uint8_t Pattern(std::size_t i, std::uint8_t salt) {
  return static_cast<std::uint8_t>(i * 131 + salt);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput in(data, size);
  const std::uint8_t flags = in.Byte();
  const bool noDevice = (flags & 1) != 0;
  const std::uint8_t salt = in.Byte();

  const std::size_t requestBytes = in.U16() % (MaxRequestBytes + 1);
  TDataArray request(requestBytes);
  for (std::size_t i = 0; i < requestBytes; ++i) request[i] = Pattern(i, salt);
  // Callers may hand a longer array than the request they send.
  std::uint32_t requestLength = static_cast<std::uint32_t>(requestBytes);
  if ((flags & 2) != 0) requestLength -= std::min<std::uint32_t>(requestLength, in.Byte());

  const std::size_t capacity = in.U16() % (MaxCapacity + 1);
  TDataArray reply(capacity);
  for (std::size_t i = 0; i < capacity; ++i) reply[i] = Pattern(i, ~salt);
  const TDataArray callerBuffer = reply;

  const std::uint8_t writeByte = in.Byte();
  const int failingWrite = writeByte < 40 ? writeByte : -1;
  const milliseconds bound{in.Byte() % 32};

  // Reports waiting from before; with bit 7 the last of them is a stream,
  // a bridge that keeps sending.
  const std::uint8_t waitingByte = in.Byte();
  std::vector<ReadStep> waiting((waitingByte & 0x0F) % (MaxWaitingReports + 1));
  for (ReadStep& step : waiting) step.report = CompactReport(in);
  if ((waitingByte & 0x80) != 0 && !waiting.empty()) {
    waiting.back().kind = ReadStep::Kind::Stream;
    waiting.back().repeats = in.Byte() * 16u;
  }
  std::vector<ReadStep> replySteps;
  while (!in.empty()) replySteps.push_back(NextStep(in));

  const Clock::time_point start = Clock::now();
  ScriptedHid hid(std::move(waiting), std::move(replySteps), failingWrite,
                  start + bound + Slack);
  const HidHandle handle = noDevice ? NoDevice : ScriptedHid::Bridge;
  const Outcome outcome =
      RunExchange(hid, handle, request, requestLength, reply, bound);
  const Clock::duration elapsed = Clock::now() - start;

  FUZZ_CHECK(!hid.overran() && elapsed <= bound + Slack,
             "the exchange ended within its bound");
  FUZZ_CHECK(reply.size() == capacity, "the reply buffer keeps its size");
  for (const Call& call : hid.calls()) {
    FUZZ_CHECK(call.handle == handle, "every call is on the caller's handle");
  }

  // Sending: the reports of the request in order, up to the first that failed.
  const std::vector<Report> expected = ExpectedRequestReports(request, requestLength);
  std::vector<Report> written;
  std::size_t firstWrite = hid.calls().size();
  std::size_t lastWrite = 0;
  bool writeFailed = false;
  for (std::size_t i = 0; i < hid.calls().size(); ++i) {
    const Call& call = hid.calls()[i];
    if (call.kind != Call::Kind::Write) continue;
    FUZZ_CHECK(!writeFailed, "nothing is written after a failed write");
    FUZZ_CHECK(written.size() < expected.size(), "no more reports than the request takes");
    FUZZ_CHECK(call.report == expected[written.size()],
               "each report carries its chunk of the request, framed");
    written.push_back(call.report);
    writeFailed = !call.written;
    firstWrite = std::min(firstWrite, i);
    lastWrite = i;
  }
  // Reports waiting before the request are read away first; a bridge that
  // never stops sending them makes the exchange give up with nothing sent.
  std::size_t discardReads = 0;
  bool discardAllDelivered = true;
  for (std::size_t i = 0; i < hid.calls().size() && i < firstWrite; ++i) {
    const Call& call = hid.calls()[i];
    if (call.kind != Call::Kind::Read) continue;
    ++discardReads;
    discardAllDelivered = discardAllDelivered && call.result == ReadResult::Ok;
  }
  FUZZ_CHECK(discardReads <= MaxDiscardReads, "the discard of waiting reports is bounded");
  const bool neverDrained =
      written.empty() && discardAllDelivered && discardReads >= MinDiscardReads;
  FUZZ_CHECK(writeFailed || written.size() == expected.size() || neverDrained,
             "the whole request is written unless a write fails or the queue never empties");

  std::vector<Call> readsAfter;
  for (std::size_t i = 0; i < hid.calls().size(); ++i) {
    const Call& call = hid.calls()[i];
    if (call.kind != Call::Kind::Read) continue;
    FUZZ_CHECK(handle != NoDevice, "nothing is read without a device");
    FUZZ_CHECK(i < firstWrite || i > lastWrite,
               "the whole request is written before the reply is read");
    FUZZ_CHECK(call.timeoutMs >= 0 && call.timeoutMs <= bound.count(),
               "no read waits longer than the exchange's bound");
    if (i > lastWrite && firstWrite < hid.calls().size()) readsAfter.push_back(call);
  }

  if (writeFailed || written.empty()) {
    FUZZ_CHECK(!outcome.done, "an exchange whose request did not go out fails");
    FUZZ_CHECK(readsAfter.empty(), "nothing is read after a failed write");
    FUZZ_CHECK(reply == callerBuffer, "a failed exchange leaves the reply buffer");
    return 0;
  }

  ReplyModel model(capacity);
  bool platformStopped = false;  // a read timed out or failed
  for (const Call& read : readsAfter) {
    FUZZ_CHECK(!platformStopped, "no read follows one that timed out or failed");
    FUZZ_CHECK(model.state() != ReplyModel::State::Complete,
               "nothing is read after the last report of the reply");
    TakeRead(model, read);
    platformStopped = read.result != ReadResult::Ok;
  }

  const bool gaveUpInTime = elapsed >= bound;
  if (outcome.done) {
    FUZZ_CHECK(model.state() == ReplyModel::State::Complete,
               "success only with a reply complete by the rules");
    FUZZ_CHECK(outcome.replyLength == model.bytes().size(),
               "the reply length is the sum of the chunk lengths");
    FUZZ_CHECK(std::equal(model.bytes().begin(), model.bytes().end(), reply.data()),
               "every reply byte is what the reports put there");
    FUZZ_CHECK(std::equal(reply.data() + model.bytes().size(),
                          reply.data() + capacity,
                          callerBuffer.data() + model.bytes().size()),
               "the bytes behind the reply keep the caller's contents");
  } else {
    FUZZ_CHECK(reply == callerBuffer, "a failed exchange leaves the reply buffer");
    FUZZ_CHECK(model.state() == ReplyModel::State::Broken || gaveUpInTime,
               "a failure has a broken reply, or its bound had passed");
  }
  return 0;
}
