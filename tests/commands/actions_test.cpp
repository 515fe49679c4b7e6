// What the window tests cannot see: the reply buffer each action hands to
// Transfer, the limits of the reply fields against that buffer, and data
// texts counted in characters rather than bytes.
#include "actions.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "int_conversion.h"

namespace {

// Stands in for the window and the device: it records what an action sends and shows, and replies
// with the bytes a test put into answer. Captions, log lines and messages are kept apart, so a
// test can tell which way an action reported.
class RecordingHost : public ActionHost {
 public:
  struct Sent {
    std::vector<std::uint8_t> request;
    std::uint32_t requestLength;
    std::size_t replyCapacity;
  };
  std::vector<Sent> sent;
  std::vector<std::uint8_t> answer;  // placed from the start of the reply
  std::vector<std::string> log;
  std::vector<std::string> messages;
  std::string frequency = "---";
  std::string check = "---";

  bool Transfer(const TDataArray& request, std::uint32_t requestLength,
                TDataArray& reply, std::uint32_t& replyLength) override {
    // Recorded before anything can fail, so a refused exchange is still seen. The size of reply on
    // entry is the capacity the action chose.
    sent.push_back({request.bytes(), requestLength, reply.size()});
    replyLength = 0;
    // An answer too large for the action's buffer counts as a failed transfer with length 0;
    // nothing is copied.
    if (answer.size() > reply.size()) return false;
    for (std::size_t i = 0; i < answer.size(); ++i) reply[i] = answer[i];
    replyLength = static_cast<std::uint32_t>(answer.size());
    return true;
  }
  void SetFrequencyCaption(const std::string& text) override { frequency = text; }
  void SetCheckCaption(const std::string& text) override { check = text; }
  void AppendLogLine(const std::string& text) override { log.push_back(text); }
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
};

TEST(Actions, EachExchangeUsesItsRequestLengthAndReplyCapacity) {
  struct Case {
    const char* name;
    std::function<void(ActionHost&)> run;
    std::vector<std::uint8_t> request;
    std::size_t replyCapacity;
  };
  // Addresses and data are typed in hex, counts and frequencies in decimal. "41" is sent as 0x40
  // with bit 0 cleared. 100000 becomes 300, half of 60,000,000 / 100000, sent twice as 2C 01. A
  // read reserves six bytes before the data, so 10 needs 16 and 2047 needs 2053.
  const Case cases[] = {
      {"GetSCL", [](ActionHost& h) { GetSclAction(h); }, {0x04}, 6},
      {"SetSCL", [](ActionHost& h) { SetSclAction(h, "100000"); },
       {0x03, 0x00, 0x2C, 0x01, 0x2C, 0x01}, 6},
      {"Check", [](ActionHost& h) { CheckAction(h, "41"); }, {0x07, 0x40}, 3},
      {"Scan", [](ActionHost& h) { ScanAction(h); }, {0x05}, 128},
      {"Write", [](ActionHost& h) { WriteAction(h, "40", "0001"); },
       {0x01, 0x40, 0x02, 0x00, 0x00, 0x01}, 6},
      {"Read", [](ActionHost& h) { ReadAction(h, "40", "10"); },
       {0x02, 0x40, 0x0A, 0x00}, 16},
      {"Read 2047", [](ActionHost& h) { ReadAction(h, "40", "2047"); },
       {0x02, 0x40, 0xFF, 0x07}, 2053},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingHost host;
    // No command has this code, so each action gives up after a single exchange and sent holds one
    // entry.
    host.answer = {0xEE};  // refused by every action
    c.run(host);
    ASSERT_EQ(host.sent.size(), 1u);
    EXPECT_EQ(host.sent[0].request, c.request);
    EXPECT_EQ(host.sent[0].requestLength, c.request.size());
    EXPECT_EQ(host.sent[0].replyCapacity, c.replyCapacity);
  }
}

std::string ExpectedList(std::size_t count, std::uint8_t first) {
  std::string line;
  for (std::size_t i = 0; i < count; ++i) {
    // One entry such as "[0x0A] " takes seven characters, which with the closing zero fills the
    // array exactly.
    char entry[8];
    std::snprintf(entry, sizeof entry, "[0x%02X] ", static_cast<std::uint8_t>(first + i));
    line += entry;
  }
  return line;
}

// Two header bytes leave room for 126 addresses in the 128-byte reply. A claimed count of 127
// would reach one byte past the end, so the scan has to be reported as failed without listing
// anything.
TEST(Actions, ScanCountBeyondTheBufferIsAFailedExchange) {
  for (int count : {126, 127, 255}) {
    SCOPED_TRACE(count);
    RecordingHost host;
    host.answer.assign(128, 0);
    host.answer[0] = 0x05;
    host.answer[1] = static_cast<std::uint8_t>(count);
    for (std::size_t i = 2; i < 128; ++i) host.answer[i] = static_cast<std::uint8_t>(i - 2);
    ScanAction(host);
    if (count <= 126) {
      EXPECT_EQ(host.log, (std::vector<std::string>{
                              std::to_string(count) + " DEVICES FOUND:",
                              ExpectedList(static_cast<std::size_t>(count), 0)}));
    } else {
      EXPECT_EQ(host.log, std::vector<std::string>{"UNABLE TO SCAN"});
    }
  }
}

// The claimed count sits in bytes 4 and 5, low byte first, and the data starts at byte 6. Claiming
// 11 after asking for 10 must be refused, as the buffer holds only ten data bytes.
TEST(Actions, ReadCountAboveTheAskedCountIsAFailedExchange) {
  struct Case {
    const char* countText;
    std::uint16_t asked;
    std::uint16_t claimed;
  };
  const Case cases[] = {{"10", 10, 10}, {"10", 10, 11}, {"10", 10, 65535},
                        {"2047", 2047, 2047}, {"2047", 2047, 2048}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.countText) + " claimed " + std::to_string(c.claimed));
    RecordingHost host;
    // The answer always fills the reply buffer exactly, so the transfer itself succeeds and only
    // the claimed count decides the outcome.
    host.answer.assign(6u + c.asked, 0);
    host.answer[0] = 0x02;
    host.answer[4] = static_cast<std::uint8_t>(c.claimed & 0xFF);
    host.answer[5] = static_cast<std::uint8_t>(c.claimed >> 8);
    for (std::size_t i = 0; i < c.asked; ++i) host.answer[6 + i] = static_cast<std::uint8_t>(i);
    ReadAction(host, "40", c.countText);
    if (c.claimed <= c.asked) {
      ASSERT_EQ(host.log.size(), 2u);
      EXPECT_EQ(host.log[0], std::to_string(c.claimed) + " BYTES READ:");
      EXPECT_EQ(host.log[1], ExpectedList(c.claimed, 0));
      EXPECT_EQ(host.log[1].size(), 7u * c.claimed);  // 14,329 for 2047
    } else {
      EXPECT_EQ(host.log, std::vector<std::string>{"UNABLE TO READ"});
    }
  }
}

