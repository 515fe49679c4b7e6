// Every command of the bridge through the tool's Exchange and the in-process
// backend, as the window would send it.
#include "bridge_fixture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct CommandCase {
  const char* name;
  Bytes request;
  Bytes reply;
};

// gtest finds this by argument-dependent lookup and prints the name in failure messages, where it
// would otherwise dump the struct's raw bytes.
void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }

class CommandRoundTrip : public BridgeTest,
                         public testing::WithParamInterface<CommandCase> {};

TEST_P(CommandRoundTrip, RepliesAsLaidOut) {
  EXPECT_EQ(Reply(GetParam().request), GetParam().reply);
}

// Counts travel low byte first: 0x2C, 1 is 44 + 256 = 300, the count behind 100 kHz. In check,
// write and read replies byte 1 is 1 for an absent slave. Each case gets a new fixture, so none
// sees another's clock or registers. The names become test names, so they must differ and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Bridge, CommandRoundTrip,
    testing::Values(
        CommandCase{"GetClockStartsAt100kHz", {4}, {4, 0, 0x2C, 1, 0x2C, 1}},
        CommandCase{"SetClockKeepsCounts",
                    {3, 0, 75, 0, 0x34, 0x12},
                    {3, 0, 75, 0, 0x34, 0x12}},
        CommandCase{"ScanFindsSlavesAscending", {5}, {5, 3, 0x40, 0x90, 0xA0}},
        CommandCase{"CheckPresent", {7, 0x90}, {7, 0, 1}},
        CommandCase{"CheckAbsent", {7, 0x42}, {7, 1, 0}},
        CommandCase{"CheckIgnoresReadBit", {7, 0xA1}, {7, 0, 1}},
        CommandCase{"DefaultWrite",
                    {1, 0x40, 10, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9},
                    {1, 0, 10, 0, 10, 0}},
        CommandCase{"WriteAbsentAcknowledgesNothing",
                    {1, 0x50, 3, 0, 1, 2, 3},
                    {1, 1, 3, 0, 0, 0}},
        CommandCase{"ReadAbsentReadsNothing", {2, 0x50, 10, 0}, {2, 1, 10, 0, 0, 0}},
        CommandCase{"ReadFreshRegisterFile",
                    {2, 0x40, 3, 0},
                    {2, 0, 3, 0, 3, 0, 0, 0, 0}},
        CommandCase{"ExtraBytesAfterLayoutIgnored", {4, 9, 9, 9}, {4, 0, 0x2C, 1, 0x2C, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BridgeTest, ClockSetStaysInForce) {
  Reply({3, 0, 150, 0, 150, 0});
  EXPECT_EQ(Reply({4}), (Bytes{4, 0, 150, 0, 150, 0}));
  EXPECT_EQ(hid_.firmware().PeriodCount1(), 150);
  EXPECT_EQ(hid_.firmware().PeriodCount2(), 150);
}

TEST_F(BridgeTest, LongestWriteAndReadRoundTrip) {
  // 2051-byte request, 35 reports: pointer 0, then 2046 bytes into the
  // register file; each register ends with the last byte that landed on it.
  Bytes data(2047);
  for (std::size_t i = 0; i < data.size(); ++i)
    data[i] = static_cast<std::uint8_t>(i * 7 + 3);
  data[0] = 0;
  // 2047 is 0x07FF, sent as 0xFF, 0x07. The first pair repeats the count asked for and the second
  // is the count acknowledged, pointer byte included.
  EXPECT_EQ(Reply(WriteRequest(0x40, data)), (Bytes{1, 0, 0xFF, 0x07, 0xFF, 0x07}));

  // Puts the register pointer back to 0, so that data byte j of the read comes from register j %
  // 16.
  Reply(WriteRequest(0x40, {0}));
  const Bytes reply = Reply(ReadRequest(0x40, 2047));
  ASSERT_EQ(reply.size(), 2053u);
  EXPECT_EQ(Bytes(reply.begin(), reply.begin() + 6), (Bytes{2, 0, 0xFF, 0x07, 0xFF, 0x07}));
  // data[0] is the pointer, so register k takes bytes 1 + k, 17 + k and so on, up to 2046 at most.
  // For k = 0 the last is 1 + 16 * (2045 / 16) = 2033; for k = 13 it is 2046, the end of the data.
  for (std::size_t k = 0; k < 16; ++k) {
    // Data byte i (i >= 1) went to register (i - 1) % 16; the last such i.
    std::size_t last = 1 + k + 16 * ((2046 - 1 - k) / 16);
    for (std::size_t j = k; j < 2047; j += 16)
      ASSERT_EQ(reply[6 + j], data[last]) << "register " << k << " read at " << j;
  }
}

// The cases share one bridge, so a refused request that left something behind would show in the
// two reads at the end. The refused writes that name a slave aim at 0x40, whose registers are read
// there.
TEST_F(BridgeTest, RefusedRequestsGetTheRefusalAndChangeNothing) {
  const std::vector<std::pair<const char*, Bytes>> cases = {
      {"empty", {}},
      {"code 0", {0}},
      {"unknown code 6", {6, 0x40}},
      {"code FF", {0xFF}},
      {"write without count", {1, 0x40, 1}},
      {"write shorter than its count", {1, 0x40, 3, 0, 1, 2}},
      {"write count 0", {1, 0x40, 0, 0, 1}},
      {"write count 2048", {1, 0x40, 0x00, 0x08, 1}},
      {"read without count", {2, 0x40, 1}},
      {"read count 0", {2, 0x40, 0, 0}},
      {"read count 2048", {2, 0x40, 0x00, 0x08}},
      {"read count FFFF", {2, 0x40, 0xFF, 0xFF}},
      {"set clock short", {3, 0, 1, 0, 1}},
      {"set clock first count 0", {3, 0, 0, 0, 1, 0}},
      {"set clock second count 0", {3, 0, 1, 0, 0, 0}},
      {"check without address", {7}},
  };
  const Bytes refused(std::begin(BridgeFirmware::RefusedReply),
                      std::end(BridgeFirmware::RefusedReply));
  for (const auto& [name, request] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Reply(request), refused);
  }
  // Neither the clock nor a slave was touched.
  EXPECT_EQ(Reply({4}), (Bytes{4, 0, 0x2C, 1, 0x2C, 1}));
  Bytes untouched(6 + 16, 0);
  untouched[0] = 2, untouched[2] = 16, untouched[4] = 16;
  EXPECT_EQ(Reply(ReadRequest(0x40, 16)), untouched);
}

TEST_F(BridgeTest, WriteCountDecidesTheBytesSent) {
  // Count 2 takes the pointer 5 and the byte 0xAA; 0xBB and 0xCC lie past it and are dropped, so
  // register 6 still reads 0.
  EXPECT_EQ(Reply({1, 0x40, 2, 0, 5, 0xAA, 0xBB, 0xCC}), (Bytes{1, 0, 2, 0, 2, 0}));
  Reply(WriteRequest(0x40, {5}));
  EXPECT_EQ(ReadData(Reply(ReadRequest(0x40, 2))), (Bytes{0xAA, 0}));
}

struct BusTimeCase {
  const char* name;
  std::uint16_t period1, period2;
  Bytes request;
  std::chrono::nanoseconds expected;
};

// The write to 0x90 ends at its second data byte: address, 0 and 1 make 3 * 9 + 2 = 29 clocks, 290
// us. The scan is 112 checks of 11 clocks, 12320 us. Counts of 300 and 300 make 10 us, so 100 and
// 201 make 301/60 us a clock, and 11 clocks last 55183 ns.
TEST_F(BridgeTest, BusTimeOfAnExchange) {
  using namespace std::chrono_literals;
  // 9 clocks a byte (address byte included) plus start and stop; at 100 kHz
  // a clock is 10 us.
  const BusTimeCase cases[] = {
      {"check at 100 kHz", 300, 300, {7, 0x40}, 110us},
      {"check of an absent slave", 300, 300, {7, 0x42}, 110us},
      {"default write at 100 kHz", 300, 300,
       WriteRequest(0x40, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}), 1010us},
      {"write to an absent slave stops after the address", 300, 300,
       WriteRequest(0x50, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}), 110us},
      {"write stopped at a refused data byte", 300, 300,
       WriteRequest(0x90, {0, 1, 2, 3}), 290us},
      {"read of 10 bytes", 300, 300, ReadRequest(0x40, 10), 1010us},
      {"scan of 112 addresses", 300, 300, {5}, 12320us},
      {"check at 400 kHz", 75, 75, {7, 0x40}, 27500ns},
      {"read of 2047 bytes at 500 Hz", 60000, 60000, ReadRequest(0xA0, 2047),
       36868ms},
      {"uneven counts round to the nanosecond", 100, 201, {7, 0x40}, 55183ns},
      {"clock requests do not reach the bus", 300, 300, {4}, 0ns},
  };
  for (const BusTimeCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The rows share a bridge, so each sets its own clock first. 60000 is 0xEA60 and goes out as
    // 0x60, 0xEA.
    const Bytes set = {3, 0, static_cast<std::uint8_t>(c.period1 & 0xFF),
                       static_cast<std::uint8_t>(c.period1 >> 8),
                       static_cast<std::uint8_t>(c.period2 & 0xFF),
                       static_cast<std::uint8_t>(c.period2 >> 8)};
    Reply(set);
    Reply(c.request);
    EXPECT_EQ(hid_.firmware().LastBusTime(), c.expected);
  }
}

}  // namespace
