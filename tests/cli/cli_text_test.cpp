// Number and address rules, argument parsing and the printed layouts.
#include <gtest/gtest.h>

#include <chrono>

#include "cli_arguments.h"
#include "cli_errors.h"
#include "cli_format.h"
#include "cli_numbers.h"
#include "exchange_ticker.h"

namespace {

TEST(ParseNumberTest, ReadsHexAfter0xAndDecimalOtherwise) {
  struct Case {
    const char* text;
    std::optional<std::uint32_t> value;
  };
  const Case cases[] = {
      {"0", 0},
      {"10", 10},
      {"010", 10},  // never octal
      {"0009", 9},
      {"0x10", 16},
      {"0X1f", 31},
      {"0xFF", 255},
      {"0x0", 0},
      {"4294967295", 4294967295u},
      {"0xffffffff", 4294967295u},
      {"4294967296", std::nullopt},
      {"0x100000000", std::nullopt},
      {"", std::nullopt},
      {"0x", std::nullopt},
      {"x10", std::nullopt},
      {"$10", std::nullopt},
      {"1f", std::nullopt},
      {"-1", std::nullopt},
      {"+1", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"0b1", std::nullopt},
      {"0x1g", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseNumber(c.text), c.value) << "text '" << c.text << "'";
  }
}

TEST(AddressArgTest, SevenBitRangeWithAndWithoutAll) {
  struct Case {
    const char* text;
    bool all;
    int address;  // -1: refused
  };
  const Case cases[] = {
      {"0x03", false, 0x03}, {"0x77", false, 0x77}, {"0x50", false, 0x50},
      {"80", false, 80},     {"0x02", false, -1},   {"0x78", false, -1},
      {"0x00", true, 0x00},  {"0x7f", true, 0x7F},  {"0x80", true, -1},
      {"0xa0", false, -1},   {"abc", false, -1},    {"", true, -1},
  };
  for (const Case& c : cases) {
    if (c.address < 0) {
      EXPECT_THROW(AddressArg(c.text, c.all), UsageError) << c.text;
    } else {
      EXPECT_EQ(AddressArg(c.text, c.all), c.address) << c.text;
    }
  }
  EXPECT_EQ(AddressByte(0x50), 0xA0);
  EXPECT_EQ(AddressByte(0x7F), 0xFE);
}

TEST(AddressArgTest, RefusalSaysWhatIsAllowed) {
  try {
    AddressArg("0x78", false);
    FAIL() << "0x78 was accepted";
  } catch (const UsageError& error) {
    EXPECT_EQ(error.status(), ExitUsage);
    EXPECT_STREQ(error.what(),
                 "address 0x78 is outside 0x03 to 0x77 (7-bit addresses; -a "
                 "allows 0x00 to 0x7f)");
  }
}

TEST(NumberArgTest, RangeInTheMessage) {
  EXPECT_EQ(NumberArg("count", "2047", 1, 2047), 2047u);
  try {
    NumberArg("byte", "0x100", 0, 0xFF, true);
    FAIL();
  } catch (const UsageError& error) {
    EXPECT_STREQ(error.what(), "byte 0x100 is outside 0x00 to 0xff");
  }
  try {
    NumberArg("count", "0", 1, 2047);
    FAIL();
  } catch (const UsageError& error) {
    EXPECT_STREQ(error.what(), "count 0 is outside 1 to 2047");
  }
}

TEST(ParseArgumentsTest, OptionsAnywhereFirstOperandIsTheSubcommand) {
  const CliArguments a =
      ParseArguments({"--sim", "read", "-a", "0x02", "--device", "sim:2", "4"});
  EXPECT_TRUE(a.sim);
  EXPECT_TRUE(a.allAddresses);
  EXPECT_EQ(a.devicePath, "sim:2");
  EXPECT_EQ(a.subcommand, "read");
  EXPECT_EQ(a.operands, (std::vector<std::string>{"0x02", "4"}));

  const CliArguments b = ParseArguments({"--device=/dev/hidraw3", "detect", "--list"});
  EXPECT_EQ(b.devicePath, "/dev/hidraw3");
  EXPECT_TRUE(b.list);

  // After "--" even a dash is an operand.
  const CliArguments c = ParseArguments({"write", "--", "-h"});
  EXPECT_FALSE(c.help);
  EXPECT_EQ(c.operands, (std::vector<std::string>{"-h"}));

  EXPECT_TRUE(ParseArguments({"-h"}).help);
  EXPECT_TRUE(ParseArguments({"dump", "--help"}).help);
  EXPECT_TRUE(ParseArguments({"--version"}).version);
}

TEST(ParseArgumentsTest, RefusesUnknownAndIncompleteOptions) {
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"-x"},
                                             {"read", "--all"},
                                             {"read", "0x50", "-1"},
                                             {"--device"},
                                             {"--device", "a", "--device", "b"}}) {
    EXPECT_THROW(ParseArguments(args), UsageError) << args.front();
  }
}