TEST(Actions, WriteDataIsCountedInCharacters) {
  // "é" is one character in two UTF-8 bytes.
  {
    RecordingHost host;
    host.answer = {0x01, 0, 0, 0, 2, 0};
    // Counted in bytes this would be six and make three pairs. As five characters it makes two,
    // and the odd last one is left out of the request.
    WriteAction(host, "40", "0102\xC3\xA9");  // five characters: two pairs
    ASSERT_EQ(host.sent.size(), 1u);
    EXPECT_EQ(host.sent[0].request,
              (std::vector<std::uint8_t>{0x01, 0x40, 0x02, 0x00, 0x01, 0x02}));
    EXPECT_EQ(host.log, std::vector<std::string>{"2 BYTES WRITTEN"});
  }
  {
    RecordingHost host;
    try {
      // The literal is split because a hex escape takes every hex digit that follows, so the 0
      // would otherwise join \xA9. The two characters form one pair, and its conversion throws
      // before anything is sent.
      WriteAction(host, "40", "\xC3\xA9" "0");
      ADD_FAILURE() << "no ConversionError";
    } catch (const ConversionError& e) {
      EXPECT_STREQ(e.what(), "'$\xC3\xA9" "0' is not a valid integer value");
    }
    EXPECT_TRUE(host.sent.empty());
  }
  {
    RecordingHost host;
    // Two bytes but a single character, so there is no full pair: the action shows a message and
    // starts no exchange.
    WriteAction(host, "40", "\xC3\xA9");  // one character
    EXPECT_EQ(host.messages, std::vector<std::string>{"INVAILD MSG LENGTH"});
    EXPECT_TRUE(host.sent.empty());
  }
}

}  // namespace
