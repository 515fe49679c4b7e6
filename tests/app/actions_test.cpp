// The six bridge actions driven through the real window, offscreen, against
// the scriptable in-memory bridge: the reports on the wire, the captions, the
// log lines and the message boxes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "connection.h"
#include "gui_fixture.h"
#include "hid_memory.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Records what the window showed at the moment each message box appeared, so
// a test can tell what came before the box and what after it.
class StateAtBoxShown : public QObject {
 public:
  // Installed on the application object, the filter sees the events of every object in the GUI
  // thread, so a message box created deep inside a click handler is noticed too.
  explicit StateAtBoxShown(TForm1& window) : window_(window) {
    qApp->installEventFilter(this);
  }
  ~StateAtBoxShown() override { qApp->removeEventFilter(this); }
  std::vector<std::string> states;

 protected:
  // Runs before the box itself gets its Show event, while the click handler that opened it is
  // still waiting. Returning false lets the event go on, so the box appears as usual.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && qobject_cast<QMessageBox*>(watched) != nullptr) {
      // One string per box, as frequency|check|log. A window straight after Reset gives
      // "---|---|".
      states.push_back(window_.lbfreq->text().toStdString() + "|" +
                       window_.lbcheck->text().toStdString() + "|" +
                       window_.Memo1->toPlainText().toStdString());
    }
    return false;
  }

 private:
  TForm1& window_;
};

// Expected on the wire: the message framed as the bridge frames its replies,
// which is the same chunking the tool uses for requests.
std::vector<Report> Framed(const Bytes& message) {
  // Takes only the report out of each read step. The result compares directly with
  // Bridge().written, so the number, order and padding of the reports are checked along with the
  // message bytes.
  std::vector<Report> reports;
  for (const ReadStep& step : ReplyReports(message)) reports.push_back(step.report);
  return reports;
}

// Every line gets a newline, the last one included, because the log's text ends with one after
// each entry.
std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// Replaces the box's text through the clipboard with Ctrl+A, Ctrl+V, as a
// user pastes.
void Paste(QLineEdit* edit, const QString& text) {
  // Ctrl+A selects the old text first, so the paste replaces it instead of being inserted at the
  // cursor. The key presses go to the box that was just given the focus.
  QApplication::clipboard()->setText(text);
  edit->setFocus();
  QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
}

const std::string kNoBox;
const std::string kDivision = "Floating point division by zero.";
// Compared character for character with the box's text, so this spelling has to follow the
// window's.
const std::string kLength = "INVAILD MSG LENGTH";

// Each test gets a shown window on one in-memory bridge. The usual cycle for a case is Reset,
// Answer, fill the edit boxes, ClickCatching, then compare Bridge().written, the captions, the log
// and the box.
class WindowActions : public WindowTest {
 protected:
  // Leaves the bridge unopened. A test that needs it open calls Open itself, and BeforeOpenDevice
  // depends on being able to leave that out.
  void SetUp() override { Show(hid_); }

  FakeInterface& Bridge() { return hid_.at(0); }

  // Opens the bridge through "OpenDevice", as a user does.
  void Open() {
    // Expects boxes_ to be empty beforehand. The box it collects stays in boxes_, so Reset has to
    // run before the first case looks at BoxText. A failed ASSERT here returns from Open only, not
    // from the calling test.
    ClickCatching(form().BtnOpenDevice);
    ASSERT_EQ(boxes_.size(), 1u);
    ASSERT_EQ(boxes_[0].text, "DEVICE OPENNED");
    ASSERT_NE(DeviceHandle, NoDevice);
  }

  // A fresh start for the next case of a table.
  void Reset() {
    // Drops whatever the last case left unread, so an unused answer cannot reach the next request.
    // The captions go back to "---", which makes an untouched caption recognisable. The edit boxes
    // and the open handle keep their state, and some tests rely on that.
    Bridge().written.clear();
    Bridge().answers.clear();
    Bridge().waiting.clear();
    boxes_.clear();
    form().lbfreq->setText("---");
    form().lbcheck->setText("---");
    form().Memo1->clear();
  }

