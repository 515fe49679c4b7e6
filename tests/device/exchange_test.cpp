/*
 * Checks Exchange against scripted in-memory devices, from the bytes of each report to the time
 * limit. An exchange first discards waiting reports with reads of 0 ms, then sends the request in
 * chunks of up to 60 bytes, then reads reply chunks until one has a last flag of exactly 1. The
 * reply is handed to the caller only when it is complete; on failure the buffer keeps its contents
 * and the outcome carries the partial length. All reply reads share one time bound, so the
 * timeouts the fakes record show both which phase a read belongs to and how much time was left.
 */
#include "exchange.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "hid_memory.h"

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

// Non-zero bytes, so a missing or misplaced byte never looks like padding.
Bytes Pattern(std::size_t length, std::uint8_t seed = 1) {
  Bytes bytes(length);
  // The remainder is 0 to 250, so values run from 1 to 251. With seed 1 the bytes start 2, 3, 4
  // and index 250 gives 251 % 251 + 1 = 1. The period of 251 is no multiple of 60, so neighbouring
  // chunks differ.
  for (std::size_t i = 0; i < length; ++i)
    bytes[i] = static_cast<std::uint8_t>((i + seed) % 251 + 1);
  return bytes;
}

TDataArray ArrayOf(const Bytes& bytes) {
  TDataArray array(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) array[i] = bytes[i];
  return array;
}

// The range from + count must lie within bytes; nothing here checks it.
Bytes Slice(const Bytes& bytes, std::size_t from, std::size_t count) {
  return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from),
               bytes.begin() + static_cast<std::ptrdiff_t>(from + count));
}

// The caller's reply buffer before the call; any change to it shows.
constexpr std::uint8_t Untouched = 0xEE;

class ExchangeTest : public ::testing::Test {
 protected:
  // The handle comes from hid_, so hid_ must stay declared before handle_: members are initialised
  // in the order of declaration, whatever the order written here.
  ExchangeTest()
      : hid_({FakeInterface{.path = "bridge", .vendorId = 0x19D1, .productId = 0x000A}}),
        handle_(hid_.Open("bridge")) {}

  // Valid while handle_ is open, since InterfaceOf gives null for a closed handle.
  FakeInterface& Bridge() { return *hid_.InterfaceOf(handle_); }

  // Fills a fresh buffer with the marker before the call, so that afterwards ReplyUntouched can
  // show whether a failed exchange wrote to it.
  ExchangeOutcome Run(const TDataArray& request, std::size_t replyCapacity,
                      const ExchangeOptions& options = {}) {
    reply_ = TDataArray(replyCapacity);
    for (std::size_t i = 0; i < replyCapacity; ++i) reply_[i] = Untouched;
    return Exchange(hid_, handle_, request, static_cast<std::uint32_t>(request.size()),
                    reply_, options);
  }

  bool ReplyUntouched() const {
    for (std::size_t i = 0; i < reply_.size(); ++i)
      if (reply_[i] != Untouched) return false;
    return true;
  }

  // Reads made after sending (the ones that wait).
  std::vector<int> ReplyReads() {
    std::vector<int> reads;
    // A timeout of 0 marks a read that discards old reports before sending; reply reads wait at
    // least 1 ms.
    for (int timeout : Bridge().readTimeouts)
      if (timeout != 0) reads.push_back(timeout);
    return reads;
  }

  MemoryHid hid_;
  HidHandle handle_;
  TDataArray reply_;
};

// --- Framing of requests -------------------------------------------------

struct FramingCase {
  // Request length in bytes, followed by the number of reports it needs and the chunk length and
  // offset expected in the last one.
  std::size_t length;
  std::size_t reports;
  std::uint8_t lastLength;
  std::uint16_t lastOffset;
};

// GoogleTest finds this by its name and the argument type, and uses it to describe the parameter
// in failures.
void PrintTo(const FramingCase& c, std::ostream* os) { *os << c.length << " bytes"; }

class FramingTest : public ExchangeTest,
                    public ::testing::WithParamInterface<FramingCase> {};

