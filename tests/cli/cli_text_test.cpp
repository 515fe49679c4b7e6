// Number and address rules, argument parsing and the printed layouts.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <sstream>
#include <streambuf>
#include <thread>

#include "cli_arguments.h"
#include "cli_errors.h"
#include "cli_format.h"
#include "cli_numbers.h"
#include "exchange_ticker.h"
#include "progress_line.h"

namespace {

// The accepted values are exactly those that fit in 32 bits: 4294967295 and 0xffffffff parse,
// while one more in either base gives nullopt instead of wrapping to 0. The whole text has to be a
// number, so signs, surrounding blanks, a bare 0x and trailing letters are refused rather than
// skipped.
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
    // The quotes make the empty text and a leading or trailing blank visible in a failure message.
    EXPECT_EQ(ParseNumber(c.text), c.value) << "text '" << c.text << "'";
  }
}

// Without the flag the bounds are 0x03 and 0x77, with it 0x00 and 0x7f, all inclusive. Text
// without 0x is decimal, so 80 means 0x50, and "abc" is no number at all.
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
    // The refusal marker is negative because 0 is a legal result: 0x00 is accepted when the flag
    // is set.
    if (c.address < 0) {
      EXPECT_THROW(AddressArg(c.text, c.all), UsageError) << c.text;
    } else {
      EXPECT_EQ(AddressArg(c.text, c.all), c.address) << c.text;
    }
  }
  // The address moves up one bit and leaves bit 0 clear: 0x50 becomes 0xA0, and the top address
  // 0x7F becomes 0xFE, which still fits in a byte.
  EXPECT_EQ(AddressByte(0x50), 0xA0);
  EXPECT_EQ(AddressByte(0x7F), 0xFE);
}

TEST(AddressArgTest, RefusalSaysWhatIsAllowed) {
  try {
    AddressArg("0x78", false);
    // Reached only if nothing was thrown; without it an accepted address would let the test pass
    // with no check made.
    FAIL() << "0x78 was accepted";
  } catch (const UsageError& error) {
    EXPECT_EQ(error.status(), ExitUsage);
    EXPECT_STREQ(error.what(),
                 "address 0x78 is outside 0x03 to 0x77 (7-bit addresses; -a "
                 "allows 0x00 to 0x7f)");
  }
}

// The hint halves the value, so 0xa0 and 0xa1 both lead to 0x50. It appears only for values from
// 0x80 to 0xff, and only if the halved address would itself be accepted: 0xf0 gives 0x78, which is
// above 0x77 and so is suggested only with the flag.
TEST(AddressArgTest, EightBitFormGetsTheSevenBitAddress) {
  struct Case {
    const char* text;
    bool all;
    const char* hint;  // nullptr: no hint
  };
  const Case cases[] = {
      {"0xa0", false, "the 7-bit address is 0x50"},
      {"0xa1", false, "the 7-bit address is 0x50"},  // the read form
      {"0x90", false, "the 7-bit address is 0x48"},
      {"0xee", false, "the 7-bit address is 0x77"},
      {"0xf0", false, nullptr},  // 0x78 needs -a
      {"0xf0", true, "the 7-bit address is 0x78"},
      {"0xff", true, "the 7-bit address is 0x7f"},
      {"0x80", false, "the 7-bit address is 0x40"},
      {"0x7f", false, nullptr},   // a 7-bit address, only out of the usual range
      {"0x100", true, nullptr},   // no 8-bit address at all
      {"0x02", false, nullptr},
  };
  for (const Case& c : cases) {
    try {
      AddressArg(c.text, c.all);
      // ADD_FAILURE records the failure and carries on, so the remaining cases still run.
      ADD_FAILURE() << c.text << " was accepted";
    } catch (const UsageError& error) {
      const std::string text = error.what();
      if (c.hint == nullptr) {
        // Looks for the bare word instead of the full sentence, so a hint with any address in it
        // fails the case.
        EXPECT_EQ(text.find("8-bit"), std::string::npos) << text;
      } else {
        EXPECT_NE(text.find(std::string("an 8-bit address? ") + c.hint),
                  std::string::npos)
            << text;
      }
    }
  }
}

