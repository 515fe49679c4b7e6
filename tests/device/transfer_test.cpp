/*
 * Runs Transfer against an in-memory HID device with scripted replies and checks the reports
 * written, the reply handed back, the text shown and the limits given to reads. A transfer first
 * discards waiting reports with reads of limit zero, then writes the request, then reads the reply
 * with a real limit. Tests queue their answers apart from the waiting reports, so the discard does
 * not take them. The fixture holds one open bridge whose records grow over all transfers of a
 * test.
 */
#include "transfer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "hid_memory.h"
#include "recording_sink.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Non-zero bytes, so a missing or misplaced byte never looks like padding.
Bytes Pattern(std::size_t length, std::uint8_t seed = 1) {
  Bytes bytes(length);
  // Values run from 1 to 251: with seed 1, index 0 gives 2, index 249 gives 251 and index 250
  // gives 1. The period is no multiple of 60, so neighbouring chunks differ and a swapped one
  // shows.
  for (std::size_t i = 0; i < length; ++i)
    bytes[i] = static_cast<std::uint8_t>((i + seed) % 251 + 1);
  return bytes;
}

TDataArray ArrayOf(const Bytes& bytes) {
  TDataArray array(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) array[i] = bytes[i];
  return array;
}

// The range is not checked: from + count must stay within bytes.
Bytes Slice(const Bytes& bytes, std::size_t from, std::size_t count) {
  return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from),
               bytes.begin() + static_cast<std::ptrdiff_t>(from + count));
}

// The caller's reply buffer before the call; any change to it shows.
constexpr std::uint8_t Untouched = 0xEE;

class TransferTest : public ::testing::Test {
 protected:
  TransferTest()
      : hid_({FakeInterface{.path = "bridge", .vendorId = 0x19D1, .productId = 0x000A}}),
        handle_(hid_.Open("bridge")) {}

  // Relies on the open in the constructor having succeeded, as the result of the lookup is not
  // tested.
  FakeInterface& Bridge() { return *hid_.InterfaceOf(handle_); }

  // Starts from a fresh, marked reply_, so a test can tell stored bytes from those left alone. The
  // whole request is sent; a test that needs another length calls Transfer itself.
  bool Run(const TDataArray& request, std::size_t replyCapacity,
           TransferOptions options = {}) {
    reply_ = TDataArray(replyCapacity);
    for (std::size_t i = 0; i < replyCapacity; ++i) reply_[i] = Untouched;
    replyLength_ = 12345;  // must be reset by the call
    return Transfer(hid_, handle_, sink_, request,
                    static_cast<std::uint32_t>(request.size()), reply_,
                    replyLength_, options);
  }

  // Means something only after Run, which writes the marker. An empty buffer counts as untouched.
  bool ReplyUntouched() const {
    for (std::size_t i = 0; i < reply_.size(); ++i)
      if (reply_[i] != Untouched) return false;
    return true;
  }

  // Reads made after sending (the ones that wait).
  std::vector<int> ReplyReads() {
    std::vector<int> reads;
    // Limits of zero belong to the discard before sending, so {0, 7, 7, 7} gives {7, 7, 7}.
    for (int timeout : Bridge().readTimeouts)
      if (timeout != 0) reads.push_back(timeout);
    return reads;
  }

  // Must stay declared before handle_: members are initialised in this order, and handle_ is
  // opened on hid_.
  MemoryHid hid_;
  HidHandle handle_;
  RecordingSink sink_;
  TDataArray reply_;
  std::uint32_t replyLength_ = 0;
};

TEST(TakeChunk, TakesAtMostOnePayload) {
  struct Case {
    std::uint32_t before, chunk, after;
  };
  const Case cases[] = {{0, 0, 0},     {1, 1, 0},        {59, 59, 0},
                        {60, 60, 0},   {61, 60, 1},      {120, 60, 60},
                        {2051, 60, 1991}, {UINT32_MAX, 60, UINT32_MAX - 60}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    // TakeChunk lowers its argument, so it works on a copy and the table's value stays as it is.
    std::uint32_t remaining = c.before;
    EXPECT_EQ(TakeChunk(remaining), c.chunk);
    EXPECT_EQ(remaining, c.after);
  }
}

// --- Framing of requests -------------------------------------------------

struct FramingCase {
  std::size_t length;
  // The length divided by 60, rounded up, but one report even for an empty request.
  std::size_t reports;
  // A full 60 when the length is a multiple of 60, not 0: 120 ends with 60, 121 with 1.
  std::uint8_t lastLength;
  // 60 times the number of reports before the last: 2051 bytes give 34 * 60 = 2040.
  std::uint16_t lastOffset;
};