TEST_P(FramingTest, EveryByteOfEveryReport) {
  const FramingCase c = GetParam();
  const Bytes request = Pattern(c.length);
  // Without an answer the exchange would wait out its whole bound and end as TimedOut.
  Bridge().answers.push_back(ReplyReports({0x01, 0x02}));

  const ExchangeOutcome outcome = Run(ArrayOf(request), 6);
  ASSERT_TRUE(outcome.ok());
  EXPECT_EQ(outcome.reportsSent, c.reports);

  const auto& written = Bridge().written;
  ASSERT_EQ(written.size(), c.reports);
  EXPECT_EQ(written.back()[ChunkLengthAt], c.lastLength);
  // The offset is stored low byte first, and << binds tighter than |. For 2040 the bytes are 0xF8
  // and 0x07, giving 0xF8 | 0x700 = 0x7F8.
  EXPECT_EQ(written.back()[ChunkOffsetAt] | written.back()[ChunkOffsetAt + 1] << 8,
            c.lastOffset);
  for (std::size_t k = 0; k < written.size(); ++k) {
    SCOPED_TRACE("report " + std::to_string(k));
    const std::size_t offset = 60 * k;
    // The report count was asserted above, so offset does not exceed the length and the unsigned
    // subtraction cannot wrap. For 2051 bytes, report 34 starts at 2040 and holds 11; for an empty
    // request the single report holds 0.
    const std::size_t count = std::min<std::size_t>(60, c.length - offset);
    // Starts as zeros, so the report ID and the padding after a short chunk are expected to be 0
    // as well.
    Report expected{};
    expected[LastFlagAt] = k + 1 == written.size() ? 1 : 0;
    expected[ChunkLengthAt] = static_cast<std::uint8_t>(count);
    expected[ChunkOffsetAt] = static_cast<std::uint8_t>(offset & 0xFF);
    expected[ChunkOffsetAt + 1] = static_cast<std::uint8_t>(offset >> 8);
    for (std::size_t i = 0; i < count; ++i) expected[PayloadAt + i] = request[offset + i];
    for (std::size_t i = 0; i < ReportSize; ++i)
      EXPECT_EQ(written[k][i], expected[i]) << "byte " << i;
  }
}

// The lengths sit on both sides of the 60-byte steps: 60 bytes fill one report and 61 need a
// second. An empty request still sends one report, to carry the last flag. 2051 has an offset
// above 255 and so uses the high offset byte.
INSTANTIATE_TEST_SUITE_P(
    Lengths, FramingTest,
    ::testing::Values(FramingCase{0, 1, 0, 0}, FramingCase{1, 1, 1, 0},
                      FramingCase{60, 1, 60, 0}, FramingCase{61, 2, 1, 60},
                      FramingCase{120, 2, 60, 60}, FramingCase{121, 3, 1, 120},
                      FramingCase{2051, 35, 11, 2040}),
    [](const auto& info) { return "L" + std::to_string(info.param.length); });

TEST_F(ExchangeTest, SendsOnlyTheGivenLengthAndNeverReadsPastTheRequest) {
  Bridge().answers.push_back(ReplyReports({0x01}));
  const TDataArray request = ArrayOf(Pattern(10));
  reply_ = TDataArray(6);
  // The length argument, not the buffer's size, decides what goes out: 4 of the 10 bytes, with
  // zero in place of the fifth.
  ASSERT_TRUE(Exchange(hid_, handle_, request, 4, reply_).ok());
  ASSERT_EQ(Bridge().written.size(), 1u);
  EXPECT_EQ(Bridge().written[0][ChunkLengthAt], 4);
  EXPECT_EQ(Bridge().written[0][PayloadAt + 3], request[3]);
  EXPECT_EQ(Bridge().written[0][PayloadAt + 4], 0);

  // A length beyond the buffer goes out as zeros past its end.
  Bridge().answers.push_back(ReplyReports({0x01}));
  // 70 bytes make chunks of 60 and 10. The first holds the 10 real bytes and 50 zeros, the second
  // just zeros, though its length still says 10. They are reports 1 and 2, because written goes on
  // from the call before.
  ASSERT_TRUE(Exchange(hid_, handle_, request, 70, reply_).ok());
  ASSERT_EQ(Bridge().written.size(), 3u);
  EXPECT_EQ(Bridge().written[1][PayloadAt + 9], request[9]);
  EXPECT_EQ(Bridge().written[1][PayloadAt + 10], 0);
  EXPECT_EQ(Bridge().written[2][ChunkLengthAt], 10);
  for (std::size_t i = PayloadAt; i < ReportSize; ++i)
    EXPECT_EQ(Bridge().written[2][i], 0) << "byte " << i;
}

// --- Reassembly and malformed replies ------------------------------------