  // The bridge's next answer: a reply message, or a failed read.
  void Answer(const std::optional<Bytes>& reply) {
    // Each call adds one answer to the end of the queue, so several calls before several clicks
    // are used in order. An empty Bytes is a reply of zero length and differs from nullopt, which
    // makes the read fail.
    if (reply) {
      Bridge().answers.push_back(ReplyReports(*reply));
    } else {
      Bridge().answers.push_back({ReadStep::Fail()});
    }
  }

  // The catcher has to exist before the click, because a modal box keeps the click from returning
  // until someone answers it. Its records are copied out before it goes away. They are appended,
  // so boxes from several clicks add up until Reset.
  void ClickCatching(QPushButton* button) {
    MessageBoxCatcher catcher;
    Click(button);
    boxes_.insert(boxes_.end(), catcher.boxes().begin(), catcher.boxes().end());
  }

  // The one box the click showed, or kNoBox; a second box is a failure.
  std::string BoxText() const {
    EXPECT_LE(boxes_.size(), 1u);
    return boxes_.empty() ? kNoBox : boxes_[0].text;
  }

  // Without a box this gives NoIcon, the same as IconFor(kNoBox), so tables can compare the icon
  // in every case. Only BoxText tells a missing box from one without an icon.
  QMessageBox::Icon BoxIcon() const {
    return boxes_.empty() ? QMessageBox::NoIcon : boxes_[0].icon;
  }

  std::string Log() { return form().Memo1->toPlainText().toStdString(); }
  std::string Frequency() { return form().lbfreq->text().toStdString(); }
  std::string CheckCaption() { return form().lbcheck->text().toStdString(); }

  // The window gets this object by reference. The base class's TearDown destroys the window before
  // this member is destroyed, so the window never outlives its bridge.
  MemoryHid hid_{{FakeInterface{"/dev/hidraw3", BridgeVendorId, BridgeProductId}}};
  std::vector<ShownBox> boxes_;
};

// Errors escaping a handler carry the stop icon; the action's own refusals
// and the device texts do not.
QMessageBox::Icon IconFor(const std::string& text) {
  // Conversion errors quote the typed text, as in "'abc' is not a valid integer value.", so they
  // are found by their fixed part. The length message matches neither test and yields NoIcon.
  return text.find("is not a valid integer value") != std::string::npos ||
                 text == kDivision
             ? QMessageBox::Critical
             : QMessageBox::NoIcon;
}

