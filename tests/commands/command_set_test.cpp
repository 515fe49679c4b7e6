/*
 * Checks the parts from which the device commands are made: the rounded division of the clock
 * timebase, the bytes of each request and the rule that accepts or refuses a reply. The division
 * is compared first with chosen values and then, over long runs of divisors, with a floating-point
 * reference written separately. Requests are compared byte for byte, with 16-bit numbers low byte
 * first. The tests share no state and can run in any order.
 */
#include "command_set.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

std::vector<std::uint8_t> Bytes(const TDataArray& a) { return a.bytes(); }

TEST(RoundedTimebaseQuotient, KnownQuotients) {
  // Exact halves go to the even neighbour: 39062.5 falls to 39062, while 117187.5 rises to 117188.
  // A divisor more than twice the timebase gives 0.
  const std::pair<std::uint32_t, std::uint32_t> cases[] = {
      {600, 100000},     {60, 1000000},   {1536, 39062},  // 39062.5
      {512, 117188},                                      // 117187.5
      {960000, 62},                                       // 62.5
      {131070, 458},     {1, 60000000},   {1008403, 60},  // 59.50002
      {1008404, 59},     {350000, 171},   {700000, 86},
      {499, 120240},     {4294967291u, 0},
  };
  for (const auto& [divisor, expected] : cases) {
    EXPECT_EQ(RoundedTimebaseQuotient(divisor), expected) << "divisor " << divisor;
  }
}

TEST(RoundedTimebaseQuotient, ZeroDivisorRaises) {
  try {
    RoundedTimebaseQuotient(0);
    ADD_FAILURE() << "no DivisionByZeroError";
  } catch (const DivisionByZeroError& e) {
    EXPECT_STREQ(e.what(), "Floating point division by zero");
  }
}

// Reference by another route: the quotient in long double (exact enough to
// place every fraction on the right side of one half) and halves to even.
std::uint32_t ReferenceQuotient(std::uint64_t divisor) {
  long double exact = static_cast<long double>(SclTimebase) / divisor;
  long double whole = std::floor(exact);
  long double fraction = exact - whole;
  auto q = static_cast<std::uint32_t>(whole);
  if (fraction > 0.5L) return q + 1;
  if (fraction < 0.5L) return q;
  // Reached only on an exact half: an even whole part stays, an odd one goes up.
  return q % 2 == 0 ? q : q + 1;
}

TEST(RoundedTimebaseQuotient, MatchesReferenceForEveryDivisorThatOccurs) {
  // Clock periods 1..131070 and typed frequencies well past the accepted
  // 500..1008403, then the top of the unsigned range that negative entries
  // reach.
  int ties = 0;
  for (std::uint32_t d = 1; d <= 2'000'000; ++d) {
    ASSERT_EQ(RoundedTimebaseQuotient(d), ReferenceQuotient(d)) << "divisor " << d;
    // A quotient ends in one half exactly when twice the remainder equals the divisor: 60,000,000
    // % 1536 is 768.
    if (2ull * (SclTimebase % d) == d) ++ties;
  }
  EXPECT_GT(ties, 0);  // the reference's tie branch was exercised
  // The counter has 64 bits because a 32-bit one would wrap from 0xFFFFFFFF to 0 and the loop
  // would never end.
  for (std::uint64_t d = 0xFFFFFFFFull - 100'000; d <= 0xFFFFFFFFull; ++d) {
    ASSERT_EQ(RoundedTimebaseQuotient(static_cast<std::uint32_t>(d)),
              ReferenceQuotient(d)) << "divisor " << d;
  }
}

TEST(CommandSet, RequestLayouts) {
  // The longest write used here: 2047 is 0x07FF, sent as FF 07, and four header bytes bring the
  // request to 2051.
  TDataArray data(2047);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i);
  TDataArray longWrite = MakeWriteRequest(0x40, data);
  ASSERT_EQ(longWrite.size(), 2051u);
  EXPECT_EQ(longWrite[0], CmdWrite);
  EXPECT_EQ(longWrite[1], 0x40);
  EXPECT_EQ(longWrite[2], 0xFF);
  EXPECT_EQ(longWrite[3], 0x07);
  for (std::size_t i = 0; i < data.size(); ++i) ASSERT_EQ(longWrite[4 + i], data[i]);

  // The clock request carries its value twice, at offsets 2 and 4: 60000 is 0xEA60 and appears as
  // 60 EA both times.
  const std::pair<TDataArray, std::vector<std::uint8_t>> cases[] = {
      {MakeWriteRequest(0x40, TDataArray{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}),
       {0x01, 0x40, 0x0A, 0x00, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {MakeReadRequest(0x40, 10), {0x02, 0x40, 0x0A, 0x00}},
      {MakeReadRequest(0xFE, 2047), {0x02, 0xFE, 0xFF, 0x07}},
      {MakeSetSclRequest(300), {0x03, 0x00, 0x2C, 0x01, 0x2C, 0x01}},
      {MakeSetSclRequest(60000), {0x03, 0x00, 0x60, 0xEA, 0x60, 0xEA}},
      {MakeGetSclRequest(), {0x04}},
      {MakeScanRequest(), {0x05}},
      {MakeCheckRequest(0xA0), {0x07, 0xA0}},
  };
  for (const auto& [request, expected] : cases) {
    EXPECT_EQ(Bytes(request), expected);
  }
  EXPECT_EQ(ReadReplyCapacity(10), 16u);
  EXPECT_EQ(ReadReplyCapacity(2047), 2053u);
}

// A reply counts only if the transfer succeeded, at least one byte arrived and the first byte
// equals the command code. The length must be tested separately: with code 0, the zero in an
// unfilled buffer would match although nothing was received.
TEST(CommandSet, ReplyAcceptance) {
  struct Case {
    bool transferred;
    TDataArray reply;
    std::uint32_t replyLength;
    std::uint8_t code;
    bool accepted;
  };
  const Case cases[] = {
      {true, TDataArray{4, 0, 0x2C, 1, 0x2C, 1}, 6, CmdGetSCL, true},
      {true, TDataArray{4, 0, 0, 0, 0, 0}, 1, CmdGetSCL, true},  // one byte
      {false, TDataArray{4, 0, 0, 0, 0, 0}, 6, CmdGetSCL, false},
      {true, TDataArray{4, 0, 0, 0, 0, 0}, 0, CmdGetSCL, false},  // empty
      {true, TDataArray{0, 0, 0, 0, 0, 0}, 0, 0, false},          // empty, code 0
      {true, TDataArray{4, 0, 0, 0, 0, 0}, 6, CmdSetSCL, false},  // other code
      {true, TDataArray{3, 0, 1}, 3, CmdChkSlv, false},
      {true, TDataArray{7, 0, 1}, 3, CmdChkSlv, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReplyAccepted(c.transferred, c.reply, c.replyLength, c.code), c.accepted)
        << "transferred " << c.transferred << " length " << c.replyLength
        << " byte0 " << int(c.reply[0]) << " code " << int(c.code);
  }
}

}  // namespace