TEST(NumberArgTest, RangeInTheMessage) {
  // Both bounds are inclusive, so the upper limit itself comes back as a value.
  EXPECT_EQ(NumberArg("count", "2047", 1, 2047), 2047u);
  try {
    // The last argument switches the bounds in the message to hexadecimal, 0x00 and 0xff; the call
    // further down omits it and gets 1 and 2047 in decimal.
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

// Options may stand before, between or after the operands. The first word that is neither an
// option nor an option's value becomes the subcommand, and later ones keep their order in
// operands: here -a and --device sim:2 drop out and leave 0x02 and 4.
TEST(ParseArgumentsTest, OptionsAnywhereFirstOperandIsTheSubcommand) {
  const CliArguments a =
      ParseArguments({"read", "-a", "0x02", "--device", "sim:2", "4"});
  // Giving sim:2 as the device path does not set this flag; only --sim does.
  EXPECT_FALSE(a.sim);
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

  EXPECT_TRUE(ParseArguments({"detect", "--sim"}).sim);
  // Help and version need no subcommand, so parsing must not insist on one.
  EXPECT_TRUE(ParseArguments({"-h"}).help);
  EXPECT_TRUE(ParseArguments({"dump", "--help"}).help);
  EXPECT_TRUE(ParseArguments({"--version"}).version);
  EXPECT_TRUE(ParseArguments({"-V"}).version);

  // i2c-tools' -y is taken and changes nothing.
  const CliArguments y = ParseArguments({"-y", "check", "-y", "0x50"});
  EXPECT_EQ(y.subcommand, "check");
  EXPECT_EQ(y.operands, (std::vector<std::string>{"0x50"}));
}

// Besides unknown options, this covers a missing value, a repeated --device, and --sim combined
// with --device in either order and either spelling. "-1" is read as an option, so a negative
// number is refused here and not passed on as an operand.
TEST(ParseArgumentsTest, RefusesUnknownAndIncompleteOptions) {
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"-x"},
                                             {"read", "--all"},
                                             {"read", "0x50", "-1"},
                                             {"--device"},
                                             {"--device", "a", "--device", "b"},
                                             {"--sim", "--device", "sim:2", "detect"},
                                             {"--device=sim:2", "detect", "--sim"}}) {
    EXPECT_THROW(ParseArguments(args), UsageError) << args.front();
  }
}

TEST(DetectGridTest, RowsOfSixteenBlankWhereNothingWasProbed) {
  AddressSet answered;
  // 0x01 and 0x7F lie outside the usual range on purpose: they must not show in the first grid and
  // must appear once the whole range is probed.
  answered.set(0x20).set(0x48).set(0x7F).set(0x01);
  const AddressSet usual = AddressRange(0x03, 0x77);
  // Each cell is three characters wide including its trailing blank, and cells that were not
  // probed are written as three blanks. Row 00 therefore starts with nine blanks for 0x00 to 0x02,
  // and row 70 ends with 24 for 0x78 to 0x7f, so trailing blanks count in the comparison.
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
  EXPECT_EQ(DetectGrid(answered, usual), expected);

  const AddressSet all = AddressRange(0x00, 0x7F);
  const std::string allGrid = DetectGrid(answered, all);
  EXPECT_NE(allGrid.find("00: -- 01 -- -- "), std::string::npos) << allGrid;
  EXPECT_NE(allGrid.find("70: -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- 7f \n"),
            std::string::npos)
      << allGrid;

  // Holes in what was probed stay blank, even inside a row.
  const AddressSet holes = AddressRange(0x08, 0x77) & ~AddressRange(0x21, 0x2e);
  // The set leaves 0x08 to 0x20 and 0x2f to 0x77, so row 20 has only its first and last cells
  // filled, with 14 blank ones between them.
  const std::string holed = DetectGrid(answered, holes);
  const std::string blanks8(8 * 3, ' ');
  const std::string blanks14(14 * 3, ' ');
  EXPECT_NE(holed.find("00: " + blanks8 + "-- -- -- -- -- -- -- -- \n"), std::string::npos)
      << holed;
  EXPECT_NE(holed.find("20: 20 " + blanks14 + "-- \n"), std::string::npos) << holed;

  // The list is limited to the probed set as well: 0x01 and 0x7f are dropped for the usual range.
  // Addresses come in ascending order, and no answer gives an empty text without even a newline.
  EXPECT_EQ(DetectList(answered, usual), "0x20\n0x48\n");
  EXPECT_EQ(DetectList(answered, all), "0x01\n0x20\n0x48\n0x7f\n");
  EXPECT_EQ(DetectList(AddressSet{}, usual), "");
}