struct ReplyCase {
  const char* name;
  std::vector<ReadStep> reports;
  std::size_t capacity;
  ExchangeStatus status;
  std::uint32_t replyLength;  // also the partial sum on failure
  // This and the fields below have defaults, so a row can stop at the last one it needs.
  Bytes expected{};           // the reply when Done
  std::size_t readsLeft = 0;  // scripted steps not read
  ChunkFault fault = ChunkFault::None;
};

void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }

// 106 bytes take two reports, of 60 and 46.
const Bytes kLong = Pattern(106);
// The seeds give the bytes 41 to 50 here and 91 to 100 in kB, so no byte of one can be taken for a
// byte of the other.
const Bytes kA = Pattern(10, 40);
const Bytes kB = Pattern(10, 90);

Report WithReportId(Report report, std::uint8_t id) {
  report[ReportIdAt] = id;
  return report;
}

std::vector<ReplyCase> ReplyCases() {
  using S = ReadStep;
  using St = ExchangeStatus;
  // Both chunks of that row are written at offset 0, so kB replaces kA. The length is the sum of
  // the chunk lengths, 10 + 10 = 20, and the ten bytes that no chunk wrote are zero.
  Bytes overlapped = kB;
  overlapped.resize(20, 0);
  // Five bytes come from the report with flag 2 and five from the one with flag 1; the empty
  // report with flag 255 between them adds none.
  Bytes flagTwo = Slice(kLong, 0, 5);
  flagTwo.insert(flagTwo.end(), kA.begin(), kA.begin() + 5);
  Bytes adjoining = kA;
  adjoining.insert(adjoining.end(), kB.begin(), kB.end());
  // A chunk may start anywhere up to the length counted so far: after 10 bytes offset 10 joins on,
  // while 11 is OutsideMessage. A chunk holds at most 60 bytes, and the whole must fit the
  // capacity, so 10 + 10 fails for 16 while exactly 16 passes. A rejected chunk adds nothing to
  // the length, which stays at 10 there. Steps placed after the end, a failure or a silence must
  // stay unread, which is what readsLeft counts.
  return {
      {"TwoChunks106",
       {S::Deliver(MakeReport(0, 60, 0, Slice(kLong, 0, 60))),
        S::Deliver(MakeReport(1, 46, 60, Slice(kLong, 60, 46)))},
       128, St::Done, 106, kLong},
      {"OverlapAtZeroLeavesZerosBehind",
       {S::Deliver(MakeReport(0, 10, 0, kA)), S::Deliver(MakeReport(1, 10, 0, kB))},
       32, St::Done, 20, overlapped},
      {"ChunkEndsAtCountedLength",
       {S::Deliver(MakeReport(0, 10, 0, kA)), S::Deliver(MakeReport(1, 10, 10, kB))},
       20, St::Done, 20, adjoining},
      {"OnlyExactOneEnds",
       {S::Deliver(MakeReport(2, 5, 0, Slice(kLong, 0, 5))),
        S::Deliver(MakeReport(255, 0, 0, {})),
        S::Deliver(MakeReport(1, 5, 5, Slice(kA, 0, 5)))},
       16, St::Done, 10, flagTwo},
      {"ZeroLengthLastChunk", {S::Deliver(MakeReport(1, 0, 0, {}))}, 16, St::Done, 0, {}},
      {"ReportIdNotExamined",
       {S::Deliver(WithReportId(MakeReport(1, 3, 0, kA), 0x7F))}, 16, St::Done, 3,
       Slice(kA, 0, 3)},
      {"PayloadBeyondChunkLengthIgnored", {S::Deliver(MakeReport(1, 2, 0, kA))}, 16,
       St::Done, 2, Slice(kA, 0, 2)},
      {"FillsBufferExactly", {S::Deliver(MakeReport(1, 16, 0, Pattern(16)))}, 16,
       St::Done, 16, Pattern(16)},
      {"StopsAtLastFlag",
       {S::Deliver(MakeReport(1, 3, 0, kA)), S::Deliver(MakeReport(1, 3, 0, kB))}, 16,
       St::Done, 3, Slice(kA, 0, 3), 1},

      {"ChunkLength61", {S::Deliver(MakeReport(1, 61, 0, Pattern(60)))}, 128,
       St::Malformed, 0, {}, 0, ChunkFault::ChunkTooLong},
      {"ChunkBeyondCountedLength",
       {S::Deliver(MakeReport(0, 10, 0, kA)), S::Deliver(MakeReport(1, 10, 15, kB))},
       128, St::Malformed, 10, {}, 0, ChunkFault::OutsideMessage},
      {"ChunkOneBeyondCountedLength",
       {S::Deliver(MakeReport(0, 10, 0, kA)), S::Deliver(MakeReport(1, 10, 11, kB))},
       128, St::Malformed, 10, {}, 0, ChunkFault::OutsideMessage},
      {"FirstChunkAtLaterOffset", {S::Deliver(MakeReport(1, 46, 60, kLong))}, 128,
       St::Malformed, 0, {}, 0, ChunkFault::OutsideMessage},
      {"LongerThanBuffer", {S::Deliver(MakeReport(1, 17, 0, Pattern(17)))}, 16,
       St::Malformed, 0, {}, 0, ChunkFault::BeyondCapacity},
      {"LongerThanBufferOverTwoReports",
       {S::Deliver(MakeReport(0, 10, 0, kA)), S::Deliver(MakeReport(1, 10, 10, kB))},
       16, St::Malformed, 10, {}, 0, ChunkFault::BeyondCapacity},
      {"ReadFailsAfterSomeReports",
       {S::Deliver(MakeReport(0, 60, 0, Slice(kLong, 0, 60))),
        S::Deliver(MakeReport(0, 46, 60, Slice(kLong, 60, 46))), S::Fail(),
        S::Deliver(MakeReport(1, 1, 106, kA))},
       128, St::ReadFailed, 106, {}, 1},
      {"SilenceAfterSomeReports",
       {S::Deliver(MakeReport(0, 10, 0, kA)), S::Silence(),
        S::Deliver(MakeReport(1, 1, 10, kB))},
       128, St::TimedOut, 10, {}, 1},
      {"NoReplyAtAll", {}, 128, St::TimedOut, 0},
  };
}