// The expected values agree with dividing 60,000,000 by the frequency, rounding, and halving the
// result into two equal counts. 350000 gives 171, so 85 and 85, and the caption is 60,000,000 /
// 170 = 352941. The rounded quotient must lie between 60 and 120000: 1008403 gives 59.50002,
// rounds to 60 and passes, while 1008404 gives 59.49996, rounds to 59 and is refused.
TEST_F(WindowActions, SetSclWorkedExamples) {
  struct Case {
    std::string text;
    std::optional<Bytes> request;  // empty: nothing sent
    std::string caption;           // with a bridge that echoes the counts
    std::string box;
  };
  // After the two leading bytes come two 16-bit counts, low byte first: 0x2C, 0x01 is 0x012C, or
  // 300. Two counts of 300 make 60,000,000 / 600 = 100000 Hz.
  const Bytes p300 = {0x03, 0x00, 0x2C, 0x01, 0x2C, 0x01};
  const Bytes p30 = {0x03, 0x00, 0x1E, 0x00, 0x1E, 0x00};
  const Case cases[] = {
      {"100000", p300, "100000", kNoBox},
      {"400000", Bytes{0x03, 0x00, 0x4B, 0x00, 0x4B, 0x00}, "400000", kNoBox},
      {"350000", Bytes{0x03, 0x00, 0x55, 0x00, 0x55, 0x00}, "352941", kNoBox},
      {"700000", Bytes{0x03, 0x00, 0x2B, 0x00, 0x2B, 0x00}, "697674", kNoBox},
      {"960000", Bytes{0x03, 0x00, 0x1F, 0x00, 0x1F, 0x00}, "967742", kNoBox},
      {"1000000", p30, "1000000", kNoBox},
      {"1008403", p30, "1000000", kNoBox},
      {"1008404", std::nullopt, "ERROR", kNoBox},
      {"500", Bytes{0x03, 0x00, 0x60, 0xEA, 0x60, 0xEA}, "500", kNoBox},
      {"499", std::nullopt, "ERROR", kNoBox},
      {"300", std::nullopt, "ERROR", kNoBox},
      {"1", std::nullopt, "ERROR", kNoBox},
      {"$186A0", p300, "100000", kNoBox},
      // Not integers: the default 100000.
      {"250000 ", p300, "100000", kNoBox},
      {"abc", p300, "100000", kNoBox},
      {"", p300, "100000", kNoBox},
      {"1e6", p300, "100000", kNoBox},
      {"2147483648", p300, "100000", kNoBox},
      {"-", p300, "100000", kNoBox},
      {"-$10", p300, "100000", kNoBox},
      {"+0x10", p300, "100000", kNoBox},
      {"   400000", Bytes{0x03, 0x00, 0x4B, 0x00, 0x4B, 0x00}, "400000", kNoBox},
      {"$F4240", p30, "1000000", kNoBox},
      {"0xF4240", p30, "1000000", kNoBox},
      {"0XF4240", p30, "1000000", kNoBox},
      {"xF4240", p30, "1000000", kNoBox},
      // Negative entries read as frequencies above 2 GHz.
      {"-5", std::nullopt, "ERROR", kNoBox},
      {"-1", std::nullopt, "ERROR", kNoBox},
      {"-2147483648", std::nullopt, "ERROR", kNoBox},
      {"$FFFFFFFF", std::nullopt, "ERROR", kNoBox},
      // Zero: the division-by-zero message, the caption kept.
      {"0", std::nullopt, "---", kDivision},
      {"-0", std::nullopt, "---", kDivision},
      {"+0", std::nullopt, "---", kDivision},
      {"$0", std::nullopt, "---", kDivision},
      {"0x0", std::nullopt, "---", kDivision},
  };
  Open();
  for (const Case& c : cases) {
    SCOPED_TRACE("Edit1 '" + c.text + "'");
    Reset();
    // The request starts with 0x03, which is also what a good SetSCL reply starts with, so sending
    // it back unchanged works as a reply. Refused entries get no answer because they must not send
    // anything.
    if (c.request) Answer(*c.request);  // echo
    form().Edit1->setText(QString::fromStdString(c.text));
    ClickCatching(form().BtnSetSCL);
    // For a refused entry the empty list proves that nothing was sent, not even a first report.
    EXPECT_EQ(Bridge().written, c.request ? Framed(*c.request) : std::vector<Report>{});
    EXPECT_EQ(Frequency(), c.caption);
    EXPECT_EQ(BoxText(), c.box);
    EXPECT_EQ(BoxIcon(), IconFor(c.box));
  }
}

