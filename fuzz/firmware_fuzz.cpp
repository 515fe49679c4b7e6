// The simulated bridge's firmware fed request reports of any content in any
// order: chunks out of order, overlapping, oversized, requests never
// finished, resets between them, replies read late or not at all. Every reply
// must be well framed (LastFlag 1 on its last report only, chunks of at most
// 60 bytes at contiguous offsets, unused bytes zero), fit the reply buffer of
// the command that asked for it, and be the refusal exactly when the
// firmware's rules refuse the request.
#include <algorithm>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "bridge_firmware.h"
#include "fuzz_check.h"
#include "fuzz_input.h"
#include "fuzz_reports.h"
#include "hid_platform.h"

namespace {

constexpr std::size_t HeaderBytes = 5;
constexpr std::size_t MaxChunk = 60;
constexpr std::size_t MaxRequest = 2051;
constexpr std::size_t MaxCount = 2047;
// The smallest reply buffer of any command (check): a refusal must fit it.
constexpr std::size_t SmallestCapacity = 3;

using Message = std::vector<std::uint8_t>;

std::uint16_t U16At(const Message& m, std::size_t at) {
  return static_cast<std::uint16_t>(m[at] | (m[at + 1] << 8));
}

// What the reply to one finished request must be.
struct Expectation {
  bool refused = true;
  std::uint8_t code = 0;
  std::size_t capacity = SmallestCapacity;
  // Clock replies: the period counts in force afterwards.
  std::optional<std::pair<std::uint16_t, std::uint16_t>> periods;
};

// The request side of the framing rules and the firmware's refusal rules.
class RequestModel {
 public:
  // Returns the expectation when the report ends a request.
  std::optional<Expectation> Take(const Report& r) {
    const std::size_t chunk = r[2];
    const std::size_t offset = r[3] | (r[4] << 8);
    const std::size_t length = bytes_.size() + chunk;
    if (chunk > MaxChunk || offset + chunk > length || length > MaxRequest) broken_ = true;
    if (!broken_) {
      bytes_.resize(length, 0);
      std::copy_n(r.begin() + HeaderBytes, chunk, bytes_.begin() + offset);
    }
    if (r[1] != 1) return std::nullopt;
    Expectation expected = broken_ ? Expectation{} : Judge(bytes_);
    bytes_.clear();
    broken_ = false;
    return expected;
  }
  void Reset() {
    bytes_.clear();
    broken_ = false;
  }

 private:
  Expectation Judge(const Message& m) {
    if (m.empty()) return {};
    const std::uint8_t code = m[0];
    auto accepted = [code](std::size_t capacity) {
      return Expectation{false, code, capacity, std::nullopt};
    };
    switch (code) {
      case 1: {
        if (m.size() < 4) return {};
        const std::size_t n = U16At(m, 2);
        if (n == 0 || n > MaxCount || m.size() < 4 + n) return {};
        return accepted(6);
      }
      case 2: {
        if (m.size() < 4) return {};
        const std::size_t n = U16At(m, 2);
        if (n == 0 || n > MaxCount) return {};
        return accepted(n + 6);
      }
      case 3: {
        if (m.size() < 6 || U16At(m, 2) == 0 || U16At(m, 4) == 0) return {};
        periods_ = {U16At(m, 2), U16At(m, 4)};
        Expectation e = accepted(6);
        e.periods = periods_;
        return e;
      }
      case 4: {
        Expectation e = accepted(6);
        e.periods = periods_;
        return e;
      }
      case 5:
        return accepted(128);
      case 7:
        return m.size() < 2 ? Expectation{} : accepted(3);
      default:
        return {};
    }
  }

  Message bytes_;
  bool broken_ = false;
  std::pair<std::uint16_t, std::uint16_t> periods_{300, 300};
};

// Reads the reply reports as they come and checks each finished reply
// against the expectation of the request it answers, oldest first.
class ReplyChecker {
 public:
  void Expect(const Expectation& e) { expected_.push_back(e); }
  bool idle() const { return expected_.empty() && message_.empty() && !started_; }
  void Reset() {
    expected_.clear();
    message_.clear();
    started_ = false;
  }