TEST(DumpTableTest, SixteenColumnsAndTheAsciiColumn) {
  DumpBytes bytes{};
  for (std::size_t i = 0; i < 16; ++i) bytes[i] = static_cast<std::uint8_t>(0x41 + i);
  // These values sit on the borders of the text column. 0x00 and 0xFF print as a dot, 0x20 and
  // 0x7E are the ends of the range printed as itself, and 0x1F, 0x7F and 0x80 just outside it
  // become a question mark.
  bytes[16] = 0x00;
  bytes[17] = 0xFF;
  bytes[18] = 0x1F;
  bytes[19] = 0x7F;
  bytes[20] = 0x20;
  bytes[21] = 0x7E;
  // Filling stops at 0x1f, so the entries from 0x20 on hold no value and show as XX in the table
  // and X in the text column.
  for (std::size_t i = 22; i < 32; ++i) bytes[i] = 0x80;
  const std::string table = DumpTable(bytes);

  std::vector<std::string> lines;
  std::size_t from = 0;
  // Only text ended by a newline is collected, so the count of 17, one heading and 16 rows, also
  // proves that the last row is terminated.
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
  // A blank separates values but does not follow the last one.
  EXPECT_EQ(ByteValues({0x00, 0x1A, 0xFF}), "0x00 0x1a 0xff\n");
  EXPECT_EQ(ByteValues({0x05}), "0x05\n");
}

TEST(ExchangeTickerTest, TextShowsWholeSecondsAgainstTheBoundAndTheReports) {
  using std::chrono::milliseconds;
  // Elapsed time is rounded down and the bound up: 2900 ms reads as 2 s and 39026 ms as 40 s. A
  // bound of exactly 2000 ms stays at 2 s in the next check.
  EXPECT_EQ(ExchangeTicker::Text("read 0x50", milliseconds(2900), {1, 1, 0, milliseconds(39026)}),
            "read 0x50: 2 s of at most 40 s, 1 of 1 reports sent, 0 received");
  EXPECT_EQ(ExchangeTicker::Text("write 0x50", milliseconds(999), {35, 35, 1, milliseconds(2000)}),
            "write 0x50: 0 s of at most 2 s, 35 of 35 reports sent, 1 received");
}

TEST(ExchangeTickerTest, DrawsWhatTheExchangeToldOnlyOnceItTakesLong) {
  using namespace std::chrono_literals;
  std::ostringstream err;
  {
    ProgressLine line(err, true);
    ExchangeTicker quick(line, "read 0x50", 10s, 1ms);
    // The ticker is destroyed long before its 10 s delay is over, so nothing may be written, not
    // even the sequence that clears the line.
    quick.Observe({1, 1, 0, 3000ms});
  }
  EXPECT_EQ(err.str(), "");  // ended before the delay

  {
    ProgressLine line(err, true);
    ExchangeTicker slow(line, "write 0x50", 0ms, 1ms);
    // Observer returns a callable that takes the same progress values as Observe.
    slow.Observer()({3, 35, 0, 3000ms});
    // Gives the ticker's thread time to draw before the closing brace destroys the ticker.
    std::this_thread::sleep_for(50ms);
  }
  const std::string drawn = err.str();
  EXPECT_NE(drawn.find("write 0x50: 0 s of at most 3 s, 3 of 35 reports sent, 0 received"),
            std::string::npos)
      << drawn;
  // The carriage return goes back to the first column and the escape sequence erases to the end of
  // the line, four characters in all.
  EXPECT_EQ(drawn.substr(drawn.size() - 4), "\r\033[K");  // cleared at the end
}