// GoogleTest finds this by argument type and uses it to name the parameter in failure messages
// instead of dumping its bytes.
void PrintTo(const FramingCase& c, std::ostream* os) { *os << c.length << " bytes"; }

// TransferTest already brings in testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class FramingTest : public TransferTest,
                    public ::testing::WithParamInterface<FramingCase> {};

TEST_P(FramingTest, EveryByteOfEveryReport) {
  const FramingCase c = GetParam();
  const Bytes request = Pattern(c.length);
  // Without a scripted answer the transfer would fail for want of a reply, however well the
  // request was framed.
  Bridge().answers.push_back(ReplyReports({0x01, 0x02}));

  ASSERT_TRUE(Run(ArrayOf(request), 6));

  const auto& written = Bridge().written;
  ASSERT_EQ(written.size(), c.reports);
  EXPECT_EQ(written.back()[ChunkLengthAt], c.lastLength);
  // Low byte first: 2040 is 0x07F8, sent as 0xF8 and then 0x07. The shift binds tighter than the
  // or.
  EXPECT_EQ(written.back()[ChunkOffsetAt] | written.back()[ChunkOffsetAt + 1] << 8,
            c.lastOffset);
  for (std::size_t k = 0; k < written.size(); ++k) {
    SCOPED_TRACE("report " + std::to_string(k));
    const std::size_t offset = 60 * k;
    // The subtraction is unsigned but cannot wrap, because the number of reports was asserted
    // above and the last offset is never past the length.
    const std::size_t count = std::min<std::size_t>(60, c.length - offset);
    // Starts as zeros, so the report id and the padding behind a short chunk are checked too.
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

// The lengths lie on and just past the multiples of 60, plus zero. 2051 needs both bytes of the
// offset. The names must be unique, which the lengths make them.
INSTANTIATE_TEST_SUITE_P(
    Lengths, FramingTest,
    ::testing::Values(FramingCase{0, 1, 0, 0}, FramingCase{1, 1, 1, 0},
                      FramingCase{60, 1, 60, 0}, FramingCase{61, 2, 1, 60},
                      FramingCase{120, 2, 60, 60}, FramingCase{121, 3, 1, 120},
                      FramingCase{2051, 35, 11, 2040}),
    [](const auto& info) { return "L" + std::to_string(info.param.length); });

TEST_F(TransferTest, SendsOnlyTheGivenLengthAndNeverReadsPastTheRequest) {
  Bridge().answers.push_back(ReplyReports({0x01}));
  const TDataArray request = ArrayOf(Pattern(10));
  // Only 4 of the 10 bytes are announced, so byte 3 must go out and the place of byte 4 must be
  // padding.
  ASSERT_TRUE(Transfer(hid_, handle_, sink_, request, 4, reply_ = TDataArray(6),
                       replyLength_));
  ASSERT_EQ(Bridge().written.size(), 1u);
  EXPECT_EQ(Bridge().written[0][ChunkLengthAt], 4);
  EXPECT_EQ(Bridge().written[0][PayloadAt + 3], request[3]);
  EXPECT_EQ(Bridge().written[0][PayloadAt + 4], 0);

  // A length beyond the buffer goes out as zeros past its end.
  Bridge().answers.push_back(ReplyReports({0x01}));
  // 70 bytes make chunks of 60 and 10, but only the first 10 bytes exist. The second chunk is
  // therefore all zeros while its header still says 10.
  ASSERT_TRUE(Transfer(hid_, handle_, sink_, request, 70, reply_, replyLength_));
  // The record covers both transfers: one report from the first and two from this one.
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
  // Steps the device plays in this order once the request has been sent.
  std::vector<ReadStep> reports;
  // Size of the caller's buffer, which limits the whole message: 16 takes 16 bytes and refuses 17.
  std::size_t capacity;
  bool ok;
  std::uint32_t replyLength;  // also the partial sum on failure
  Bytes expected{};           // the reply on success
  std::size_t readsLeft = 0;  // scripted steps not read
};

void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }

const Bytes kLong = Pattern(106);
// kA holds 41 to 50 and kB 91 to 100, so a byte shows which of the two chunks it came from.
const Bytes kA = Pattern(10, 40);
const Bytes kB = Pattern(10, 90);

Report WithReportId(Report report, std::uint8_t id) {
  report[ReportIdAt] = id;
  return report;
}

std::vector<ReplyCase> ReplyCases() {
  using S = ReadStep;
  // The second chunk overwrites the first at offset 0 while the counted length still grows to 20.
  // Bytes 10 to 19 were never stored and come out as zeros.
  Bytes overlapped = kB;
  overlapped.resize(20, 0);
  // Flags 2 and 255 do not end the message, so the 5 bytes of the third report are still added.
  Bytes flagTwo = Slice(kLong, 0, 5);
  flagTwo.insert(flagTwo.end(), kA.begin(), kA.begin() + 5);
  // An offset may lie at or below the length counted so far, but not above it: 15 after 10 bytes
  // is refused. On failure the length sums the chunks accepted before it, such as 60 + 46 = 106,
  // and steps after the failure stay unread.
  return {
      {"TwoChunks106",
       {S::Deliver(MakeReport(0, 60, 0, Slice(kLong, 0, 60))),
        S::Deliver(MakeReport(1, 46, 60, Slice(kLong, 60, 46)))},
       128, true, 106, kLong},
      {"OverlapAtZeroLeavesZerosBehind",
       {S::Deliver(MakeReport(0, 10, 0, kA)), S::Deliver(MakeReport(1, 10, 0, kB))},
       32, true, 20, overlapped},
      {"OnlyExactOneEnds",
       {S::Deliver(MakeReport(2, 5, 0, Slice(kLong, 0, 5))),
        S::Deliver(MakeReport(255, 0, 0, {})),
        S::Deliver(MakeReport(1, 5, 5, Slice(kA, 0, 5)))},
       16, true, 10, flagTwo},
      {"ZeroLengthLastChunk", {S::Deliver(MakeReport(1, 0, 0, {}))}, 16, true, 0, {}},
      {"ReportIdNotExamined",
       {S::Deliver(WithReportId(MakeReport(1, 3, 0, kA), 0x7F))}, 16, true, 3,
       Slice(kA, 0, 3)},
      {"PayloadBeyondChunkLengthIgnored", {S::Deliver(MakeReport(1, 2, 0, kA))}, 16,
       true, 2, Slice(kA, 0, 2)},
      {"FillsBufferExactly", {S::Deliver(MakeReport(1, 16, 0, Pattern(16)))}, 16,
       true, 16, Pattern(16)},
      {"StopsAtLastFlag",
       {S::Deliver(MakeReport(1, 3, 0, kA)), S::Deliver(MakeReport(1, 3, 0, kB))}, 16,
       true, 3, Slice(kA, 0, 3), 1},

      {"ChunkLength61", {S::Deliver(MakeReport(1, 61, 0, Pattern(60)))}, 128, false, 0},
      {"ChunkBeyondCountedLength",
       {S::Deliver(MakeReport(0, 10, 0, kA)), S::Deliver(MakeReport(1, 10, 15, kB))},
       128, false, 10},
      {"FirstChunkAtLaterOffset", {S::Deliver(MakeReport(1, 46, 60, kLong))}, 128,
       false, 0},
      {"LongerThanBuffer", {S::Deliver(MakeReport(1, 17, 0, Pattern(17)))}, 16, false,
       0},
      {"LongerThanBufferOverTwoReports",
       {S::Deliver(MakeReport(0, 10, 0, kA)), S::Deliver(MakeReport(1, 10, 10, kB))},
       16, false, 10},
      {"ReadFailsAfterSomeReports",
       {S::Deliver(MakeReport(0, 60, 0, Slice(kLong, 0, 60))),
        S::Deliver(MakeReport(0, 46, 60, Slice(kLong, 60, 46))), S::Fail(),
        S::Deliver(MakeReport(1, 1, 106, kA))},
       128, false, 106, {}, 1},
      {"SilenceAfterSomeReports",
       {S::Deliver(MakeReport(0, 10, 0, kA)), S::Silence(),
        S::Deliver(MakeReport(1, 1, 10, kB))},
       128, false, 10, {}, 1},
      {"NoReplyAtAll", {}, 128, false, 0},
  };
}

class ReplyTest : public TransferTest,
                  public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(ReplyTest, ReplyLengthAndCallersBuffer) {
  const ReplyCase& c = GetParam();
  Bridge().answers.push_back(c.reports);

  EXPECT_EQ(Run(ArrayOf({0x02, 0x40, 0x0A, 0x00}), c.capacity), c.ok);

  EXPECT_EQ(replyLength_, c.replyLength);
  // Holds for the failing cases too: a bad or absent reply is told by the return value alone, and
  // no text is shown.
  EXPECT_TRUE(sink_.shown.empty());
  EXPECT_EQ(Bridge().waiting.size(), c.readsLeft);
  if (!c.ok) {
    // Chunks accepted before the failure must not reach the caller's buffer, although replyLength_
    // counts them.
    EXPECT_TRUE(ReplyUntouched());
    return;
  }
  // Guards the table itself, so that a wrong entry is not taken for a wrong transfer.
  ASSERT_EQ(c.expected.size(), c.replyLength);
  for (std::size_t i = 0; i < c.capacity; ++i) {
    // Past the reply the marker must remain: only the reply's own length is copied, not the whole
    // capacity.
    const std::uint8_t want = i < c.expected.size() ? c.expected[i] : Untouched;
    EXPECT_EQ(reply_[i], want) << "byte " << i;
  }
}

// The case names become part of the test names, so they must be unique and hold only letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Cases, ReplyTest, ::testing::ValuesIn(ReplyCases()),
                         [](const auto& info) { return info.param.name; });