  void Take(const Report& r) {
    FUZZ_CHECK(!expected_.empty(), "no reply without a finished request");
    FUZZ_CHECK(r[0] == 0 && (r[1] == 0 || r[1] == 1), "report ID 0, LastFlag 0 or 1");
    const std::size_t chunk = r[2];
    const std::size_t offset = r[3] | (r[4] << 8);
    FUZZ_CHECK(chunk <= MaxChunk, "a chunk carries at most 60 bytes");
    FUZZ_CHECK(offset == message_.size(), "chunks come at contiguous offsets");
    FUZZ_CHECK(std::all_of(r.begin() + HeaderBytes + chunk, r.end(),
                           [](std::uint8_t b) { return b == 0; }),
               "bytes behind the chunk are zero");
    message_.insert(message_.end(), r.begin() + HeaderBytes,
                    r.begin() + HeaderBytes + chunk);
    started_ = true;
    if (r[1] == 1) Finish();
  }

 private:
  void Finish() {
    const Expectation e = expected_.front();
    expected_.pop_front();
    const Message m = message_;
    message_.clear();
    started_ = false;
    FUZZ_CHECK(m.size() <= e.capacity, "the reply fits the command's reply buffer");
    if (e.refused) {
      FUZZ_CHECK(m == Message(std::begin(BridgeFirmware::RefusedReply),
                              std::end(BridgeFirmware::RefusedReply)),
                 "a request the rules refuse gets the refusal");
      return;
    }
    FUZZ_CHECK(!m.empty() && m[0] == e.code, "an accepted request's reply repeats its code");
    if (e.periods) {
      FUZZ_CHECK(m.size() == 6 && U16At(m, 2) == e.periods->first &&
                     U16At(m, 4) == e.periods->second,
                 "a clock reply gives the period counts in force");
    }
  }

  std::deque<Expectation> expected_;
  Message message_;
  bool started_ = false;
};

void ReadReports(BridgeFirmware& firmware, ReplyChecker& checker, bool all) {
  Report r;
  do {
    const bool waiting = firmware.HasInputReport();
    const bool read = firmware.NextInputReport(r);
    FUZZ_CHECK(waiting == read, "a report is waiting exactly when one can be read");
    if (!read) return;
    checker.Take(r);
  } while (all);
}

}  // namespace

// Each step: an operation byte (15 of 16: reset; otherwise bit 3 a raw report
// of 65 bytes, else a compact one of header and chunk; bit 4 read every
// waiting report afterwards; bit 5 read one), then the report.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput in(data, size);
  auto firmware = BridgeFirmware::WithStandardSlaves();
  RequestModel requests;
  ReplyChecker replies;

  while (!in.empty()) {
    const std::uint8_t op = in.Byte();
    if ((op & 0x0F) == 0x0F) {
      firmware->Reset();
      requests.Reset();
      replies.Reset();
      FUZZ_CHECK(!firmware->HasInputReport(), "a reset drops the queued reply");
      continue;
    }
    const Report report = (op & 0x08) != 0 ? RawReport(in) : CompactReport(in);
    const bool wasIdle = replies.idle();
    firmware->TakeOutputReport(report);
    const std::optional<Expectation> expected = requests.Take(report);
    if (expected) replies.Expect(*expected);
    if (wasIdle) {
      FUZZ_CHECK(firmware->HasInputReport() == expected.has_value(),
                 "a reply is queued exactly when a request is finished");
    }
    if ((op & 0x10) != 0) {
      ReadReports(*firmware, replies, true);
    } else if ((op & 0x20) != 0) {
      ReadReports(*firmware, replies, false);
    }
  }
  ReadReports(*firmware, replies, true);
  FUZZ_CHECK(replies.idle(), "every finished request got its whole reply");
  return 0;
}