class ReplyTest : public ExchangeTest,
                  public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(ReplyTest, OutcomeReplyLengthAndCallersBuffer) {
  const ReplyCase& c = GetParam();
  Bridge().answers.push_back(c.reports);

  // Four bytes fit one report, hence the fixed count of 1 sent below.
  const ExchangeOutcome outcome = Run(ArrayOf({0x02, 0x40, 0x0A, 0x00}), c.capacity);

  EXPECT_EQ(outcome.status, c.status);
  EXPECT_EQ(outcome.fault, c.fault);
  EXPECT_EQ(outcome.replyLength, c.replyLength);
  EXPECT_EQ(outcome.reportsSent, 1u);
  // An exchange that read on after its end or after a failure would leave fewer steps here.
  EXPECT_EQ(Bridge().waiting.size(), c.readsLeft);
  // A timeout or a malformed reply is no platform error, so just the failed read carries a system
  // text.
  if (c.status == ExchangeStatus::ReadFailed) {
    EXPECT_EQ(outcome.systemText, std::strerror(EIO));
  } else {
    EXPECT_EQ(outcome.systemText, "");
  }
  if (!outcome.ok()) {
    // Holds even where replyLength is above 0: in ReadFailsAfterSomeReports 106 bytes were
    // gathered, and none may reach the caller.
    EXPECT_TRUE(ReplyUntouched());
    return;
  }
  ASSERT_EQ(c.expected.size(), c.replyLength);
  for (std::size_t i = 0; i < c.capacity; ++i) {
    // Bytes past the reply keep the marker, so the copy must stop at the reply length and not
    // clear the rest of the buffer.
    const std::uint8_t want = i < c.expected.size() ? c.expected[i] : Untouched;
    EXPECT_EQ(reply_[i], want) << "byte " << i;
  }
}

// The name becomes part of the test's name, so it must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ReplyTest, ::testing::ValuesIn(ReplyCases()),
                         [](const auto& info) { return info.param.name; });

