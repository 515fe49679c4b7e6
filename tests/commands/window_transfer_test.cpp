// The window's Transfer over Exchange: true or false, the reply length the
// window has always had, and the message box of a failed write alone.
#include "window_transfer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "hid_memory.h"
#include "system_text.h"

namespace {

// Only the message box matters here.
class MessageHost : public ActionHost {
 public:
  bool Transfer(const TDataArray&, std::uint32_t, TDataArray&, std::uint32_t&) override {
    return false;
  }
  void SetFrequencyCaption(const std::string&) override {}
  void SetCheckCaption(const std::string&) override {}
  void AppendLogLine(const std::string&) override {}
  // Keeps the boxes in order, so a case can tell no box from one or several.
  void ShowMessage(const std::string& text) override { shown.push_back(text); }
  std::vector<std::string> shown;
};

// Gives a chosen error text for every failed call.
class TextHid : public MemoryHid {
 public:
  using MemoryHid::MemoryHid;
  std::string LastErrorText() override { return text; }
  std::string text;
};

TEST(TrimmedSystemText, TrailingBlanksControlsAndStopsGo) {
  struct Case {
    std::string system, shown;
  };
  // Trimming works from the end, so the stop inside "Error 5. Try again" stays. The UTF-8 row
  // holds bytes above 0x7F, which must not pass for control characters where char is signed. The
  // NUL row needs its explicit length of 4, because a plain literal would end before the NUL.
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
    EXPECT_EQ(TrimmedSystemText(c.system), c.shown);
  }
}

TEST(TransferShowingFailure, OnlyAFailedWriteShowsAMessage) {
  struct Case {
    const char* name;
    // Counted from 0; -1 matches no write, so all of them succeed.
    int failWrite;
    std::vector<ReadStep> reply;
    bool ok;
    std::uint32_t replyLength;
    std::vector<std::string> shown;
  };
  // In the partial row 2 bytes are counted before the read fails; they show in the length but not
  // in the buffer. In the malformed row a chunk of 7 bytes meets a buffer of 6, so nothing is
  // counted.
  const Case cases[] = {
      {"done", -1, ReplyReports({0x04, 0, 0x2C, 1, 0x2C, 1}), true, 6, {}},
      {"failed write", 0, ReplyReports({0x04}), false, 0, {"Input/output error"}},
      {"failed read keeps the partial sum", -1,
       {ReadStep::Deliver(MakeReport(0, 2, 0, {0x04, 0})), ReadStep::Fail()}, false, 2, {}},
      {"no reply", -1, {}, false, 0, {}},
      {"malformed", -1, {ReadStep::Deliver(MakeReport(1, 7, 0, {}))}, false, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextHid hid({FakeInterface{.path = "bridge", .failWriteNumber = c.failWrite}});
    // The stop and line break must be gone from the box. The failed read has this text at hand
    // too, yet shows none.
    hid.text = "Input/output error.\n";
    const HidHandle handle = hid.Open("bridge");
    hid.at(0).answers.push_back(c.reply);
    MessageHost host;
    TDataArray reply(6);
    // No case expects 99, so a length left unset shows.
    std::uint32_t replyLength = 99;

    EXPECT_EQ(TransferShowingFailure(hid, handle, host, TDataArray{0x04}, 1, reply, replyLength),
              c.ok);

    EXPECT_EQ(replyLength, c.replyLength);
    EXPECT_EQ(host.shown, c.shown);
    if (!c.ok) {
      EXPECT_EQ(reply, TDataArray(6));
    }
  }
}

}  // namespace
