// The kernel driver's framing, reply reassembly and command set, built in
// user space: against the firmware model, the reassembly limits, stale
// replies, the meaning of replies and the clock conversion of the window.
#include <gtest/gtest.h>

#include <errno.h>
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "bridge_firmware.h"
#include "command_set.h"

// The driver's C names (ReportSize, CmdWrite ...) are the tool's own names
// too; a namespace keeps them apart. Its system headers are included above.
namespace drv {
#include "usbi2c_command.h"
}

namespace {

using Bytes = std::vector<std::uint8_t>;

// The reports of a request as the driver sends them.
std::vector<Report> Frame(const Bytes& request) {
  std::vector<Report> reports;
  std::size_t sent = 0;
  // The body runs before the test, so an empty request still yields one report.
  do {
    Report report{};
    // The call returns the offset reached so far, which goes back in as the start of the next
    // chunk; reaching the request's size ends the loop.
    sent = drv::usbi2c_frame_report(report.data(), request.data(), request.size(), sent);
    reports.push_back(report);
  } while (sent < request.size());
  return reports;
}

// An input report as the HID core hands it over: without the report ID.
Bytes Input(std::uint8_t lastFlag, const Bytes& chunk, std::size_t offset,
            std::uint8_t lengthField = 0xFF) {
  // Without the report ID the header takes bytes 0 to 3 and the payload the other 60, so chunk
  // must not be longer than 60 bytes. A lengthField of 0xFF means the chunk's true size; another
  // value makes the header disagree with the payload.
  Bytes report(64, 0);
  report[0] = lastFlag;
  report[1] = lengthField == 0xFF ? static_cast<std::uint8_t>(chunk.size()) : lengthField;
  // The offset goes low byte first: 60 is stored as 0x3C, 0x00.
  report[2] = static_cast<std::uint8_t>(offset & 0xFF);
  report[3] = static_cast<std::uint8_t>(offset >> 8);
  std::copy(chunk.begin(), chunk.end(), report.begin() + 4);
  return report;
}

Bytes Filled(std::size_t n, std::uint8_t value) { return Bytes(n, value); }

// One exchange's reply state around the driver's struct.
class Link {
 public:
  // No exchange is open yet, so a Take before the first Begin stands for input that arrives
  // between exchanges.
  Link() { drv::usbi2c_reply_init(&reply_); }
  void Begin(std::size_t capacity = 2053) {
    // The filler is neither zero nor a value the cases send, so zeros in a result must have been
    // put there by the driver. The driver writes through this pointer on later Takes, so buffer_
    // must keep its size until End.
    buffer_.assign(capacity, 0xEE);
    drv::usbi2c_reply_begin(&reply_, buffer_.data(), capacity);
  }
  bool Take(const Bytes& report) {
    return drv::usbi2c_reply_input(&reply_, report.data(), report.size());
  }
  int End() { return drv::usbi2c_reply_end(&reply_); }
  void Abort() { drv::usbi2c_reply_abort(&reply_); }
  // Needs the length of a successful End: a negative error code would make an invalid range.
  Bytes Got(int length) const { return Bytes(buffer_.begin(), buffer_.begin() + length); }

 private:
  drv::usbi2c_reply reply_;
  Bytes buffer_;
};

// Requests framed by the driver, run on the firmware model, its replies put
// together by the driver and read by the driver's outcome rules.
class DriverOnFirmware : public testing::Test {
 protected:
  DriverOnFirmware() : firmware_(BridgeFirmware::WithStandardSlaves()) {}