// --- Failed writes ------------------------------------------------------

TEST_F(TransferTest, FailedWriteStopsSendingShowsTextAndReadsNothing) {
  struct Case {
    int failWrite;
    std::size_t written;
  };
  // 121 bytes need three reports, so each of the writes fails in turn. The failed one is recorded
  // too, hence written is one more than the zero-based failWrite.
  for (const Case c : {Case{0, 1}, Case{1, 2}, Case{2, 3}}) {
    SCOPED_TRACE(c.failWrite);
    // The bridge and the sink outlive each round, so their records are emptied to count this case
    // alone.
    Bridge().written.clear();
    Bridge().readTimeouts.clear();
    Bridge().failWriteNumber = c.failWrite;
    // Replaces the list instead of adding to it, so no answer from an earlier round can remain.
    Bridge().answers.assign({ReplyReports({0x01})});
    sink_.shown.clear();

    EXPECT_FALSE(Run(ArrayOf(Pattern(121)), 16));

    EXPECT_EQ(Bridge().written.size(), c.written);
    EXPECT_EQ(sink_.shown, std::vector<std::string>{std::strerror(EIO)});
    EXPECT_EQ(replyLength_, 0u);
    EXPECT_TRUE(ReplyUntouched());
    // Reads of limit zero are left out here, since the discard before sending may make them.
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

TEST(TransferErrorText, TrailingBlanksControlsAndStopsAreTrimmed) {
  struct Case {
    std::string system, shown;
  };
  // Trimming works from the end only, so the stop inside "Error 5. Try again" stays. Bytes above
  // 0x7F must stay as well: where char is signed they are negative and would pass for controls in
  // a plain comparison with a blank. The explicit length of 4 keeps the final NUL in the string.
  const Case cases[] = {
      {"Input/output error.", "Input/output error"},
      {"The device is not connected.\r\n", "The device is not connected"},
      {"Tab\t \x01\x1F .. .", "Tab"},
      {"Error 5. Try again", "Error 5. Try again"},
      {"Ger\xC3\xA4t nicht bereit \xC3\xA9", "Ger\xC3\xA4t nicht bereit \xC3\xA9"},
      {std::string("nul\0", 4), "nul"},
      {"...", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.system);
    // The first write fails, which is the way to have the text shown.
    TextHid hid({FakeInterface{.path = "bridge", .failWriteNumber = 0}});
    hid.text = c.system;
    RecordingSink sink;
    TDataArray reply(6);
    std::uint32_t replyLength = 1;
    EXPECT_FALSE(Transfer(hid, hid.Open("bridge"), sink, ArrayOf({1}), 1, reply,
                          replyLength));
    // Text that trims to nothing is still shown, once, as an empty message.
    EXPECT_EQ(sink.shown, std::vector<std::string>{c.shown});
  }
}

// Counts every read asked of the platform, on any handle.
class CountingHid : public MemoryHid {
 public:
  using MemoryHid::MemoryHid;
  // Counts before passing the call on, so a read that fails is counted as well.
  ReadResult Read(HidHandle handle, Report& report, int timeoutMs) override {
    ++reads;
    return MemoryHid::Read(handle, report, timeoutMs);
  }
  int reads = 0;
};

TEST(TransferNoDevice, FirstWriteFailsWithInvalidHandleTextAndNothingIsRead) {
  CountingHid hid({FakeInterface{.path = "bridge", .vendorId = 0x19D1, .productId = 0x000A}});
  const HidHandle bridge = hid.Open("bridge");
  // A report ready on the open bridge would be taken if the transfer read from the wrong device.
  hid.InterfaceOf(bridge)->waiting.push_back(ReplyReports({0x01})[0]);
  RecordingSink sink;
  TDataArray reply(6);
  std::uint32_t replyLength = 7;

  EXPECT_FALSE(Transfer(hid, NoDevice, sink, ArrayOf(Pattern(121)), 121, reply,
                        replyLength));

  EXPECT_EQ(sink.shown, std::vector<std::string>{"Bad file descriptor"});
  EXPECT_EQ(replyLength, 0u);
  EXPECT_TRUE(hid.InterfaceOf(bridge)->written.empty());
  EXPECT_TRUE(hid.InterfaceOf(bridge)->readTimeouts.empty());
  EXPECT_EQ(hid.InterfaceOf(bridge)->waiting.size(), 1u);
  // Not even the discard is tried, although on an open handle it comes before the first write.
  EXPECT_EQ(hid.reads, 0);
}

// --- Reports left from an earlier exchange ----------------------------------

TEST_F(TransferTest, WaitingReportsAreDiscardedBeforeSending) {
  // The tail of an earlier reply and a late answer, both still waiting.
  Bridge().waiting.push_back(ReadStep::Deliver(MakeReport(0, 3, 0, kB)));
  // This one has its last flag set, so without the discard the two stale reports would pass for a
  // complete reply of 6 bytes.
  Bridge().waiting.push_back(ReadStep::Deliver(MakeReport(1, 3, 3, kB)));
  Bridge().answers.push_back(ReplyReports({0x02, 0x40, 0x00}));

  // The 4 request bytes and the 16-byte buffer make the 20 in the limit expected below.
  ASSERT_TRUE(Run(ArrayOf({0x02, 0x40, 0x01, 0x00}), 16));

  EXPECT_EQ(replyLength_, 3u);
  EXPECT_EQ(reply_[0], 0x02);
  EXPECT_EQ(reply_[1], 0x40);
  EXPECT_EQ(reply_[2], 0x00);
  // Three reads that do not wait (two stale reports, then none left), then
  // one that does.
  EXPECT_EQ(Bridge().readTimeouts, (std::vector<int>{0, 0, 0, 2000 + 18 * 20}));
}

TEST_F(TransferTest, DiscardStopsAtAFailedRead) {
  // The failure ends the discard but not the transfer: the request still goes out and its answer
  // is read.
  Bridge().waiting.push_back(ReadStep::Fail());
  Bridge().answers.push_back(ReplyReports({0x05}));
  ASSERT_TRUE(Run(ArrayOf({0x05}), 128));
  EXPECT_EQ(Bridge().readTimeouts.front(), 0);
  EXPECT_EQ(replyLength_, 1u);
}

// --- Time limit ------------------------------------------------------------

TEST_F(TransferTest, EveryReplyReadWaitsAtMostTheBound) {
  // 150 bytes arrive as chunks of 60, 60 and 30, so three reads wait, each with the full bound
  // rather than a share of it.
  Bridge().answers.push_back(ReplyReports(Pattern(150)));
  ASSERT_TRUE(Run(ArrayOf({0x02, 0x40, 0x96, 0x00}), 156,
                  {.readBound = std::chrono::milliseconds(7)}));
  EXPECT_EQ(ReplyReads(), (std::vector<int>{7, 7, 7}));

  Bridge().answers.push_back(ReplyReports(Pattern(150)));
  ASSERT_TRUE(Run(ArrayOf({0x02, 0x40, 0x96, 0x00}), 156));
  // Only the last read is checked, because the record still holds those of the first transfer. The
  // default comes to 2000 + 18 * 160 = 4880 ms.
  EXPECT_EQ(Bridge().readTimeouts.back(), 2000 + 18 * (4 + 156));
}

TEST(ReadBound, TwoSecondsPlus18MsPerByte) {
  using std::chrono::milliseconds;
  EXPECT_EQ(ReadBound(0, 0), milliseconds(2000));
  // Both directions count alike: 4 + 2053 and 2051 + 6 are each 2057 bytes, or 39026 ms.
  EXPECT_EQ(ReadBound(4, 2053), milliseconds(2000 + 18 * 2057));
  EXPECT_EQ(ReadBound(2051, 6), milliseconds(2000 + 18 * 2057));
  // The sum is 2^32, which would wrap to 0 in 32 bits and leave just the two seconds, so it must
  // be formed in a wider type.
  EXPECT_EQ(ReadBound(UINT32_MAX, 1), milliseconds(2000 + 18 * (INT64_C(1) << 32)));
}

TEST_F(TransferTest, HugeBoundIsClampedForThePlatform) {
  Bridge().answers.push_back(ReplyReports({0x01}));
  // A year is 31,536,000,000 ms, far more than the int that Read takes can hold; a plain
  // conversion would not keep the value.
  ASSERT_TRUE(Run(ArrayOf({0x01}), 6, {.readBound = std::chrono::hours(24 * 365)}));
  EXPECT_EQ(Bridge().readTimeouts.back(), INT_MAX);
}

}  // namespace
