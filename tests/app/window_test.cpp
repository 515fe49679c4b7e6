// The main window itself: layout, defaults and focus, the output operations,
// the error display, "Clear", the device buttons, and whole runs on the
// simulated bridge.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTest>
#include <stdexcept>

#include "connection.h"
#include "designed_layout.h"
#include "error_display.h"
#include "gui_fixture.h"
#include "hid_memory.h"
#include "program_title.h"
#include "register_file.h"
#include "sim_hid.h"

namespace {

using ::testing::ElementsAre;

// Carries the vendor and product ids that the open action looks for. A test makes a foreign device
// of it by changing one id afterwards, as the open and close test does with the product id.
FakeInterface Bridge(const std::string& path) {
  FakeInterface bridge;
  bridge.path = path;
  bridge.vendorId = BridgeVendorId;
  bridge.productId = BridgeProductId;
  return bridge;
}

std::string LogText(TForm1& form) { return form.Memo1->toPlainText().toStdString(); }

QScrollArea* ScrollArea(TForm1& form) { return form.findChild<QScrollArea*>(); }

// One designed control in Qt terms. The rows keep the order of DesignedControls, and the layout
// test pairs them by index with the window's members, so the two orders must stay the same.
struct ControlRow {
  const char* name;
  const char* kind;
  QRect geometry;  // labels: only the top left is designed, the size follows the caption
  const char* text;
  int tab;  // -1: takes no focus
};

// The result is compared with the meta-object's class name, which is the exact class: a control
// changed to a subclass with its own Q_OBJECT would no longer match here.
const char* QtClassOf(DesignedKind kind) {
  switch (kind) {
    case DesignedKind::PushButton: return "QPushButton";
    case DesignedKind::EditBox: return "QLineEdit";
    case DesignedKind::Label: return "QLabel";
    case DesignedKind::LogBox: return "QPlainTextEdit";
  }
  return "";
}

// The designed controls as Qt shows them.
const std::vector<ControlRow> Layout = [] {
  std::vector<ControlRow> rows;
  for (const DesignedControl& c : DesignedControls) {
    // A label gets a 0 by 0 rectangle in place of its designed size. That makes QRect::isEmpty()
    // true, which is how the layout test picks out the labels and compares them with their size
    // hint instead.
    const bool label = c.kind == DesignedKind::Label;
    rows.push_back({c.name, QtClassOf(c.kind),
                    QRect(c.left, c.top, label ? 0 : c.width, label ? 0 : c.height),
                    c.text, c.tab});
  }
  return rows;
}();

// Tries one control class after another, since the four have no common text method. A control of
// another class gives a marker text, so the comparison with the designed text fails visibly
// instead of crashing.
QString TextOf(QWidget* control) {
  if (auto* button = qobject_cast<QPushButton*>(control)) return button->text();
  if (auto* label = qobject_cast<QLabel*>(control)) return label->text();
  if (auto* edit = qobject_cast<QLineEdit*>(control)) return edit->text();
  if (auto* memo = qobject_cast<QPlainTextEdit*>(control)) return memo->toPlainText();
  return QStringLiteral("<unknown kind>");
}

TEST_F(WindowTest, ControlsAtTheirPlacesWithDefaultsTabOrderAndFocus) {
  MemoryHid hid;
  Show(hid);
  TForm1& f = form();
  // Written out in the order of the designed table. A new control needs its entry at the same
  // position in both; the object names compared below show a pair that has slipped.
  QWidget* const declared[] = {f.BtnOpenDevice, f.BtnGetSCL, f.lbfreq,  f.BtnSetSCL,
                               f.Edit1,         f.BtnWrite,  f.Edit2,   f.BtnRead,
                               f.Edit3,         f.Label1,    f.Edit4,   f.Label2,
                               f.BtnScan,       f.Btnchkslv, f.Memo1,   f.lbcheck,
                               f.BtnCloseDevice, f.BtnClear};
  // Fatal on purpose: the loop indexes declared by the rows of Layout and would run past the array
  // if the table were longer.
  ASSERT_EQ(std::size(declared), Layout.size());

  // One slot for each control that takes focus: eighteen less the four labels. at() throws for a
  // tab number of 14 or more, and a slot left unfilled shows up as a difference when the walk is
  // compared at the end.
  std::vector<std::string> expectedTabOrder(14);
  for (std::size_t i = 0; i < Layout.size(); ++i) {
    const ControlRow& row = Layout[i];
    SCOPED_TRACE(row.name);
    QWidget* control = declared[i];
    EXPECT_EQ(control->objectName().toStdString(), row.name);
    EXPECT_STREQ(control->metaObject()->className(), row.kind);
    EXPECT_EQ(control->pos(), row.geometry.topLeft());
    if (row.geometry.isEmpty())
      EXPECT_EQ(control->size(), control->sizeHint()) << "label sized to its caption";
    else
      EXPECT_EQ(control->size(), row.geometry.size());
    EXPECT_EQ(TextOf(control).toStdString(), row.text);
    EXPECT_FALSE(TextOf(control).contains(u'&')) << "no accelerators";
    if (row.tab < 0)
      EXPECT_EQ(control->focusPolicy(), Qt::NoFocus);
    else
      expectedTabOrder.at(row.tab) = row.name;
    // Either flag would let Enter press the button when the window is a dialog, so both have to be
    // off for Enter to do nothing by itself.
    if (auto* button = qobject_cast<QPushButton*>(control)) {
      EXPECT_FALSE(button->isDefault());
      EXPECT_FALSE(button->autoDefault());
    }
  }

  // Focus on "OpenDevice" when the window first becomes active, then Tab
  // walks the table's order and comes back round.
  f.activateWindow();
  // QApplication::focusWidget() is null while no window of the program is active, and the walk
  // below dereferences it.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
  ASSERT_EQ(QApplication::focusWidget(), f.BtnOpenDevice);
  std::vector<std::string> tabbed;
  // Each step notes the focused control before it presses Tab. Step 0 therefore notes
  // "OpenDevice", and the fourteenth Tab leaves the last control, so the focus must be back at the
  // first one after the loop.
  for (int step = 0; step < 14; ++step) {
    tabbed.push_back(QApplication::focusWidget()->objectName().toStdString());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  }
  EXPECT_EQ(tabbed, expectedTabOrder);
  EXPECT_EQ(QApplication::focusWidget(), f.BtnOpenDevice);
}

TEST_F(WindowTest, WindowCaptionPlaceSizeFontBackgroundAndIcon) {
  MemoryHid hid;
  Show(hid);
  TForm1& f = form();
  EXPECT_EQ(f.windowTitle().toStdString(), "Example for USB I2C Converter QF - HID API - I2C");
  // The outer size counts the frame (the offscreen platform draws a thin one).
  EXPECT_EQ(f.frameGeometry(), QRect(271, 163, 480, 425));
  // size() leaves out the frame that frameGeometry() includes. With margins of 2 pixels on each
  // side, for example, 480 x 425 outside would leave 476 x 421 inside.
  EXPECT_EQ(f.size(), QSize(480, 425).shrunkBy(f.windowHandle()->frameMargins()));
  EXPECT_TRUE(f.windowFlags() & Qt::WindowMinMaxButtonsHint);

  const QFont font = f.Memo1->font();
  EXPECT_EQ(font.pointSize(), 8);
  EXPECT_EQ(font.weight(), QFont::Normal);
  EXPECT_FALSE(font.italic());
  EXPECT_EQ(f.BtnOpenDevice->font(), f.font()) << "every control uses the window's font";
  EXPECT_EQ(f.palette().color(QPalette::Window), f.palette().color(QPalette::Button));

  // The log box: vertical scroll bar, wraps, takes typing, Tab leaves it.
  EXPECT_EQ(f.Memo1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(f.Memo1->lineWrapMode(), QPlainTextEdit::WidgetWidth);
  EXPECT_FALSE(f.Memo1->isReadOnly());
  EXPECT_TRUE(f.Memo1->tabChangesFocus());

  const QImage icon = f.windowIcon().pixmap(32, 32).toImage();
  // The loop below reads 32 by 32 pixels, and QImage::pixel has no defined result outside the
  // image, so the size has to hold before it starts.
  ASSERT_EQ(icon.size(), QSize(32, 32));
  // Counts the distinct colours that can be seen. Fully transparent pixels are skipped because
  // their colour values never reach the screen and would add to the count.
  QSet<QRgb> colours;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x)
      if (qAlpha(icon.pixel(x, y)) != 0) colours.insert(icon.pixel(x, y));
  EXPECT_GT(colours.size(), 2);
  EXPECT_LE(colours.size(), 16);
}

TEST_F(WindowTest, ScrollBarsWhenSmallerThanTheControlsEmptySpaceWhenLarger) {
  MemoryHid hid;
  Show(hid);
  TForm1& f = form();
  QScrollArea* area = ScrollArea(f);
  ASSERT_NE(area, nullptr);
  struct Case {
    QSize size;
    bool scrollBars;
  };
  // The small size stands between the two larger ones, so the last case also shows that the scroll
  // bars go away again once there is room.
  for (const Case c : {Case{{480, 425}, false}, Case{{200, 150}, true},
                       Case{{900, 700}, false}}) {
    SCOPED_TRACE(c.size.width());
    f.resize(c.size);
    // A resize leads to posted layout events, so the bars' visibility is settled only after these
    // have been delivered.
    QApplication::sendPostedEvents();
    QApplication::processEvents();
    EXPECT_EQ(area->horizontalScrollBar()->isVisible(), c.scrollBars);
    EXPECT_EQ(area->verticalScrollBar()->isVisible(), c.scrollBars);
    EXPECT_EQ(f.Memo1->geometry(), QRect(16, 176, 441, 201));
    // mapTo goes through the scroll area up to the window, while geometry() above is relative to
    // the parent. This would catch controls that were centred in a 900 pixel wide window although
    // their places on the client had not changed.
    EXPECT_EQ(f.BtnClear->mapTo(&f, QPoint()), QPoint(384, 144));
  }
}

TEST_F(WindowTest, LabelGrowsToTheRightFromItsLeftEdge) {
  MemoryHid hid;
  Show(hid);
  // The width of the start caption "---", against which the seven digits must come out wider while
  // the left edge stays at 104.
  const int before = form().lbfreq->width();
  form().SetFrequencyCaption("1008403");
  EXPECT_EQ(form().lbfreq->text().toStdString(), "1008403");
  EXPECT_EQ(form().lbfreq->x(), 104);
  EXPECT_GT(form().lbfreq->width(), before);
  EXPECT_EQ(form().lbfreq->size(), form().lbfreq->sizeHint());
  form().SetCheckCaption("OK");
  EXPECT_EQ(form().lbcheck->pos(), QPoint(424, 84));
  EXPECT_EQ(form().lbcheck->size(), form().lbcheck->sizeHint());
}

// The first character stays as it is; the rest goes to lower case.
TEST(ProgramTitleTest, FileNameWithoutFolderAndExtensionRestLowerCase) {
  // The name is cut at its first dot, so "Tool.tar.gz" gives "Tool", but a dot in a folder such as
  // "/a.b/" does not count. For "I2CTOOL.EXE" the "I" is kept and "2CTOOL" becomes "2ctool". In
  // the last case the bytes C3 84 are one UTF-8 character, which stays a capital as a whole.
  const std::pair<const char*, const char*> cases[] = {
      {"/usr/bin/usbi2c", "usbi2c"},
      {"/opt/x/usbi2c-demo", "usbi2c-demo"},
      {"I2CTOOL.EXE", "I2ctool"},
      {"/a.b/Tool.tar.gz", "Tool"},
      {"uSBI2C", "usbi2c"},
      {"/bin/.hidden", ""},
      {"\xC3\x84RGER.EXE", "\xC3\x84rger"},
  };
  for (const auto& [path, title] : cases)
    EXPECT_EQ(TitleFromProgramPath(path).toStdString(), title) << path;
}

// A button outside the window, wired the way the window wires its handlers,
// whose click raises the given failure.
TEST_F(WindowTest, ErrorDisplayShowsEscapedFailureWithFullStopRule) {
  // A full stop is added after a letter, a digit or a slash: "42" becomes "42." and "x/" becomes
  // "x/.". Nothing is added after a full stop, an exclamation mark, a blank, a closing bracket or
  // an apostrophe. The last case ends in a letter of two UTF-8 bytes, so the rule must look at
  // characters and not at bytes.
  const std::pair<std::string, std::string> cases[] = {
      {"abc", "abc."}, {"abc.", "abc."}, {"abc!", "abc!"},      {"abc ", "abc "},
      {"", ""},        {"42", "42."},    {"(abc)", "(abc)"},    {"x'", "x'"},
      {"x/", "x/."},   {"\xC3\xA9", "\xC3\xA9."},
  };
  for (const auto& [message, shown] : cases) {
    SCOPED_TRACE(message);
    QPushButton thrower(QStringLiteral("Throw"));
    // The init-capture is needed because C++17 lets no lambda capture a structured binding by
    // name. The failure has to be caught inside the handler, since an exception must not travel
    // through Qt's signal delivery.
    QObject::connect(&thrower, &QPushButton::clicked, [message = message] {
      RunShowingFailures([&] { throw std::runtime_error(message); });
    });
    // In place before the click, because the box opens and is answered while Click is still
    // running.
    MessageBoxCatcher catcher;
    Click(&thrower);
    ASSERT_EQ(catcher.boxes().size(), 1u);
    const ShownBox& box = catcher.boxes()[0];
    EXPECT_EQ(box.text, shown);
    EXPECT_EQ(box.icon, QMessageBox::Critical);
    EXPECT_EQ(box.title, ProgramTitle().toStdString());
    EXPECT_THAT(box.buttons, ElementsAre("OK"));
    EXPECT_TRUE(box.okIsDefault);
    EXPECT_TRUE(box.okIsEscape);
  }

  MessageBoxCatcher catcher;
  // A thrown int has no message to show, so the display falls back to a fixed text.
  RunShowingFailures([] { throw 42; });
  EXPECT_THAT(catcher.texts(), ElementsAre("Unknown error."));
}

TEST_F(WindowTest, ConversionErrorOfAnActionReachesTheErrorDisplay) {
  MemoryHid hid({Bridge("/dev/hidraw0")});
  Show(hid);
  // "G" is no hexadecimal digit. The text fails to convert before anything is sent, which is why
  // the check caption and the list of written reports are unchanged below.
  form().Edit4->setText(QStringLiteral("4G"));
  MessageBoxCatcher catcher;
  Click(form().Btnchkslv);
  ASSERT_EQ(catcher.boxes().size(), 1u);
  EXPECT_EQ(catcher.boxes()[0].text, "'$4G' is not a valid integer value.");
  EXPECT_EQ(catcher.boxes()[0].icon, QMessageBox::Critical);
  EXPECT_EQ(catcher.boxes()[0].title, ProgramTitle().toStdString());
  EXPECT_EQ(form().lbcheck->text().toStdString(), "---");
  EXPECT_TRUE(hid.at(0).written.empty());
}

TEST_F(WindowTest, OpenDeviceAndCloseDeviceMessages) {
  struct Case {
    std::vector<FakeInterface> interfaces;
    std::string shown;
    bool opened;
  };
  // Differs from the bridge in the product id alone. In the third case it comes first in the list,
  // so the search has to go past it to reach the bridge.
  FakeInterface other = Bridge("/dev/hidraw0");
  other.productId = 0x000B;
  const Case cases[] = {
      {{}, "NO DEVICES FOUND", false},
      {{other}, "NO DEVICES FOUND", false},
      {{other, Bridge("/dev/hidraw1")}, "DEVICE OPENNED", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown + " with " + std::to_string(c.interfaces.size()));
    MemoryHid hid(c.interfaces);
    Show(hid);
    {
      MessageBoxCatcher catcher;
      Click(form().BtnOpenDevice);
      ASSERT_EQ(catcher.boxes().size(), 1u);
      const ShownBox& box = catcher.boxes()[0];
      EXPECT_EQ(box.text, c.shown);
      EXPECT_EQ(box.icon, QMessageBox::NoIcon);
      EXPECT_EQ(box.title, ProgramTitle().toStdString());
      EXPECT_THAT(box.buttons, ElementsAre("OK"));
      EXPECT_TRUE(box.okIsDefault);
      EXPECT_TRUE(box.okIsEscape);
      EXPECT_TRUE(box.modal);
      // The horizontal and vertical offsets are added up, so the two together may come to 2
      // pixels, which leaves room for rounding when odd sizes are halved.
      EXPECT_LE((box.frame.center() - box.screenArea.center()).manhattanLength(), 2)
          << "centred on the screen";
    }
    EXPECT_EQ(DeviceHandle != NoDevice, c.opened);
    EXPECT_EQ(hid.OpenHandles(), c.opened ? 1u : 0u);

    MessageBoxCatcher silent;
    // Clicked twice so that the second click finds nothing open. It must be as silent as the first
    // and leave the count of open handles at zero.
    Click(form().BtnCloseDevice);
    Click(form().BtnCloseDevice);
    EXPECT_TRUE(silent.boxes().empty());
    EXPECT_EQ(DeviceHandle, NoDevice);
    EXPECT_EQ(hid.OpenHandles(), 0u);
    // Called by hand because hid ends with this pass of the loop and the window working on it must
    // go first. GoogleTest calls TearDown again after the test, so it has to bear a second call.
    TearDown();
  }
}

TEST_F(WindowTest, ClearEmptiesTheLogAndNothingElse) {
  MemoryHid hid({Bridge("/dev/hidraw0")});
  Show(hid);
  TForm1& f = form();
  MessageBoxCatcher catcher;
  Click(f.BtnOpenDevice);
  const HidHandle opened = DeviceHandle;
  // Forgets the box that reported the opening, so that the check for no boxes at the end speaks
  // only of what follows.
  catcher.Clear();
  Click(f.BtnClear);
  EXPECT_EQ(LogText(f), "");

  f.AppendLogLine("3 DEVICES FOUND:");
  Type(f.Memo1, "typed by the user");
  f.SetFrequencyCaption("100000");
  f.SetCheckCaption("OK");
  f.Edit3->setText(QStringLiteral("16"));
  Click(f.BtnClear);
  EXPECT_EQ(LogText(f), "");
  // An empty text document still has one block, so 1 is the count for an empty log; 2 would mean
  // that a line break was left behind.
  EXPECT_EQ(f.Memo1->document()->blockCount(), 1);
  EXPECT_EQ(f.lbfreq->text().toStdString(), "100000");
  EXPECT_EQ(f.lbcheck->text().toStdString(), "OK");
  EXPECT_EQ(f.Edit1->text().toStdString(), "100000");
  EXPECT_EQ(f.Edit2->text().toStdString(), "00010203040506070809");
  EXPECT_EQ(f.Edit3->text().toStdString(), "16");
  EXPECT_EQ(f.Edit4->text().toStdString(), "40");
  EXPECT_TRUE(catcher.boxes().empty());
  EXPECT_TRUE(hid.at(0).written.empty()) << "nothing sent to the bridge";
  EXPECT_EQ(DeviceHandle, opened);
}

TEST_F(WindowTest, AppendedLineStartsOnANewLineAndCaretFollows) {
  struct Case {
    const char* typed;
    std::vector<const char*> lines;
    const char* log;
  };
  // If the last line is empty, the new text goes into it and a break follows: "A\n" plus "B" gives
  // "A\nB\n". If the last line holds text, the break goes in front and none follows: "abc" plus
  // "A" gives "abc\nA", and "B" then finds the line "A" and gives "abc\nA\nB".
  const Case cases[] = {
      {"", {"A"}, "A\n"},
      {"", {"A", "B"}, "A\nB\n"},
      {"abc", {"A"}, "abc\nA"},
      {"abc", {"A", "B"}, "abc\nA\nB"},
      {"abc\n", {"A"}, "abc\nA\n"},
  };
  MemoryHid hid;
  Show(hid);
  TForm1& f = form();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    f.Memo1->clear();
    f.Memo1->setFocus();
    Type(f.Memo1, c.typed);
    for (const char* line : c.lines) f.AppendLogLine(line);
    EXPECT_EQ(LogText(f), c.log);
    EXPECT_TRUE(f.Memo1->textCursor().atEnd());
  }