TEST_F(ExchangeTest, DoneCountsTheReportsBothWaysAndTellsEachOne) {
  Bridge().answers.push_back(ReplyReports(kLong));
  std::vector<ExchangeProgress> told;
  const ExchangeOutcome outcome =
      Run(ArrayOf(Pattern(121)), 128,
          {.observer = [&](const ExchangeProgress& p) { told.push_back(p); }});

  ASSERT_TRUE(outcome.ok());
  EXPECT_EQ(outcome.replyLength, 106u);
  EXPECT_EQ(outcome.reportsSent, 3u);
  EXPECT_EQ(outcome.reportsReceived, 2u);
  // With no bound in the options the default applies: 2000 + 18 * (121 + 128) = 6482 ms.
  EXPECT_EQ(outcome.bound, ExchangeBound(121, 128));
  // Sent and received counts after each step: the three request reports first, then the two of the
  // reply. The observer is told after the count has gone up, so no pair of zeros comes first.
  const std::pair<std::size_t, std::size_t> expected[] = {{1, 0}, {2, 0}, {3, 0}, {3, 1}, {3, 2}};
  ASSERT_EQ(told.size(), std::size(expected));
  for (std::size_t i = 0; i < told.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(told[i].reportsSent, expected[i].first);
    EXPECT_EQ(told[i].reportsReceived, expected[i].second);
    EXPECT_EQ(told[i].reportsToSend, 3u);
    EXPECT_EQ(told[i].bound, outcome.bound);
  }
}

// --- Failed writes ------------------------------------------------------

TEST_F(ExchangeTest, FailedWriteStopsSendingKeepsTheTextAndReadsNothing) {
  // Index of the write that fails, counted from 0, and the number of writes then tried. The 121
  // bytes need three reports, so the rows cover the first, middle and last.
  struct Case {
    int failWrite;
    std::size_t written;
  };
  for (const Case c : {Case{0, 1}, Case{1, 2}, Case{2, 3}}) {
    SCOPED_TRACE(c.failWrite);
    // The fixture is shared by all rows, and the fake's write numbers must begin at 0 again for
    // each.
    Bridge().written.clear();
    Bridge().readTimeouts.clear();
    Bridge().failWriteNumber = c.failWrite;
    // Replaces the list rather than adding to it, because the answer of a row whose request was
    // not sent in full may still be there.
    Bridge().answers.assign({ReplyReports({0x01})});

    const ExchangeOutcome outcome = Run(ArrayOf(Pattern(121)), 16);

    EXPECT_EQ(outcome.status, ExchangeStatus::NotSent);
    EXPECT_EQ(outcome.systemText, std::strerror(EIO));
    // The fake records the failing write too, so it is one ahead of the reports that count as
    // sent.
    EXPECT_EQ(outcome.reportsSent, c.written - 1);
    EXPECT_EQ(outcome.reportsReceived, 0u);
    EXPECT_EQ(Bridge().written.size(), c.written);
    EXPECT_EQ(outcome.replyLength, 0u);
    EXPECT_TRUE(ReplyUntouched());
    // Looks at waiting reads alone; the discarding reads before the first write are allowed.
    EXPECT_TRUE(ReplyReads().empty());
  }
}

// Gives a chosen error text for every failed call.
class TextHid : public MemoryHid {
 public:
  using MemoryHid::MemoryHid;
  std::string LastErrorText() override { return text; }
  std::string text;
};

TEST(ExchangeErrorText, TheSystemsTextIsKeptAsItCame) {
  // Trimming is the message box's business.
  TextHid hid({FakeInterface{.path = "bridge", .failWriteNumber = 0}});
  // The stop and line break must come through whole, as the outcome carries the platform's own
  // text.
  hid.text = "The device is not connected.\r\n";
  TDataArray reply(6);
  const ExchangeOutcome outcome = Exchange(hid, hid.Open("bridge"), ArrayOf({1}), 1, reply);
  EXPECT_EQ(outcome.status, ExchangeStatus::NotSent);
  EXPECT_EQ(outcome.systemText, "The device is not connected.\r\n");
}

// Counts every read asked of the platform, on any handle.
class CountingHid : public MemoryHid {
 public:
  using MemoryHid::MemoryHid;
  // The fakes record timeouts per interface, and a read on NoDevice belongs to none, so it has to
  // be counted here.
  ReadResult Read(HidHandle handle, Report& report, int timeoutMs) override {
    ++reads;
    return MemoryHid::Read(handle, report, timeoutMs);
  }
  int reads = 0;
};