// The caption is 60,000,000 divided by the sum of the two counts in the reply, with exact halves
// rounded to the even number: 1536 gives 39062.5 and shows 39062, while 512 gives 117187.5 and
// shows 117188. A sum of zero raises the division error and keeps the caption. A reply must start
// with the request's own first byte, otherwise the caption is ERROR.
TEST_F(WindowActions, ClockShownFromTheReply) {
  struct Case {
    QPushButton* TForm1::*button;
    std::optional<Bytes> reply;  // empty: the read fails
    std::string caption;
    std::string box;
  };
  // Pointers to members let the table name a button without a window; form().*c.button finds the
  // real one at the click.
  const auto get = &TForm1::BtnGetSCL;
  const auto set = &TForm1::BtnSetSCL;
  const Case cases[] = {
      {get, Bytes{0x04, 0x00, 0x2C, 0x01, 0x2C, 0x01}, "100000", kNoBox},     // 300+300
      {get, Bytes{0x04, 0x00, 0x28, 0x00, 0x14, 0x00}, "1000000", kNoBox},    // 40+20
      {get, Bytes{0x04, 0x00, 0x00, 0x03, 0x00, 0x03}, "39062", kNoBox},      // 768+768
      {get, Bytes{0x04, 0x00, 0x00, 0x01, 0x00, 0x01}, "117188", kNoBox},     // 256+256
      {get, Bytes{0x04, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}, "458", kNoBox},        // 65535+65535
      {get, Bytes{0x04, 0x00, 0x01, 0x00, 0x00, 0x00}, "60000000", kNoBox},   // 1+0
      {get, Bytes{0x04, 0x00, 0x00, 0x00, 0x00, 0x00}, "---", kDivision},     // 0+0
      {get, Bytes{0x04}, "---", kDivision},  // one byte: both counts zero
      {get, Bytes{0x03, 0x00, 0x2C, 0x01, 0x2C, 0x01}, "ERROR", kNoBox},
      {get, Bytes{}, "ERROR", kNoBox},
      {get, std::nullopt, "ERROR", kNoBox},
      // SetSCL shows what the bridge reports, not what was typed.
      {set, Bytes{0x03, 0x00, 0x00, 0x03, 0x00, 0x03}, "39062", kNoBox},
      {set, Bytes{0x03, 0x00, 0x00, 0x00, 0x00, 0x00}, "---", kDivision},
      {set, Bytes{0x04, 0x00, 0x2C, 0x01, 0x2C, 0x01}, "ERROR", kNoBox},
      {set, Bytes{0x02, 0x00, 0x2C, 0x01, 0x2C, 0x01}, "ERROR", kNoBox},
      {set, Bytes{}, "ERROR", kNoBox},
      {set, std::nullopt, "ERROR", kNoBox},
  };
  Open();
  for (const Case& c : cases) {
    const bool isGet = c.button == get;
    // Several cases share a caption, so the trace gives the row's index in the table.
    SCOPED_TRACE(std::string(isGet ? "GetSCL" : "SetSCL") + " case " +
                 std::to_string(&c - cases));
    Reset();
    // Edit1 is never changed in this test, so SetSCL sends the counts for its initial text 100000,
    // which are 300 and 300, whatever the reply says.
    Answer(c.reply);
    ClickCatching(form().*c.button);
    // The whole request goes out in every case.
    const Bytes request = isGet ? Bytes{0x04} : Bytes{0x03, 0x00, 0x2C, 0x01, 0x2C, 0x01};
    EXPECT_EQ(Bridge().written, Framed(request));
    EXPECT_EQ(Frequency(), c.caption);
    EXPECT_EQ(BoxText(), c.box);
  }
}

// The text is read as hexadecimal with a "$" put in front, which is why "0x40" and " 40" fail and
// why the error quotes '$...'. Only the low byte is kept and its lowest bit is cleared: "1A0"
// gives A0, "41" gives 40 and FFFFFFFF gives FE. Nine digits no longer fit in 32 bits and are
// refused.
TEST_F(WindowActions, AddressTexts) {
  struct Case {
    std::string text;
    std::optional<std::uint8_t> address;  // empty: the conversion error
  };
  const Case cases[] = {
      {"40", 0x40},   {"41", 0x40},         {"a0", 0xA0},  {"A0", 0xA0},
      {"1A0", 0xA0},  {"0040", 0x40},       {"FFFFFFFF", 0xFE},
      {"", {}},       {"0x40", {}},         {" 40", {}},   {"40 ", {}},
      {"100000000", {}}, {"4G", {}},
  };
  Open();
  for (const Case& c : cases) {
    SCOPED_TRACE("Edit4 '" + c.text + "'");
    const std::string error = "'$" + c.text + "' is not a valid integer value.";
    form().Edit4->setText(QString::fromStdString(c.text));

    // Check, Write and Read all derive the byte the same way, first.
    struct Action {
      QPushButton* button;
      Bytes request;
      Bytes reply;
    };
    // The 0 only fills the requests of a refused address, and those requests are never compared.
    const std::uint8_t a = c.address.value_or(0);
    // Built anew for each address because the requests contain it. Write and Read carry a count of
    // 1, low byte first. Their replies hold the count in bytes 4 and 5, and the read data starts
    // at byte 6.
    const Action actions[] = {
        {form().Btnchkslv, {0x07, a}, {0x07, 0x00, 0x01}},
        {form().BtnWrite, {0x01, a, 0x01, 0x00, 0xAB}, {0x01, 0, 0, 0, 1, 0}},
        {form().BtnRead, {0x02, a, 0x01, 0x00}, {0x02, 0, 0, 0, 1, 0, 0x5A}},
    };
    // Both boxes hold valid text, so the address is the only thing that can be refused in this
    // loop.
    form().Edit2->setText("AB");
    form().Edit3->setText("1");
    for (const Action& action : actions) {
      Reset();
      Answer(action.reply);
      ClickCatching(action.button);
      if (c.address) {
        EXPECT_EQ(Bridge().written, Framed(action.request));
        EXPECT_EQ(BoxText(), kNoBox);
      } else {
        // The conversion fails before anything is sent, and the error leaves the handler at once,
        // so neither the caption nor the log gets the action's own failure text.
        EXPECT_TRUE(Bridge().written.empty());
        EXPECT_EQ(BoxText(), error);
        EXPECT_EQ(BoxIcon(), QMessageBox::Critical);
        EXPECT_EQ(CheckCaption(), "---");
        EXPECT_EQ(Log(), "");
      }
    }
  }

  // A bad address is reported before the other box is looked at.
  Reset();
  // Both boxes are bad here: the empty Edit2 alone would give the length message, so the address
  // text in the box shows which one was examined first.
  form().Edit4->setText("4G");
  form().Edit2->setText("");
  ClickCatching(form().BtnWrite);
  EXPECT_EQ(BoxText(), "'$4G' is not a valid integer value.");
  Reset();
  // Edit4 still holds "4G", since Reset leaves the edit boxes alone.
  form().Edit3->setText("abc");
  ClickCatching(form().BtnRead);
  EXPECT_EQ(BoxText(), "'$4G' is not a valid integer value.");
}