// The ticker draws from its own thread while the caller blocks in the
// exchange; the ThreadSanitizer build runs this.
TEST(ExchangeTickerTest, RedrawsFromItsThreadUntilStoppedThenClears) {
  using std::chrono::milliseconds;
  std::ostringstream err;
  ProgressLine line(err, true);
  {
    // The inner block ends the ticker before the stream is read below, so its thread can no longer
    // be writing to err at that point.
    ExchangeTicker ticker(line, "read 0x50", milliseconds(0), milliseconds(5));
    // The exchange reports from this thread while the ticker draws from its own.
    const auto until = std::chrono::steady_clock::now() + milliseconds(200);
    // 200 ms is well under a second, so the draws counted below read "0 s".
    while (std::chrono::steady_clock::now() < until) {
      ticker.Observe({1, 2, 0, milliseconds(3000)});
      std::this_thread::sleep_for(milliseconds(1));
    }
  }
  const std::string text = err.str();
  const std::string drawn = "read 0x50: 0 s of at most 3 s, 1 of 2 reports sent, 0 received";
  std::size_t draws = 0;
  for (std::size_t at = text.find(drawn); at != std::string::npos;
       at = text.find(drawn, at + 1)) {
    ++draws;
  }
  // About 40 intervals of 5 ms fit into the loop; asking for three leaves room for a busy machine
  // while still proving that the line is redrawn.
  EXPECT_GE(draws, 3u) << text;
  // Must come before the subtraction below, which would wrap around for a shorter text.
  ASSERT_GE(text.size(), 4u);
  EXPECT_EQ(text.substr(text.size() - 4), "\r\033[K");
}

// Keeps what is written until the flush, which fails as a full disk does.
class FullDiskBuffer : public std::streambuf {
 public:
  // The stream buffer keeps raw pointers into room_, so the vector must not be resized afterwards.
  // With a room of 0 the very first character goes to overflow.
  explicit FullDiskBuffer(std::size_t room) : room_(room) {
    setp(room_.data(), room_.data() + room_.size());
  }

 protected:
  // Returning eof makes the stream set its bad state during the write itself.
  int overflow(int) override {
    errno = ENOSPC;
    return traits_type::eof();
  }
  // A result of -1 makes the stream's flush fail, with errno freshly set for whoever asked for the
  // flush.
  int sync() override {
    errno = ENOSPC;
    return -1;
  }

 private:
  std::vector<char> room_;
};

TEST(OutputFailureTest, SaysWhenWrittenTextIsLost) {
  std::ostringstream fine;
  fine << "0x50\n";
  EXPECT_EQ(OutputFailure(fine), std::nullopt);

  struct Case {
    std::size_t room;  // bytes the buffer holds before it fails
    std::string expected;
  };
  const Case cases[] = {
      {64, "write error on standard output: No space left on device"},  // the flush fails
      {0, "write error on standard output"},  // failed while writing: no reason known
  };
  for (const Case& c : cases) {
    FullDiskBuffer buffer(c.room);
    std::ostream out(&buffer);
    // The five characters fit into 64 bytes, so this write succeeds and the loss shows only when
    // OutputFailure flushes, with a reason in errno. With no room the stream is already bad here,
    // and the message names no reason although overflow set errno too.
    out << "0x50\n";
    EXPECT_EQ(OutputFailure(out), c.expected) << c.room;
  }
}

}  // namespace