TEST(ExchangeNoDevice, FirstWriteFailsWithInvalidHandleTextAndNothingIsRead) {
  CountingHid hid({FakeInterface{.path = "bridge", .vendorId = 0x19D1, .productId = 0x000A}});
  const HidHandle bridge = hid.Open("bridge");
  // Bait: an exchange that discarded or read on the open bridge instead of the given handle would
  // take this report.
  hid.InterfaceOf(bridge)->waiting.push_back(ReplyReports({0x01})[0]);
  TDataArray reply(6);

  const ExchangeOutcome outcome = Exchange(hid, NoDevice, ArrayOf(Pattern(121)), 121, reply);

  EXPECT_EQ(outcome.status, ExchangeStatus::NotSent);
  EXPECT_EQ(outcome.systemText, "Bad file descriptor");
  EXPECT_EQ(outcome.replyLength, 0u);
  EXPECT_TRUE(hid.InterfaceOf(bridge)->written.empty());
  EXPECT_TRUE(hid.InterfaceOf(bridge)->readTimeouts.empty());
  EXPECT_EQ(hid.InterfaceOf(bridge)->waiting.size(), 1u);
  // Not even the discarding reads are made without a device, so the error text can only come from
  // the write.
  EXPECT_EQ(hid.reads, 0);
}

// --- Reports left from an earlier exchange ----------------------------------

TEST_F(ExchangeTest, WaitingReportsAreDiscardedBeforeSending) {
  // The tail of an earlier reply and a late answer, both still waiting.
  Bridge().waiting.push_back(ReadStep::Deliver(MakeReport(0, 3, 0, kB)));
  // Carries the last flag, so if it were taken for the new reply the exchange would end here with
  // the wrong bytes.
  Bridge().waiting.push_back(ReadStep::Deliver(MakeReport(1, 3, 3, kB)));
  Bridge().answers.push_back(ReplyReports({0x02, 0x40, 0x00}));

  // The 4-byte request and the 16-byte buffer give a bound of 2000 + 18 * 20 = 2360 ms, the wait
  // expected of the last read below.
  const ExchangeOutcome outcome = Run(ArrayOf({0x02, 0x40, 0x01, 0x00}), 16);
  ASSERT_TRUE(outcome.ok());

  EXPECT_EQ(outcome.replyLength, 3u);
  // Discarded reports are left out of the count.
  EXPECT_EQ(outcome.reportsReceived, 1u);
  EXPECT_EQ(reply_[0], 0x02);
  EXPECT_EQ(reply_[1], 0x40);
  EXPECT_EQ(reply_[2], 0x00);
  // Three reads that do not wait (two stale reports, then none left), then
  // one that does.
  EXPECT_EQ(Bridge().readTimeouts, (std::vector<int>{0, 0, 0, 2000 + 18 * 20}));
}

TEST_F(ExchangeTest, DiscardStopsAtAFailedRead) {
  // Meets the first discarding read. Its failure ends the discarding but not the exchange: the
  // request is still sent and answered.
  Bridge().waiting.push_back(ReadStep::Fail());
  Bridge().answers.push_back(ReplyReports({0x05}));
  const ExchangeOutcome outcome = Run(ArrayOf({0x05}), 128);
  ASSERT_TRUE(outcome.ok());
  EXPECT_EQ(Bridge().readTimeouts.front(), 0);
  EXPECT_EQ(outcome.replyLength, 1u);
}

// --- Devices that never stop sending -----------------------------------------

// Streams the given report for ever, one every millisecond: from the start
// (its queue never empties), or once a request has been written to it.
class StreamingHid : public MemoryHid {
 public:
  // With fromStart false the discarding reads find an empty queue, so the request can go out
  // before the stream begins.
  StreamingHid(Report report, bool fromStart)
      : MemoryHid({FakeInterface{.path = "bridge"}}), report_(report), streaming_(fromStart) {}

  bool Write(HidHandle handle, const Report& report) override {
    ++writes;
    // Starts with the final request report, as a device would answer once it has the whole
    // request.
    if (ReadChunkHeader(report).last()) streaming_ = true;
    return MemoryHid::Write(handle, report);
  }
  ReadResult Read(HidHandle, Report& report, int timeoutMs) override {
    ++reads;
    // Keeps the waiting reads alone, so an empty list means that no reply was asked for.
    if (timeoutMs > 0) waits.push_back(timeoutMs);
    if (!streaming_) return ReadResult::TimedOut;
    // Queued reports come at once; new ones at most one a millisecond.
    if (timeoutMs > 0) std::this_thread::sleep_for(1ms);
    report = report_;
    // Moves a data chunk on by one byte, so offsets run 0, 1, 2 and the reply stays well formed.
    // Reports without data are repeated as they are. Neither kind has a last flag of 1, so the
    // stream offers no end.
    if (ReadChunkHeader(report_).length > 0)
      report_ = MakeReport(0, 1, static_cast<std::uint16_t>(ReadChunkHeader(report_).offset + 1),
                           {0x55});
    return ReadResult::Ok;
  }