TEST(DetectGridTest, RowsOfSixteenWithBlanksOutsideTheRange) {
  AddressSet answered;
  answered.set(0x20).set(0x48).set(0x7F).set(0x01);
  const std::string grid = DetectGrid(answered, false);
  const std::string expected =
      "     0  1  2  3  4  5  6  7  8  9  a  b  c  d  e  f\n"
      "00:          -- -- -- -- -- -- -- -- -- -- -- -- -- \n"
      "10: -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- \n"
      "20: 20 -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- \n"
      "30: -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- \n"
      "40: -- -- -- -- -- -- -- -- 48 -- -- -- -- -- -- -- \n"
      "50: -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- \n"
      "60: -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- \n"
      "70: -- -- -- -- -- -- -- --                         \n";
  EXPECT_EQ(grid, expected);

  const std::string all = DetectGrid(answered, true);
  EXPECT_NE(all.find("00: -- 01 -- -- "), std::string::npos) << all;
  EXPECT_NE(all.find("70: -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- 7f \n"),
            std::string::npos)
      << all;

  EXPECT_EQ(DetectList(answered, false), "0x20\n0x48\n");
  EXPECT_EQ(DetectList(answered, true), "0x01\n0x20\n0x48\n0x7f\n");
  EXPECT_EQ(DetectList(AddressSet{}, false), "");
}

TEST(DumpTableTest, SixteenColumnsAndTheAsciiColumn) {
  DumpBytes bytes{};
  for (std::size_t i = 0; i < 16; ++i) bytes[i] = static_cast<std::uint8_t>(0x41 + i);
  bytes[16] = 0x00;
  bytes[17] = 0xFF;
  bytes[18] = 0x1F;
  bytes[19] = 0x7F;
  bytes[20] = 0x20;
  bytes[21] = 0x7E;
  for (std::size_t i = 22; i < 32; ++i) bytes[i] = 0x80;
  const std::string table = DumpTable(bytes);

  std::vector<std::string> lines;
  std::size_t from = 0;
  for (std::size_t nl; (nl = table.find('\n', from)) != std::string::npos; from = nl + 1) {
    lines.push_back(table.substr(from, nl - from));
  }
  ASSERT_EQ(lines.size(), 17u);
  EXPECT_EQ(lines[0],
            "     0  1  2  3  4  5  6  7  8  9  a  b  c  d  e  f    0123456789abcdef");
  EXPECT_EQ(lines[1],
            "00: 41 42 43 44 45 46 47 48 49 4a 4b 4c 4d 4e 4f 50    ABCDEFGHIJKLMNOP");
  EXPECT_EQ(lines[2],
            "10: 00 ff 1f 7f 20 7e 80 80 80 80 80 80 80 80 80 80    ..?? ~??????????");
  EXPECT_EQ(lines[3],
            "20: XX XX XX XX XX XX XX XX XX XX XX XX XX XX XX XX    XXXXXXXXXXXXXXXX");
  EXPECT_EQ(lines[16].substr(0, 4), "f0: ");
}

TEST(ByteValuesTest, OneLineOfHexValues) {
  EXPECT_EQ(ByteValues({0x00, 0x1A, 0xFF}), "0x00 0x1a 0xff\n");
  EXPECT_EQ(ByteValues({0x05}), "0x05\n");
}

TEST(ExchangeTickerTest, TextShowsWholeSecondsAgainstTheExpectedTime) {
  using std::chrono::milliseconds;
  EXPECT_EQ(ExchangeTicker::Text("read 0x50", milliseconds(2900), milliseconds(36850)),
            "read 0x50: 2 s of about 37 s");
  EXPECT_EQ(ExchangeTicker::Text("write 0x50", milliseconds(0), milliseconds(1000)),
            "write 0x50: 0 s of about 1 s");
}

}  // namespace