  // Shift+Enter ends the typed line too, with a line break inside the block.
  f.Memo1->clear();
  Type(f.Memo1, "abc");
  // The block still begins with "abc" here, so a test for an empty block would put a second break
  // before "A". The line after the break is what counts, and it is empty.
  QTest::keyClick(f.Memo1, Qt::Key_Return, Qt::ShiftModifier);
  f.AppendLogLine("A");
  EXPECT_EQ(LogText(f), "abc\nA\n");

  // The box scrolls so that the caret after the newest line is in view.
  f.Memo1->clear();
  // The bar counts in lines. A box 201 pixels high shows about 15 lines of 13 pixels, so with 200
  // lines the top one should be near 185; 150 leaves a wide margin.
  for (int i = 0; i < 200; ++i) f.AppendLogLine("line " + std::to_string(i));
  EXPECT_GT(f.Memo1->verticalScrollBar()->value(), 150);
  EXPECT_TRUE(f.Memo1->viewport()->rect().contains(f.Memo1->cursorRect()));
}

// Records the application cursor at each report written.
class CursorWatchingHid : public MemoryHid {
 public:
  using MemoryHid::MemoryHid;
  bool Write(HidHandle handle, const Report& report) override {
    const QCursor* cursor = QApplication::overrideCursor();
    // overrideCursor() is null when no override is set. The blank cursor stands for that case, so
    // a write without the wait cursor fails the comparison instead of crashing.
    shapes.push_back(cursor ? cursor->shape() : Qt::BlankCursor);
    return MemoryHid::Write(handle, report);
  }
  std::vector<Qt::CursorShape> shapes;
};