// Only a third byte of exactly 1 means OK; 0 and 2 both give BAD. A reply of just 0x07 counts its
// absent byte as zero and gives BAD too, while a wrong first byte, an empty reply or a failed read
// gives ERROR. The address sent is Edit4's initial 40.
TEST_F(WindowActions, CheckReplies) {
  const std::pair<std::optional<Bytes>, std::string> cases[] = {
      {Bytes{0x07, 0x00, 0x01}, "OK"},
      {Bytes{0x07, 0x00, 0x00}, "BAD"},
      {Bytes{0x07, 0x00, 0x02}, "BAD"},
      {Bytes{0x07}, "BAD"},
      {Bytes{0x03, 0x00, 0x01}, "ERROR"},
      {Bytes{}, "ERROR"},
      {std::nullopt, "ERROR"},
  };
  Open();
  for (const auto& [reply, caption] : cases) {
    SCOPED_TRACE("expected " + caption);
    Reset();
    Answer(reply);
    ClickCatching(form().Btnchkslv);
    EXPECT_EQ(Bridge().written, Framed({0x07, 0x40}));
    EXPECT_EQ(CheckCaption(), caption);
    EXPECT_EQ(BoxText(), kNoBox);
  }
}

TEST_F(WindowActions, ScanReplies) {
  Bytes fullCount(128, 0x42);
  // The second byte is the device count and the addresses follow it. 128 bytes leave room for 126
  // addresses, so a count of 127 is refused as a whole. A count that fits but exceeds what arrived
  // is accepted, as with 3 devices and one address: the rest show as 0x00.
  fullCount[0] = 0x05;
  fullCount[1] = 127;  // more than the buffer holds
  const std::pair<std::optional<Bytes>, std::vector<std::string>> cases[] = {
      {Bytes{0x05, 0x00}, {"0 DEVICES FOUND:"}},
      {Bytes{0x05, 0x02, 0x40, 0xA0}, {"2 DEVICES FOUND:", "[0x40] [0xA0] "}},
      {Bytes{0x05, 0x01, 0xAB}, {"1 DEVICES FOUND:", "[0xAB] "}},
      {Bytes{0x05, 0x03, 0x40}, {"3 DEVICES FOUND:", "[0x40] [0x00] [0x00] "}},
      {Bytes{0x04, 0x02, 0x40, 0xA0}, {"UNABLE TO SCAN"}},
      {Bytes{}, {"UNABLE TO SCAN"}},
      {std::nullopt, {"UNABLE TO SCAN"}},
      {fullCount, {"UNABLE TO SCAN"}},
  };
  Open();
  for (const auto& [reply, lines] : cases) {
    SCOPED_TRACE("expected " + lines[0]);
    Reset();
    Answer(reply);
    ClickCatching(form().BtnScan);
    EXPECT_EQ(Bridge().written, Framed({0x05}));
    EXPECT_EQ(Log(), Lines(lines));
    EXPECT_EQ(BoxText(), kNoBox);
  }

  // Two scans append one after the other.
  Reset();
  // Both answers are queued up front and each scan takes one, so the second scan must not read
  // what belongs to the first.
  Answer(Bytes{0x05, 0x01, 0x40});
  Answer(Bytes{0x05, 0x00});
  ClickCatching(form().BtnScan);
  ClickCatching(form().BtnScan);
  EXPECT_EQ(Log(), Lines({"1 DEVICES FOUND:", "[0x40] ", "0 DEVICES FOUND:"}));
}

