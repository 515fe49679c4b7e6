/*
 * Runs one table of texts through TryStrToInt, StrToIntDef and StrToInt, so that the three
 * conversions are held to the same idea of what a number is. A row gives either a 32-bit value or
 * nothing, and nothing must come out as an empty optional, as the caller's default and as a
 * ConversionError. A second test fixes the wording of that error for texts with a prefix or
 * blanks.
 */
#include "int_conversion.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>

namespace {

// Hexadecimal texts keep their bit pattern, so $80000000 is INT_MIN and $FFFFFFFF is -1, while
// $100000000 needs a ninth digit and gives nothing. Leading zeros do not count towards that limit.
// Decimal texts must fit the signed range.
struct Case {
  std::string text;
  std::optional<std::int32_t> value;  // empty: cannot be read
};

// The texts the bus-clock, address, data and count boxes are tried with,
// in the form each action converts them (address and data with "$" in front).
const Case kCases[] = {
    // Clock frequency box.
    {"100000", 100000},
    {"400000", 400000},
    {"1008403", 1008403},
    {"1008404", 1008404},
    {"499", 499},
    {"$186A0", 100000},
    {"250000 ", std::nullopt},
    {"abc", std::nullopt},
    {"", std::nullopt},
    {"-5", -5},
    {"0", 0},
    {"-0", 0},
    {"+0", 0},
    {"$0", 0},
    {"0x0", 0},
    {"1e6", std::nullopt},
    {"2147483648", std::nullopt},
    {"-", std::nullopt},
    {"   400000", 400000},
    {"$F4240", 1000000},
    {"0xF4240", 1000000},
    {"0XF4240", 1000000},
    {"xF4240", 1000000},
    {"-$10", std::nullopt},
    {"+0x10", std::nullopt},
    {"-1", -1},
    {"-2147483648", INT_MIN},
    {"$FFFFFFFF", -1},
    // Slave address box behind "$".
    {"$40", 0x40},
    {"$41", 0x41},
    {"$a0", 0xA0},
    {"$A0", 0xA0},
    {"$1A0", 0x1A0},
    {"$0040", 0x40},
    {"$", std::nullopt},
    {"$0x40", std::nullopt},
    {"$ 40", std::nullopt},
    {"$40 ", std::nullopt},
    {"$100000000", std::nullopt},
    {"$4G", std::nullopt},
    // Data pairs behind "$".
    {"$00", 0},
    {"$aB", 0xAB},
    {"$cD", 0xCD},
    {"$ 0", std::nullopt},
    {"$0G", std::nullopt},
    // Read count box.
    {"10", 10},
    {"  10", 10},
    {"+10", 10},
    {"$10", 16},
    {"x10", 16},
    {"0x10", 16},
    {"2047", 2047},
    {"2048", 2048},
    {"65537", 65537},
    {"10 ", std::nullopt},
    // Limits and the rules around them.
    {"2147483647", INT_MAX},
    {"-2147483649", std::nullopt},
    {"0000000000002147483647", INT_MAX},
    {"-0000000000002147483648", INT_MIN},
    {"$0000000000FFFFFFFF", -1},
    {"$80000000", INT_MIN},
    {"$7FFFFFFF", INT_MAX},
    {" $10", 16},
    {"\t10", std::nullopt},  // only code 32 is skipped
    {"- 5", std::nullopt},
    {"$-1", std::nullopt},
    {"0x", std::nullopt},
    {"x", std::nullopt},
    {"  ", std::nullopt},
};

TEST(IntConversion, TextsOfEveryBox) {
  for (const Case& c : kCases) {
    SCOPED_TRACE("text '" + c.text + "'");
    EXPECT_EQ(TryStrToInt(c.text), c.value);
    // Two rows, "100000" and "$186A0", have the default as their own value; for them the
    // comparison above is what tells reading from falling back.
    EXPECT_EQ(StrToIntDef(c.text, 100000), c.value.value_or(100000));
    if (c.value) {
      EXPECT_EQ(StrToInt(c.text), *c.value);
    } else {
      try {
        // A normal return runs on into ADD_FAILURE. An exception of another type leaves the test
        // body and GoogleTest reports it as a failure.
        StrToInt(c.text);
        ADD_FAILURE() << "no ConversionError";
      } catch (const ConversionError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "'" + c.text + "' is not a valid integer value");
      }
    }
  }
}

TEST(IntConversion, ErrorMessageQuotesTheWholeText) {
  const std::pair<std::string, std::string> messages[] = {
      {"$", "'$' is not a valid integer value"},
      {"$4G", "'$4G' is not a valid integer value"},
      {"$40 ", "'$40 ' is not a valid integer value"},
      {"  abc", "'  abc' is not a valid integer value"},
  };
  for (const auto& [text, message] : messages) {
    try {
      StrToInt(text);
      ADD_FAILURE() << "no ConversionError for '" << text << "'";
    } catch (const ConversionError& e) {
      EXPECT_EQ(std::string(e.what()), message);
    }
  }
}

}  // namespace