  int writes = 0;
  int reads = 0;
  std::vector<int> waits;

 private:
  Report report_;
  bool streaming_;
};

TEST(ExchangeStreaming, EndlessRepliesEndAtTheBound) {
  struct Case {
    const char* name;
    Report report;
    std::uint32_t replyLength;  // per report received
  };
  const Case cases[] = {
      {"empty non-final reports", MakeReport(0, 0, 0, {}), 0},
      {"a byte in each, in order", MakeReport(0, 1, 0, {0x55}), 1},
      {"LastFlag 2 in each", MakeReport(2, 0, 0, {}), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StreamingHid hid(c.report, false);
    // A report takes at least 1 ms, so 50 ms bring far fewer than 2053 one-byte chunks. The time
    // must run out before the buffer does.
    TDataArray reply(2053);
    reply[0] = Untouched;

    const ExchangeOutcome outcome =
        Exchange(hid, hid.Open("bridge"), ArrayOf({0x02, 0x40, 0xFF, 0x07}), 4, reply,
                 {.bound = 50ms});

    EXPECT_EQ(outcome.status, ExchangeStatus::TimedOut);
    EXPECT_GT(outcome.reportsReceived, 0u);
    // With a byte in each report the partial length equals the number of reports; the empty ones
    // leave it at 0.
    EXPECT_EQ(outcome.replyLength, c.replyLength * outcome.reportsReceived);
    EXPECT_EQ(reply[0], Untouched);
    // Each read waited at most what was left, never 0 (no wait) nor less.
    ASSERT_FALSE(hid.waits.empty());
    EXPECT_LE(hid.waits.front(), 50);
    for (std::size_t i = 0; i < hid.waits.size(); ++i) {
      EXPECT_GE(hid.waits[i], 1) << "read " << i;
      if (i > 0) {
        // The sleep takes at least 1 ms, so the whole milliseconds left must drop with every read.
        // An equal or larger value would mean that the bound was started again.
        EXPECT_LT(hid.waits[i], hid.waits[i - 1]) << "read " << i;
      }
    }
  }
}

TEST(ExchangeStreaming, QueueThatNeverEmptiesSendsNothing) {
  // Streaming from the start, so each discarding read finds one more report.
  StreamingHid hid(MakeReport(0, 0, 0, {}), true);
  TDataArray reply(6);
  const ExchangeOutcome outcome = Exchange(hid, hid.Open("bridge"), ArrayOf({0x04}), 1, reply);
  EXPECT_EQ(outcome.status, ExchangeStatus::InputNotDrained);
  // Sending now would mix old reports into the new reply, so the exchange gives up before its
  // first write.
  EXPECT_EQ(hid.writes, 0);
  EXPECT_EQ(outcome.reportsSent, 0u);
  // The fake answers reads of 0 ms without sleeping, so a limit by time alone could let far more
  // through.
  EXPECT_LE(hid.reads, 1000);  // a few hundred at most
  EXPECT_TRUE(hid.waits.empty());
}

// --- Time limit ------------------------------------------------------------

// Delivers one scripted report per read after taking `delay`.
class SlowHid : public MemoryHid {
 public:
  SlowHid() : MemoryHid({FakeInterface{.path = "bridge"}}) {}
  ReadResult Read(HidHandle handle, Report& report, int timeoutMs) override {
    // Discarding reads are not delayed, so the whole delay falls within the reply's bound.
    if (timeoutMs > 0) std::this_thread::sleep_for(delay);
    return MemoryHid::Read(handle, report, timeoutMs);
  }
  std::chrono::milliseconds delay{20};
};

TEST(ExchangeDeadline, EachReadWaitsWhatIsLeftOfOneBound) {
  SlowHid hid;
  const HidHandle handle = hid.Open("bridge");
  std::vector<ReadStep> endless;
  // Twenty reports at 20 ms would take 400 ms, so the script outlasts the 100 ms bound and the
  // exchange must end by time.
  for (int i = 0; i < 20; ++i) endless.push_back(ReadStep::Deliver(MakeReport(0, 0, 0, {})));
  hid.at(0).answers.push_back(endless);
  TDataArray reply(16);

  const ExchangeOutcome outcome =
      Exchange(hid, handle, ArrayOf({0x04}), 1, reply, {.bound = 100ms});

  EXPECT_EQ(outcome.status, ExchangeStatus::TimedOut);
  std::vector<int> waits;
  for (int timeout : hid.at(0).readTimeouts)
    if (timeout != 0) waits.push_back(timeout);
  ASSERT_GE(waits.size(), 2u);
  EXPECT_LE(waits.size(), 5u);  // 20 ms each out of 100 ms
  EXPECT_LE(waits.front(), 100);
  // At best the waits are 100, 80, 60, 40 and 20 ms; a sixth would have nothing left and is not
  // made.
  for (std::size_t i = 1; i < waits.size(); ++i) {
    SCOPED_TRACE(i);
    // At least the 20 ms of the read before have gone from what is left.
    EXPECT_LE(waits[i], waits[i - 1] - 20);
    EXPECT_GE(waits[i], 1);
  }
}

TEST_F(ExchangeTest, TheDefaultBoundIsTheFirstReadsWait) {
  Bridge().answers.push_back(ReplyReports(Pattern(150)));
  // The bound counts the buffer's 156 bytes, not the 150 that arrive: 2000 + 18 * 160 = 4880 ms.
  // The reply comes in three reports of 60, 60 and 30 bytes, hence three reads.
  const ExchangeOutcome outcome = Run(ArrayOf({0x02, 0x40, 0x96, 0x00}), 156);
  ASSERT_TRUE(outcome.ok());
  EXPECT_EQ(outcome.bound, std::chrono::milliseconds(2000 + 18 * (4 + 156)));
  const std::vector<int> reads = ReplyReads();
  ASSERT_EQ(reads.size(), 3u);
  EXPECT_EQ(reads.front(), 2000 + 18 * (4 + 156));
  EXPECT_GE(reads.back(), 1);
  // May be equal, since the fake answers at once and all three reads can fall within the same
  // millisecond.
  EXPECT_LE(reads.back(), reads.front());
}

TEST(ExchangeBound, TwoSecondsPlus18MsPerByteSaturating) {
  using std::chrono::milliseconds;
  EXPECT_EQ(ExchangeBound(0, 0), milliseconds(2000));
  EXPECT_EQ(ExchangeBound(4, 2053), milliseconds(2000 + 18 * 2057));
  EXPECT_EQ(ExchangeBound(2051, 6), milliseconds(2000 + 18 * 2057));
  // The sum is exactly 2^32. Added in 32 bits it would wrap to 0 and leave a bound of just two
  // seconds.
  EXPECT_EQ(ExchangeBound(UINT32_MAX, 1), milliseconds(2000 + 18 * (INT64_C(1) << 32)));
  // The product no longer fits, so the result stays at the largest duration instead of wrapping to
  // a short or negative one.
  EXPECT_EQ(ExchangeBound(UINT32_MAX, SIZE_MAX), milliseconds::max());
}

TEST_F(ExchangeTest, BoundsBeyondThePlatformsRangeAreClamped) {
  // A year is 31,536,000,000 ms, above the INT_MAX of 2,147,483,647 that a read's int timeout can
  // hold. The largest duration would also overflow if it were simply added to the current time.
  for (const auto bound : {std::chrono::milliseconds(std::chrono::hours(24 * 365)),
                           std::chrono::milliseconds::max()}) {
    SCOPED_TRACE(bound.count());
    Bridge().answers.push_back(ReplyReports({0x01}));
    ASSERT_TRUE(Run(ArrayOf({0x01}), 6, {.bound = bound}).ok());
    // The last read is the one for the reply, as the discarding reads come before the request.
    EXPECT_EQ(Bridge().readTimeouts.back(), INT_MAX);
  }
  // No time at all: no reply read is made, nor one that would wait for ever.
  for (const auto bound : {0ms, -5ms}) {
    SCOPED_TRACE(bound.count());
    Bridge().readTimeouts.clear();
    Bridge().answers.push_back(ReplyReports({0x01}));
    EXPECT_EQ(Run(ArrayOf({0x01}), 6, {.bound = bound}).status, ExchangeStatus::TimedOut);
    EXPECT_TRUE(ReplyReads().empty());
    // The request was sent and its answer is still queued unread, so it is dropped before the next
    // bound is tried.
    Bridge().waiting.clear();
  }
}

}  // namespace