// The text is cut into pairs from the left and a single character left over is dropped: "0102030"
// gives three bytes. Between 1 and 2047 whole pairs are allowed, so 4095 characters still pass and
// 4096 do not. Pairs in "01 02" are "01" and " 0", and the second is what the error quotes.
TEST_F(WindowActions, WriteDataTexts) {
  struct Case {
    std::string name;
    std::string text;
    std::optional<Bytes> data;  // empty: refused with box
    std::string box;
  };
  Bytes all(2047);
  std::string hex4094;
  for (std::size_t i = 0; i < all.size(); ++i) {
    // Multiplying by 7 runs through all 256 byte values before repeating, so neighbouring reports
    // carry different data and a lost or swapped one shows up.
    all[i] = static_cast<std::uint8_t>(i * 7);
    // Two hex digits and the terminating zero.
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02x", all[i]);
    hex4094 += pair;
  }
  const Case cases[] = {
      {"default", "00010203040506070809", Bytes{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, kNoBox},
      {"odd tail", "0102030", Bytes{0x01, 0x02, 0x03}, kNoBox},
      {"mixed case", "aBcD", Bytes{0xAB, 0xCD}, kNoBox},
      {"empty", "", std::nullopt, kLength},
      {"one character", "0", std::nullopt, kLength},
      {"blank in a pair", "01 02", std::nullopt, "'$ 0' is not a valid integer value."},
      {"not hex", "0G", std::nullopt, "'$0G' is not a valid integer value."},
      {"sign", "+1", std::nullopt, "'$+1' is not a valid integer value."},
      {"4094 characters", hex4094, all, kNoBox},
      {"4095 characters", hex4094 + "F", all, kNoBox},
      {"4096 characters", hex4094 + "FF", std::nullopt, kLength},
  };
  Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    // The same reply of 10 bytes serves every length, because the log line repeats the bridge's
    // count and not the number of bytes sent.
    Answer(Bytes{0x01, 0x00, 0x00, 0x00, 0x0A, 0x00});
    form().Edit2->setText(QString::fromStdString(c.text));
    ClickCatching(form().BtnWrite);
    if (c.data) {
      // The count goes low byte first: 2047 is 0x07FF and is sent as FF 07.
      Bytes request = {0x01, 0x40, static_cast<std::uint8_t>(c.data->size() & 0xFF),
                       static_cast<std::uint8_t>(c.data->size() >> 8)};
      request.insert(request.end(), c.data->begin(), c.data->end());
      EXPECT_EQ(Bridge().written, Framed(request));
      // 2047 data bytes and 4 leading bytes make a message of 2051 bytes. The fixed number checks
      // the chunking without relying on Framed.
      if (c.data->size() == 2047) {
        EXPECT_EQ(Bridge().written.size(), 35u);
      }
      EXPECT_EQ(Log(), Lines({"10 BYTES WRITTEN"}));
    } else {
      EXPECT_TRUE(Bridge().written.empty());
      EXPECT_EQ(Log(), "");
    }
    EXPECT_EQ(BoxText(), c.box);
    EXPECT_EQ(BoxIcon(), IconFor(c.box));
  }
}