  // The reply's length, or the reassembly's error.
  int Exchange(const Bytes& request, std::size_t capacity) {
    // The reply state must be open before the firmware answers, or the input would count as
    // arriving between exchanges.
    link_.Begin(capacity);
    for (const Report& report : Frame(request)) firmware_->TakeOutputReport(report);
    Report in{};
    bool ended = false;
    // Drains the firmware even after the reply has ended, so a surplus report fails the test here
    // instead of leaking into the next exchange.
    while (firmware_->NextInputReport(in)) {
      EXPECT_FALSE(ended) << "input after the reply ended";
      // Skips byte 0, the report ID, as the driver's input function expects the report without it.
      ended = link_.Take(Bytes(in.begin() + 1, in.end()));
    }
    EXPECT_TRUE(ended);
    return link_.End();
  }
  int Write(std::uint16_t addr, const Bytes& data) {
    Bytes request(drv::RequestHeader + data.size());
    drv::usbi2c_write_request(request.data(), addr, data.data(), data.size());
    const int length = Exchange(request, drv::WriteReplyCapacity);
    // A negative length is already an error code and passes through; only a complete reply is
    // judged by the outcome rules.
    return length < 0 ? length : drv::usbi2c_write_outcome(link_.Got(length).data(), length, data.size());
  }
  int Read(std::uint16_t addr, std::size_t n, Bytes& data) {
    Bytes request(drv::RequestHeader);
    drv::usbi2c_read_request(request.data(), addr, n);
    // The buffer holds exactly the header and n bytes, so a reply with more data already fails in
    // reassembly with -EPROTO.
    const int length = Exchange(request, drv::ReplyHeader + n);
    if (length < 0) return length;
    const Bytes reply = link_.Got(length);
    const int outcome = drv::usbi2c_read_outcome(reply.data(), length, n);
    // The caller's data changes only on success.
    if (outcome == 0) data.assign(reply.begin() + drv::ReplyHeader, reply.end());
    return outcome;
  }
  int Probe(std::uint16_t addr) {
    Bytes request(2);
    drv::usbi2c_check_request(request.data(), addr);
    const int length = Exchange(request, drv::CheckReplyCapacity);
    return length < 0 ? length : drv::usbi2c_check_outcome(link_.Got(length).data(), length);
  }