TEST_F(WindowTest, WaitCursorDuringTransferRestoredOnEveryPath) {
  FakeInterface bridge = Bridge("/dev/hidraw0");
  bridge.answers.push_back(ReplyReports({0x07, 0x00, 0x01}));  // Check: acknowledged
  CursorWatchingHid hid({bridge});
  Show(hid);
  {
    MessageBoxCatcher catcher;
    Click(form().BtnOpenDevice);
    Click(form().Btnchkslv);
  }
  EXPECT_EQ(form().lbcheck->text().toStdString(), "OK");
  EXPECT_THAT(hid.shapes, ElementsAre(Qt::WaitCursor));
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);

  // A write that fails shows its message box under the arrow, then the
  // action ends with the cursor restored.
  hid.at(0).failWriteNumber = static_cast<int>(hid.at(0).written.size());
  MessageBoxCatcher catcher;
  Click(form().BtnScan);
  ASSERT_EQ(catcher.boxes().size(), 1u);
  EXPECT_EQ(catcher.boxes()[0].icon, QMessageBox::NoIcon);
  EXPECT_EQ(LogText(form()), "UNABLE TO SCAN\n");
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

class SimulatedBridgeTest : public WindowTest {
 protected:
  void SetUp() override { Show(sim_); }
  // Opens the bridge; the one box must say so.
  void Open() {
    MessageBoxCatcher catcher;
    Click(form().BtnOpenDevice);
    // A fatal assertion inside a helper leaves only the helper. The test goes on after a failed
    // Open, so later failures may merely follow from this one.
    ASSERT_THAT(catcher.texts(), ElementsAre("DEVICE OPENNED"));
  }
  SimulatedHid sim_{/*busTiming=*/false};
};