// The count is taken from bytes 4 and 5, low byte first, and is not checked against the 2 bytes
// sent, so FF FF is logged as 65535. A one-byte reply counts as 0 written, since absent bytes read
// as zero.
TEST_F(WindowActions, WriteReplies) {
  const std::pair<std::optional<Bytes>, std::string> cases[] = {
      {Bytes{0x01, 0x00, 0x00, 0x00, 0x0A, 0x00}, "10 BYTES WRITTEN"},
      {Bytes{0x01, 0x00, 0x00, 0x00, 0xFF, 0xFF}, "65535 BYTES WRITTEN"},
      {Bytes{0x01}, "0 BYTES WRITTEN"},
      {Bytes{0x02, 0x00, 0x00, 0x00, 0x0A, 0x00}, "UNABLE TO WRITE"},
      {Bytes{}, "UNABLE TO WRITE"},
      {std::nullopt, "UNABLE TO WRITE"},
  };
  Open();
  // Set once for all cases, as Reset does not touch the edit boxes.
  form().Edit2->setText("0102");
  for (const auto& [reply, line] : cases) {
    SCOPED_TRACE(line);
    Reset();
    Answer(reply);
    ClickCatching(form().BtnWrite);
    EXPECT_EQ(Bridge().written, Framed({0x01, 0x40, 0x02, 0x00, 0x01, 0x02}));
    EXPECT_EQ(Log(), Lines({line}));
    EXPECT_EQ(BoxText(), kNoBox);
  }
}

// Text that is not an integer gives the conversion error, while an integer outside 1 to 2047 gives
// the length message. 65537 checks that the range is tested on the full number: cut to 16 bits it
// would be 1 and pass. Unlike SetSCL, nothing falls back to a default.
TEST_F(WindowActions, ReadCountTexts) {
  struct Case {
    std::string text;
    std::optional<std::uint16_t> count;  // empty: refused with box
    std::string box;
  };
  const Case cases[] = {
      {"10", 10, kNoBox},      {"  10", 10, kNoBox},   {"+10", 10, kNoBox},
      {"$10", 16, kNoBox},     {"x10", 16, kNoBox},    {"0x10", 16, kNoBox},
      {"1", 1, kNoBox},        {"2047", 2047, kNoBox},
      {"0", {}, kLength},      {"2048", {}, kLength},  {"-5", {}, kLength},
      {"65537", {}, kLength},
      {"10 ", {}, "'10 ' is not a valid integer value."},
      {"abc", {}, "'abc' is not a valid integer value."},
  };
  Open();
  for (const Case& c : cases) {
    SCOPED_TRACE("Edit3 '" + c.text + "'");
    Reset();
    // A reply with a count of 0 keeps the log to one line, so the same expectation fits every
    // requested count.
    Answer(Bytes{0x02, 0x00, 0x00, 0x00, 0x00, 0x00});
    form().Edit3->setText(QString::fromStdString(c.text));
    ClickCatching(form().BtnRead);
    if (c.count) {
      const std::uint16_t n = *c.count;
      EXPECT_EQ(Bridge().written,
                Framed({0x02, 0x40, static_cast<std::uint8_t>(n & 0xFF),
                        static_cast<std::uint8_t>(n >> 8)}));
      EXPECT_EQ(Log(), Lines({"0 BYTES READ:"}));
    } else {
      EXPECT_TRUE(Bridge().written.empty());
      EXPECT_EQ(Log(), "");
    }
    EXPECT_EQ(BoxText(), c.box);
    EXPECT_EQ(BoxIcon(), IconFor(c.box));
  }
}

// Edit boxes have no length limit: a text longer than Qt's default maximum
// of 32767 characters arrives whole. Cut there, 33,000 zeros and "41" would
// read as address 00 and count 0.
TEST_F(WindowActions, PastedTextsLongerThanQtsDefaultLimitArriveWhole) {
  const QString zeros(33000, u'0');
  Open();
  // All four boxes are filled although only Edit4 and Edit3 are used below. The length of 33002
  // also shows that the initial text was replaced, not added to.
  for (QLineEdit* edit : {form().Edit1, form().Edit2, form().Edit3, form().Edit4}) {
    SCOPED_TRACE(edit->objectName().toStdString());
    Paste(edit, zeros + QStringLiteral("41"));
    EXPECT_EQ(edit->text().size(), 33002);
  }

  Reset();
  Answer(Bytes{0x07, 0x00, 0x01});
  ClickCatching(form().Btnchkslv);
  // Edit4 reads the digits as hexadecimal 41, and clearing the lowest bit gives 0x40.
  EXPECT_EQ(Bridge().written, Framed({0x07, 0x40}));
  EXPECT_EQ(CheckCaption(), "OK");

  Reset();
  Answer(Bytes{0x02, 0x00, 0x00, 0x00, 0x00, 0x00});
  ClickCatching(form().BtnRead);
  // Edit3 reads the same digits as decimal, so the count is 41 and not 0x41.
  EXPECT_EQ(Bridge().written, Framed({0x02, 0x40, 41, 0x00}));
  EXPECT_EQ(BoxText(), kNoBox);
}