  // Both members last for one test, so slave contents and reply state carry over from one exchange
  // to the next within it.
  std::unique_ptr<BridgeFirmware> firmware_;
  Link link_;
};

TEST_F(DriverOnFirmware, MessagesOfEveryLengthGoThroughWhole) {
  // 2047 bytes each way: 35 reports out, 35 reports in.
  for (const std::size_t n : {1u, 59u, 60u, 61u, 120u, 121u, 2047u}) {
    SCOPED_TRACE(n);
    Bytes data(n);
    for (std::size_t i = 0; i < n; ++i) data[i] = static_cast<std::uint8_t>(i * 7 + 3);
    data[0] = 0x00;  // EEPROM word address
    ASSERT_EQ(Write(0x50, data), 0);
    // Sends the word address alone, to set the position for the read that follows, which carries
    // no address of its own.
    ASSERT_EQ(Write(0x50, {0x00}), 0);
    Bytes got;
    ASSERT_EQ(Read(0x50, n, got), 0);
    EXPECT_EQ(got.size(), n);
  }
  EXPECT_EQ(Probe(0x48), 0);
}

TEST_F(DriverOnFirmware, RegisterWriteThenReadAsTwoExchanges) {
  ASSERT_EQ(Write(0x20, {0x04, 0xDE, 0xAD}), 0);
  // The read request names no register, so this write selects it first.
  ASSERT_EQ(Write(0x20, {0x04}), 0);
  Bytes got;
  ASSERT_EQ(Read(0x20, 2, got), 0);
  EXPECT_EQ(got, (Bytes{0xDE, 0xAD}));
}

TEST_F(DriverOnFirmware, RefusalsBecomeTheKernelsErrorCodes) {
  Bytes got;
  // No slave answers at 0x21, so the address itself is refused, which gives -ENXIO; the sensor
  // below accepts its address but refuses the data, which gives -EIO.
  EXPECT_EQ(Probe(0x21), -ENXIO);
  EXPECT_EQ(Write(0x21, {0x00}), -ENXIO);
  EXPECT_EQ(Read(0x21, 4, got), -ENXIO);
  // The sensor takes pointers 0 to 3 and refuses data for the temperature.
  EXPECT_EQ(Write(0x48, {0x04}), -EIO);
  EXPECT_EQ(Write(0x48, {0x00, 0x12}), -EIO);
}

TEST(DriverFrame, RequestsAreFramedAsTheUserSideFramesThem) {
  struct Case {
    std::size_t length;
    std::size_t reports;
    std::size_t lastChunk;
    std::size_t lastOffset;
  };
  // A length of 2051 is 34 full chunks of 60, which is 2040 bytes, plus a last chunk of 11 at
  // offset 2040. An exact multiple such as 120 must not add an empty report, but a length of 0
  // needs one.
  const Case cases[] = {{1, 1, 1, 0},      {60, 1, 60, 0},    {61, 2, 1, 60},
                        {120, 2, 60, 60},  {121, 3, 1, 120},  {2051, 35, 11, 2040},
                        {0, 1, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    Bytes request(c.length);
    // Bytes 60 apart differ, so a chunk copied from the wrong offset shows up when the chunks are
    // joined.
    for (std::size_t i = 0; i < c.length; ++i) request[i] = static_cast<std::uint8_t>(i + 1);
    const std::vector<Report> reports = Frame(request);
    ASSERT_EQ(reports.size(), c.reports);
    Bytes joined;
    for (std::size_t k = 0; k < reports.size(); ++k) {
      const Report& r = reports[k];
      const std::size_t chunk = r[drv::ChunkLengthAt];
      EXPECT_EQ(r[drv::ReportIdAt], 0);
      EXPECT_EQ(r[drv::LastFlagAt], k + 1 == reports.size() ? 1 : 0);
      // The shift binds tighter than the OR, so this joins low and high byte: report 34 carries
      // 0xF8, 0x07, which is 2040.
      EXPECT_EQ(r[drv::ChunkOffsetAt] | r[drv::ChunkOffsetAt + 1] << 8, 60 * k);
      joined.insert(joined.end(), r.begin() + drv::PayloadAt, r.begin() + drv::PayloadAt + chunk);
      for (std::size_t i = drv::PayloadAt + chunk; i < r.size(); ++i) ASSERT_EQ(r[i], 0);
    }
    EXPECT_EQ(reports.back()[drv::ChunkLengthAt], c.lastChunk);
    EXPECT_EQ(reports.back()[drv::ChunkOffsetAt] | reports.back()[drv::ChunkOffsetAt + 1] << 8,
              c.lastOffset);
    EXPECT_EQ(joined, request);
  }
}

TEST(DriverReassembly, RepliesFollowTheTransferRules) {
  struct Case {
    const char* name;
    std::vector<Bytes> reports;
    std::size_t capacity;
    int result;     // reply length or error
    Bytes reply;    // when result >= 0
  };
  const Bytes sixty = Filled(60, 0xA1);
  Bytes reply106 = sixty;
  reply106.insert(reply106.end(), 46, 0xB2);
  // The second chunk of 10 lands on the first, but the length counts both: 20 bytes, of which the
  // last 10 were never sent and must read as zero.
  Bytes overwritten = Filled(10, 0x22);
  overwritten.resize(20, 0);
  // The reply's length is the sum of its chunk lengths, and only LastFlag 1 ends it. Two bytes at
  // offset 1 reach position 3, past the sum of 2, so that reply is broken. Chunks of 4 and 3 add
  // up to 7, which is over a capacity of 6.
  const Case cases[] = {
      {"two chunks", {Input(0, sixty, 0), Input(1, Filled(46, 0xB2), 60)}, 106, 106, reply106},
      {"only an empty last chunk", {Input(1, {}, 0)}, 6, 0, {}},
      {"last flag 2 goes on", {Input(2, {7}, 0), Input(1, {8}, 1)}, 6, 2, {7, 8}},
      {"chunks at one offset add up", {Input(0, Filled(10, 0x11), 0), Input(1, Filled(10, 0x22), 0)},
       20, 20, overwritten},
      {"chunk longer than 60", {Input(1, Filled(60, 1), 0, 61)}, 2053, -EPROTO, {}},
      {"chunk beyond the reply", {Input(1, {1, 2}, 1)}, 6, -EPROTO, {}},
      {"reply beyond its buffer", {Input(0, Filled(4, 1), 0), Input(1, Filled(3, 2), 4)}, 6,
       -EPROTO, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Link link;
    link.Begin(c.capacity);
    bool ended = false;
    // Keeps the answer of the last Take only. A broken reply also counts as ended, and its error
    // comes from End.
    for (const Bytes& r : c.reports) ended = link.Take(r);
    EXPECT_TRUE(ended);
    const int result = link.End();
    ASSERT_EQ(result, c.result);
    if (result >= 0) {
      EXPECT_EQ(link.Got(result), c.reply);
    }
  }
}

TEST(DriverReassembly, ReportShorterThanItsChunkIsBroken) {
  Link link;
  link.Begin(60);
  Bytes report = Input(1, Filled(20, 3), 0);
  // Keeps the 4 header bytes and 19 of the 20 payload bytes the header announces.
  report.resize(4 + 19);
  EXPECT_TRUE(link.Take(report));
  EXPECT_EQ(link.End(), -EPROTO);
  // Bytes the report lacks read as zero: no LastFlag, nothing ends.
  link.Begin(60);
  EXPECT_FALSE(link.Take({}));
  EXPECT_EQ(link.End(), -ETIMEDOUT);
}

TEST(DriverReassembly, StaleInputIsNotTakenAsTheReply) {
  // Two complete single-report replies with different bytes, so the result shows which one was
  // kept.
  const Bytes own = Input(1, {4, 0, 0x2C, 0x01}, 0);
  const Bytes late = Input(1, {2, 0, 1, 0, 1, 0, 0x99}, 0);
  {
    SCOPED_TRACE("a late reply of an exchange that gave up");
    Link link;
    link.Begin();
    // Ending without a reply leaves one owed. The next complete reply is taken for that one and
    // dropped, and the one after it is accepted.
    EXPECT_EQ(link.End(), -ETIMEDOUT);
    link.Begin();
    EXPECT_FALSE(link.Take(late));
    EXPECT_TRUE(link.Take(own));
    EXPECT_EQ(link.Got(link.End()), (Bytes{4, 0, 0x2C, 0x01}));
  }
  {
    SCOPED_TRACE("the rest of a reply that began between exchanges");
    Link link;
    // This report has no LastFlag, so its message is still unfinished when Begin comes. The
    // closing report at offset 60 belongs to it and must be skipped.
    EXPECT_FALSE(link.Take(Input(0, Filled(60, 0x33), 0)));
    link.Begin();
    EXPECT_FALSE(link.Take(Input(1, {5}, 60)));
    EXPECT_TRUE(link.Take(own));
    EXPECT_EQ(link.End(), 4);
  }
  {
    SCOPED_TRACE("the rest of a broken reply");
    Link link;
    link.Begin(6);
    // Seven bytes overflow the capacity of 6, so the exchange ends at once although the message
    // goes on. Its remaining report then arrives in the next exchange and must not end that one.
    EXPECT_TRUE(link.Take(Input(0, Filled(7, 1), 0)));
    EXPECT_EQ(link.End(), -EPROTO);
    link.Begin(6);
    EXPECT_FALSE(link.Take(Input(1, {1}, 7)));
    EXPECT_TRUE(link.Take(own));
    EXPECT_EQ(link.End(), 4);
  }
  {
    SCOPED_TRACE("a bridge that lost a reply costs one more exchange, no more");
    Link link;
    link.Begin();
    EXPECT_EQ(link.End(), -ETIMEDOUT);  // its reply never comes
    link.Begin();
    EXPECT_FALSE(link.Take(own));       // taken for the lost one
    // This timeout adds no new debt, because a complete reply was skipped during the exchange.
    // Otherwise each later exchange would drop its own reply for good.
    EXPECT_EQ(link.End(), -ETIMEDOUT);
    link.Begin();
    EXPECT_TRUE(link.Take(own));
    EXPECT_EQ(link.End(), 4);
  }
  {
    SCOPED_TRACE("a request that did not go out owes no reply");
    Link link;
    link.Begin();
    // Abort leaves no debt, unlike an End that times out, so the very next reply is accepted.
    link.Abort();
    link.Begin();
    EXPECT_TRUE(link.Take(own));
    EXPECT_EQ(link.End(), 4);
  }
}

TEST(DriverCommands, RepliesMeanTheKernelsErrorCodes) {
  struct Case {
    const char* name;
    Bytes reply;
    std::size_t n;
    int write;
    int read;
  };
  // Byte 1 is the status and bytes 4 and 5 the count done, low byte first, with data from byte 6.
  // With a count of 2 and one data byte present, a write still succeeds because it needs no data
  // back, while a read fails.
  const Case cases[] = {
      {"all of 2", {0, 0, 2, 0, 2, 0, 0xA, 0xB}, 2, 0, 0},
      {"address refused", {0, 1, 2, 0, 0, 0}, 2, -ENXIO, -ENXIO},
      {"data refused", {0, 2, 2, 0, 1, 0, 0xA}, 2, -EIO, -EIO},
      {"more than asked", {0, 0, 2, 0, 3, 0, 1, 2, 3}, 2, -EPROTO, -EPROTO},
      {"fields missing", {0, 0, 2, 0, 2}, 2, -EPROTO, -EPROTO},
      {"data missing", {0, 0, 2, 0, 2, 0, 0xA}, 2, 0, -EPROTO},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes reply = c.reply;
    // Byte 0 is a placeholder in the table; setting it here lets one row serve both commands.
    reply[0] = drv::CmdWrite;
    EXPECT_EQ(drv::usbi2c_write_outcome(reply.data(), reply.size(), c.n), c.write);
    reply[0] = drv::CmdRead;
    EXPECT_EQ(drv::usbi2c_read_outcome(reply.data(), reply.size(), c.n), c.read);
    // A reply to another command is no answer.
    EXPECT_EQ(drv::usbi2c_write_outcome(reply.data(), reply.size(), c.n), -EPROTO);
  }
  const Bytes acked = {7, 0, 1};
  const Bytes refused = {7, 1, 0};
  EXPECT_EQ(drv::usbi2c_check_outcome(acked.data(), 3), 0);
  EXPECT_EQ(drv::usbi2c_check_outcome(refused.data(), 3), -ENXIO);
  // The same accepted reply cut to two bytes lacks a field, so it is a protocol error, not a
  // refusal.
  EXPECT_EQ(drv::usbi2c_check_outcome(acked.data(), 2), -EPROTO);
}

// The loop's end, 131070, is twice 65535, the largest sum of two 16-bit counts; a sum of zero is
// refused further down.
TEST(DriverClock, ConversionIsTheWindows) {
  // Every period the two counts of a reply can add up to.
  for (std::uint32_t ticks = 1; ticks <= 131070; ++ticks)
    ASSERT_EQ(drv::usbi2c_timebase_quotient(ticks), RoundedTimebaseQuotient(ticks)) << ticks;

  struct Case {
    std::uint32_t hz;
    int result;
    std::uint16_t half;
  };
  // The rows fit 60000000 / hz rounded to whole ticks and then halved downwards, with halves from
  // 30 to 60000 accepted. 350000 gives 171.43, then 171, then 85. 1008403 gives just over 59.5, so
  // 60 and 30, while 1008404 falls just under, so 59 and 29, which is out of range.
  const Case cases[] = {{100000, 0, 300},  {350000, 0, 85},  {960000, 0, 31},
                        {1008403, 0, 30},  {500, 0, 60000},  {1008404, -ERANGE, 0},
                        {499, -ERANGE, 0}, {1, -ERANGE, 0},  {4294967291u, -ERANGE, 0},
                        {0, -EINVAL, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hz);
    std::uint16_t half = 0;
    ASSERT_EQ(drv::usbi2c_half_period(c.hz, &half), c.result);
    if (c.result == 0) {
      EXPECT_EQ(half, c.half);
      EXPECT_EQ(half, HalfPeriodFor(c.hz));
    }
  }

  std::uint32_t hz = 0;
  const Bytes ties = {drv::CmdGetSCL, 0, 0x00, 0x03, 0x00, 0x03};  // 768 + 768
  ASSERT_EQ(drv::usbi2c_clock_outcome(ties.data(), ties.size(), drv::CmdGetSCL, &hz), 0);
  // 60000000 / 1536 is exactly 39062.5, so a conversion that rounds halves up would give 39063 and
  // fail here.
  EXPECT_EQ(hz, 39062u);
  const Bytes zero = {drv::CmdGetSCL, 0, 0, 0, 0, 0};
  // Counts of zero give no period to divide by, so the reply is refused.
  EXPECT_EQ(drv::usbi2c_clock_outcome(zero.data(), zero.size(), drv::CmdGetSCL, &hz), -EPROTO);
  EXPECT_EQ(drv::usbi2c_clock_outcome(ties.data(), ties.size(), drv::CmdSetSCL, &hz), -EPROTO);
  EXPECT_EQ(drv::usbi2c_clock_outcome(ties.data(), 1, drv::CmdGetSCL, &hz), -EPROTO);
}

}  // namespace