TEST_F(SimulatedBridgeTest, ScanFindsTheThreeSlavesAndCheckAnswers) {
  Open();
  MessageBoxCatcher catcher;
  Click(form().BtnScan);
  EXPECT_EQ(LogText(form()), "3 DEVICES FOUND:\n[0x40] [0x90] [0xA0] \n");
  Click(form().Btnchkslv);
  EXPECT_EQ(form().lbcheck->text().toStdString(), "OK");
  // No slave answers at 42, as the scan above found only 40, 90 and A0. The first check used the
  // edit box's default, 40.
  form().Edit4->setText(QStringLiteral("42"));
  Click(form().Btnchkslv);
  EXPECT_EQ(form().lbcheck->text().toStdString(), "BAD");
  Click(form().BtnGetSCL);
  EXPECT_EQ(form().lbfreq->text().toStdString(), "100000");
  EXPECT_TRUE(catcher.boxes().empty());
}

TEST_F(SimulatedBridgeTest, WriteThenReadBackTheRegisterFile) {
  Open();
  MessageBoxCatcher catcher;
  // Pointer 00, then 01 to 09 into registers 0 to 8.
  Click(form().BtnWrite);
  // A single byte only moves the register pointer. Without it the read would start behind the nine
  // values just written; with it the 16 bytes read are those nine and then seven zeros.
  form().Edit2->setText(QStringLiteral("00"));
  Click(form().BtnWrite);
  form().Edit3->setText(QStringLiteral("16"));
  Click(form().BtnRead);
  EXPECT_EQ(LogText(form()),
            "10 BYTES WRITTEN\n"
            "1 BYTES WRITTEN\n"
            "16 BYTES READ:\n"
            "[0x01] [0x02] [0x03] [0x04] [0x05] [0x06] [0x07] [0x08] [0x09] "
            "[0x00] [0x00] [0x00] [0x00] [0x00] [0x00] [0x00] \n");
  auto* registers = dynamic_cast<RegisterFile*>(sim_.firmware().SlaveAt(0x40));
  ASSERT_NE(registers, nullptr);
  EXPECT_EQ(registers->At(8), 0x09);
  EXPECT_TRUE(catcher.boxes().empty());
}