// The count in bytes 4 and 5 may be smaller than the 10 asked for by Edit3's initial text, but not
// larger. Data bytes that did not arrive are shown as 0x00: a count of 2 with one byte gives
// [0x41] [0x00].
TEST_F(WindowActions, ReadReplies) {
  const std::pair<std::optional<Bytes>, std::vector<std::string>> cases[] = {
      {Bytes{0x02, 0x00, 0x00, 0x00, 0x03, 0x00, 0xDE, 0xAD, 0xBE},
       {"3 BYTES READ:", "[0xDE] [0xAD] [0xBE] "}},
      {Bytes{0x02, 0x00, 0x00, 0x00, 0x00, 0x00}, {"0 BYTES READ:"}},
      {Bytes{0x02, 0x00, 0x00, 0x00, 0x02, 0x00, 0x41}, {"2 BYTES READ:", "[0x41] [0x00] "}},
      {Bytes{0x02, 0x00, 0x00, 0x00, 0x0B, 0x00}, {"UNABLE TO READ"}},  // 11 of 10
      {Bytes{0x01, 0x00, 0x00, 0x00, 0x03, 0x00, 0xDE, 0xAD, 0xBE}, {"UNABLE TO READ"}},
      {Bytes{}, {"UNABLE TO READ"}},
      {std::nullopt, {"UNABLE TO READ"}},
  };
  Open();
  for (const auto& [reply, lines] : cases) {
    SCOPED_TRACE("expected " + lines[0]);
    Reset();
    Answer(reply);
    ClickCatching(form().BtnRead);
    EXPECT_EQ(Log(), Lines(lines));
    EXPECT_EQ(BoxText(), kNoBox);
  }

  // The defaults: one report 00 01 04 00 00 02 40 0A 00, then zeros.
  Reset();
  Answer(Bytes{0x02, 0x00, 0x00, 0x00, 0x00, 0x00});
  ClickCatching(form().BtnRead);
  // Written out byte by byte instead of through Framed, so this check would also catch a change in
  // the framing that both sides share. The message itself is the last four bytes of head: 02 40 0A
  // 00.
  Report expected{};
  const Bytes head = {0x00, 0x01, 0x04, 0x00, 0x00, 0x02, 0x40, 0x0A, 0x00};
  std::copy(head.begin(), head.end(), expected.begin());
  EXPECT_EQ(Bridge().written, std::vector<Report>{expected});
}

TEST_F(WindowActions, BeforeOpenDevice) {
  // No handle: the write fails with the system's text for a bad handle,
  // shown first, then the action's own failure output.
  const std::string badHandle = std::strerror(EBADF);
  // Each action reports failure in one place only, so every row also checks that the other two
  // stay untouched.
  struct Case {
    QPushButton* TForm1::*button;
    std::string frequency;
    std::string check;
    std::string log;
  };
  const Case cases[] = {
      {&TForm1::BtnGetSCL, "ERROR", "---", ""},
      {&TForm1::BtnSetSCL, "ERROR", "---", ""},
      {&TForm1::Btnchkslv, "---", "ERROR", ""},
      {&TForm1::BtnScan, "---", "---", "UNABLE TO SCAN\n"},
      {&TForm1::BtnWrite, "---", "---", "UNABLE TO WRITE\n"},
      {&TForm1::BtnRead, "---", "---", "UNABLE TO READ\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frequency + c.check + c.log);
    Reset();
    // Created after Reset and for one click only, so states holds just this case's box.
    StateAtBoxShown before(form());
    ClickCatching(form().*c.button);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text, badHandle);
    EXPECT_EQ(boxes_[0].icon, QMessageBox::NoIcon);
    EXPECT_EQ(before.states, std::vector<std::string>{"---|---|"});  // nothing shown yet
    EXPECT_EQ(Frequency(), c.frequency);
    EXPECT_EQ(CheckCaption(), c.check);
    EXPECT_EQ(Log(), c.log);
    EXPECT_TRUE(Bridge().written.empty());
  }
}

}  // namespace