TEST_F(SimulatedBridgeTest, FailureInAHandlerLeavesTheWindowUsable) {
  Open();
  MessageBoxCatcher catcher;
  Click(form().BtnGetSCL);
  Click(form().BtnScan);
  Type(form().Memo1, "note");

  // A frequency of 0 ends in a division by zero. The caption must keep the 100000 read earlier,
  // and the failed read after it must add no line to the log.
  form().Edit1->setText(QStringLiteral("0"));
  Click(form().BtnSetSCL);
  form().Edit4->setText(QStringLiteral("4G"));
  Click(form().BtnRead);
  EXPECT_THAT(catcher.texts(), ElementsAre("Floating point division by zero.",
                                           "'$4G' is not a valid integer value."));
  EXPECT_EQ(form().lbfreq->text().toStdString(), "100000");
  EXPECT_EQ(LogText(form()), "3 DEVICES FOUND:\n[0x40] [0x90] [0xA0] \nnote");

  // Every button works again afterwards.
  catcher.Clear();
  form().Edit1->setText(QStringLiteral("400000"));
  form().Edit4->setText(QStringLiteral("90"));
  form().Edit3->setText(QStringLiteral("2"));
  Click(form().BtnSetSCL);
  Click(form().Btnchkslv);
  Click(form().BtnRead);
  // Removes the typed note and the lines of the read, so the final log can be compared with the
  // scan's output alone.
  Click(form().BtnClear);
  Click(form().BtnScan);
  EXPECT_EQ(form().lbfreq->text().toStdString(), "400000");
  EXPECT_EQ(form().lbcheck->text().toStdString(), "OK");
  EXPECT_EQ(LogText(form()), "3 DEVICES FOUND:\n[0x40] [0x90] [0xA0] \n");
  Click(form().BtnCloseDevice);
  EXPECT_TRUE(catcher.boxes().empty());
  EXPECT_EQ(DeviceHandle, NoDevice);
}

}  // namespace
