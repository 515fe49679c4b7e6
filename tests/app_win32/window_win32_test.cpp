// The native window under Wine: layout and scaling, defaults and focus, the
// output operations, the message boxes and the error display, "Clear", the
// device buttons, program start, and whole runs on the simulated bridge.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <stdexcept>

#include "connection.h"
#include "designed_layout.h"
#include "error_display.h"
#include "hid_memory.h"
#include "program_title_win32.h"
#include "register_file.h"
#include "run_program.h"
#include "sim_hid.h"
#include "win32_fixture.h"

namespace {

using ::testing::ElementsAre;

// Carries the ids that the open action looks for. The path only has to tell the interfaces of one
// test apart, and a test makes a foreign device by changing the product id.
FakeInterface Bridge(const std::string& path) {
  FakeInterface bridge;
  bridge.path = path;
  bridge.vendorId = BridgeVendorId;
  bridge.productId = BridgeProductId;
  return bridge;
}

std::string LogText(TForm1& form) { return TextOf(form.Memo1); }

const char* ClassOfKind(DesignedKind kind) {
  switch (kind) {
    case DesignedKind::PushButton: return "Button";
    case DesignedKind::EditBox: return "Edit";
    case DesignedKind::Label: return "Static";
    case DesignedKind::LogBox: return "Edit";
  }
  return "";
}

// In the order of DesignedControls. The tests pair both lists by index and also turn a focused
// handle back into a name that way, so a new control must go to the same position in both.
std::vector<HWND> Declared(TForm1& f) {
  return {f.BtnOpenDevice, f.BtnGetSCL, f.lbfreq,  f.BtnSetSCL, f.Edit1,   f.BtnWrite,
          f.Edit2,         f.BtnRead,   f.Edit3,   f.Label1,    f.Edit4,   f.Label2,
          f.BtnScan,       f.Btnchkslv, f.Memo1,   f.lbcheck,   f.BtnCloseDevice,
          f.BtnClear};
}

// The size of a caption in the window's font: what a label must take.
SIZE CaptionExtent(TForm1& form, const std::string& caption) {
  HDC dc = GetDC(form.Handle());
  // The extent depends on the font selected into the device context. The previous object is put
  // back before the release, as GDI requires, so the form's font is not left selected in a context
  // that is given back.
  HGDIOBJ previous = SelectObject(dc, form.Font());
  SIZE size{};
  GetTextExtentPoint32A(dc, caption.data(), static_cast<int>(caption.size()), &size);
  SelectObject(dc, previous);
  ReleaseDC(form.Handle(), dc);
  return size;
}

// The height from ascent to descent in pixels, the figure by which the window scales its layout:
// 13 at the design scale.
int TextHeightOf(HFONT font) {
  HDC dc = GetDC(nullptr);
  HGDIOBJ previous = SelectObject(dc, font);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  SelectObject(dc, previous);
  ReleaseDC(nullptr, dc);
  return metrics.tmHeight;
}

// Takes a size, whereas a RECT stores its right and bottom edges: Rect(271, 163, 480, 425) holds
// 271, 163, 751 and 588.
RECT Rect(int left, int top, int width, int height) {
  return {left, top, left + width, top + height};
}

bool Same(const RECT& a, const RECT& b) { return EqualRect(&a, &b) != 0; }

std::string Described(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + " " +
         std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top);
}

LONG StyleOf(HWND window) { return GetWindowLongW(window, GWL_STYLE); }

// Layout, captions and texts, styles, font and tab order at the design
// scale, against the designed controls.
TEST_F(WindowTest, ControlsAtTheirPlacesWithDefaultsTabOrderAndFocus) {
  MemoryHid hid;
  Show(hid);
  TForm1& f = form();
  const std::vector<HWND> declared = Declared(f);
  // Fatal, because the loop reads DesignedControls by the index of declared and would run past its
  // end if the table were shorter.
  ASSERT_EQ(declared.size(), std::size(DesignedControls));

  // Each control that takes focus puts its name at its tab number. at() throws for a number
  // outside the range, and a slot left empty shows up when the Tab walk is compared.
  std::vector<std::string> expectedTabOrder(DesignedTabStops);
  for (std::size_t i = 0; i < declared.size(); ++i) {
    const DesignedControl& row = DesignedControls[i];
    SCOPED_TRACE(row.name);
    HWND control = declared[i];
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(GetParent(control), f.Handle());
    EXPECT_EQ(ClassOf(control), ClassOfKind(row.kind));
    const RECT place = PlaceInParent(control);
    if (row.kind == DesignedKind::Label) {
      // A label's designed size is not used. It must take the extent of its caption in the
      // window's font, so the expected size is measured here and not read from the table.
      const SIZE caption = CaptionExtent(f, row.text);
      EXPECT_TRUE(Same(place, Rect(row.left, row.top, caption.cx, caption.cy)))
          << Described(place) << ": sized to its caption";
    } else {
      EXPECT_TRUE(Same(place, Rect(row.left, row.top, row.width, row.height))) << Described(place);
    }
    EXPECT_EQ(TextOf(control), row.text);
    // Compares handles, not font properties: the controls must share the window's one font object,
    // and an equal copy would fail.
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)), f.Font())
        << "every control uses the window's font";
    EXPECT_EQ((StyleOf(control) & WS_TABSTOP) != 0, row.tab >= 0);
    if (row.tab >= 0) expectedTabOrder.at(static_cast<std::size_t>(row.tab)) = row.name;
    if (row.kind == DesignedKind::PushButton) {
      // The button type is a number in the low bits of the style, not a single flag, so the bits
      // are masked and compared as a whole. A default push button has another number there.
      EXPECT_EQ(StyleOf(control) & BS_TYPEMASK, BS_PUSHBUTTON) << "no default button";
    }
    if (row.kind == DesignedKind::Label) {
      EXPECT_TRUE(StyleOf(control) & SS_NOPREFIX) << "no accelerators";
    }
    if (row.kind == DesignedKind::EditBox || row.kind == DesignedKind::LogBox) {
      // Lifting the limit gives 0x7FFFFFFE for a single-line box and -1 for a multi-line one. The
      // cast to unsigned turns -1 into the largest value, so one comparison covers both.
      EXPECT_GE(static_cast<unsigned>(SendMessageW(control, EM_GETLIMITTEXT, 0, 0)),
                0x7FFFFFFEu)
          << "default limit lifted";
    }
  }

  // The log box: vertical scroll bar, wraps at the box's width, takes Enter.
  const LONG memo = StyleOf(f.Memo1);
  EXPECT_TRUE(memo & ES_MULTILINE);
  EXPECT_TRUE(memo & WS_VSCROLL);
  EXPECT_TRUE(memo & ES_AUTOVSCROLL);
  EXPECT_TRUE(memo & ES_WANTRETURN);
  // A multi-line edit control wraps its lines only when it has neither of these two styles.
  EXPECT_FALSE(memo & (ES_AUTOHSCROLL | WS_HSCROLL)) << "lines wrap";
  EXPECT_FALSE(memo & ES_READONLY);

  // Focus on "OpenDevice" at start, then Tab walks the table's order, out of
  // the log box too, and comes back round.
  ASSERT_EQ(GetFocus(), f.BtnOpenDevice);
  std::vector<std::string> tabbed;
  for (std::size_t step = 0; step < DesignedTabStops; ++step) {
    HWND focus = GetFocus();
    // Turns the focused window back into its index, and so into the name in the table. The
    // assertion after it keeps the subtraction from giving an index past the table when the focus
    // is elsewhere.
    const auto at = std::find(declared.begin(), declared.end(), focus);
    ASSERT_NE(at, declared.end()) << "focus left the controls at step " << step;
    tabbed.push_back(DesignedControls[at - declared.begin()].name);
    PressKey(f, focus, VK_TAB);
  }
  EXPECT_EQ(tabbed, expectedTabOrder);
  EXPECT_EQ(GetFocus(), f.BtnOpenDevice);
}

TEST_F(WindowTest, WindowCaptionPlaceSizeFrameBackgroundFontAndIcon) {
  MemoryHid hid;
  Show(hid);
  TForm1& f = form();
  EXPECT_EQ(TextOf(f.Handle()), "Example for USB I2C Converter QF - HID API - I2C");
  RECT outer;
  GetWindowRect(f.Handle(), &outer);
  EXPECT_TRUE(Same(outer, Rect(271, 163, 480, 425))) << Described(outer);
  const LONG style = StyleOf(f.Handle());
  // Compares each part as a whole, because WS_CAPTION is made of two bits and a test for non-zero
  // would pass with one of them.
  for (LONG part : {WS_CAPTION, WS_SYSMENU, WS_THICKFRAME, WS_MINIMIZEBOX, WS_MAXIMIZEBOX})
    EXPECT_EQ(style & part, part);
  // A window class names a system colour by its index plus one, since zero there means no brush.
  EXPECT_EQ(GetClassLongPtrW(f.Handle(), GCLP_HBRBACKGROUND), COLOR_BTNFACE + 1);

  LOGFONTW font{};
  ASSERT_TRUE(GetObjectW(f.Font(), sizeof font, &font));
  // 8 points are 8 * 96 / 72 = 10.67 pixels, rounded to 11. The minus sign asks for the height of
  // the characters and not of the whole line cell.
  EXPECT_EQ(font.lfHeight, -11) << "8 points at 96 pixels per inch";
  EXPECT_EQ(font.lfWeight, FW_NORMAL);
  EXPECT_FALSE(font.lfItalic);
  EXPECT_EQ(font.lfCharSet, DEFAULT_CHARSET);
  // The upper four bits hold the font family and the low bits the pitch, which is masked out.
  EXPECT_EQ(font.lfPitchAndFamily & 0xF0, FF_SWISS);
  EXPECT_EQ(std::wstring(font.lfFaceName), L"MS Shell Dlg 2");

  // The icon of the resource, big and small: 32 x 32 in at most 16 colours.
  for (int which : {GCLP_HICON, GCLP_HICONSM}) {
    auto icon = reinterpret_cast<HICON>(GetClassLongPtrW(f.Handle(), which));
    ASSERT_NE(icon, nullptr);
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(icon, &info));
    BITMAP bitmap{};
    GetObjectW(info.hbmColor, sizeof bitmap, &bitmap);
    const int side = which == GCLP_HICON ? GetSystemMetrics(SM_CXICON)
                                         : GetSystemMetrics(SM_CXSMICON);
    EXPECT_EQ(bitmap.bmWidth, side);
    if (which == GCLP_HICON) {
      EXPECT_EQ(side, 32);
      BITMAPINFO request{};
      // The negative height asks for rows from the top down, and 32 bits give one integer per
      // pixel. Colour and mask are read with the same request, so index i means the same pixel in
      // both.
      request.bmiHeader = {sizeof(BITMAPINFOHEADER), 32, -32, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
      std::vector<std::uint32_t> pixels(32 * 32);
      std::vector<std::uint32_t> masks(32 * 32);
      HDC dc = GetDC(nullptr);
      ASSERT_EQ(GetDIBits(dc, info.hbmColor, 0, 32, pixels.data(), &request, DIB_RGB_COLORS), 32);
      ASSERT_EQ(GetDIBits(dc, info.hbmMask, 0, 32, masks.data(), &request, DIB_RGB_COLORS), 32);
      ReleaseDC(nullptr, dc);
      // A mask value of zero marks a pixel that is drawn; the others are left out of the count.
      // The fourth byte of each pixel is no part of the colour and is cut off, or equal colours
      // could count twice.
      std::set<std::uint32_t> colours;
      for (std::size_t i = 0; i < pixels.size(); ++i)
        if ((masks[i] & 0xFFFFFF) == 0) colours.insert(pixels[i] & 0xFFFFFF);
      EXPECT_GT(colours.size(), 2u);
      EXPECT_LE(colours.size(), 16u);
    }
    // GetIconInfo hands out copies of both bitmaps, which the caller has to delete; the class
    // keeps the icon itself.
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
  }
}

// On a display of 144 pixels per inch: the font by 144/96, then every place
// and size by the font's text height over 13; the screen place stays.
TEST_F(WindowTest, ScaledByPixelsPerInchThenByTextHeight) {
  MemoryHid hid;
  Show(hid, 144);
  TForm1& f = form();
  LOGFONTW font{};
  ASSERT_TRUE(GetObjectW(f.Font(), sizeof font, &font));
  // The rounded design height is scaled, not the point size: 11 * 144 / 96 = 16.5 goes to 17,
  // while 8 points worked out directly at 144 would give 16.
  EXPECT_EQ(font.lfHeight, -17);
  const int textHeight = TextHeightOf(f.Font());
  EXPECT_GT(textHeight, 13);
  // MulDiv rounds to the nearest whole number. With a text height of 20, for example, a width of
  // 75 becomes 75 * 20 / 13 = 115.4, so 115, and a left edge of 256 becomes 393.8, so 394.
  const auto scaled = [&](int design) { return MulDiv(design, textHeight, 13); };

  RECT outer;
  GetWindowRect(f.Handle(), &outer);
  EXPECT_TRUE(Same(outer, Rect(271, 163, scaled(480), scaled(425)))) << Described(outer);
  const std::vector<HWND> declared = Declared(f);
  for (std::size_t i = 0; i < declared.size(); ++i) {
    const DesignedControl& row = DesignedControls[i];
    // Labels follow their captions and not the scaled design size. One of them is checked after
    // the loop, with a scaled place and a measured size.
    if (row.kind == DesignedKind::Label) continue;
    SCOPED_TRACE(row.name);
    const RECT place = PlaceInParent(declared[i]);
    EXPECT_TRUE(Same(place, Rect(scaled(row.left), scaled(row.top), scaled(row.width),
                                 scaled(row.height))))
        << Described(place);
  }
  const SIZE caption = CaptionExtent(f, "Slave Addr");
  const RECT label = PlaceInParent(f.Label2);
  EXPECT_TRUE(Same(label, Rect(scaled(256), scaled(84), caption.cx, caption.cy))) << Described(label);
}

TEST_F(WindowTest, ScrollBarsWhenSmallerThanTheControlsEmptySpaceWhenLarger) {
  MemoryHid hid;
  Show(hid);
  TForm1& f = form();
  struct Case {
    int width, height;
    bool scrollBars;
  };
  // The small size comes between the two others, so the last case also shows the bars going away
  // again.
  for (const Case c : {Case{480, 425, false}, Case{200, 150, true}, Case{900, 700, false}}) {
    SCOPED_TRACE(c.width);
    SetWindowPos(f.Handle(), nullptr, 0, 0, c.width, c.height, SWP_NOMOVE | SWP_NOZORDER);
    PumpMessages(f);
    // The standard scroll bars belong to the window itself and show up as style bits, so no child
    // window has to be looked for.
    EXPECT_EQ((StyleOf(f.Handle()) & WS_HSCROLL) != 0, c.scrollBars);
    EXPECT_EQ((StyleOf(f.Handle()) & WS_VSCROLL) != 0, c.scrollBars);
    EXPECT_TRUE(Same(PlaceInParent(f.Memo1), Rect(16, 176, 441, 201)));
    EXPECT_TRUE(Same(PlaceInParent(f.BtnClear), Rect(384, 144, 75, 25)));
  }

  // Small, scrolled to the end: the far corner of the controls is in view.
  SetWindowPos(f.Handle(), nullptr, 0, 0, 200, 150, SWP_NOMOVE | SWP_NOZORDER);
  // SB_BOTTOM has the same value as SB_RIGHT, so it means the far end in the horizontal direction
  // too.
  SendMessageW(f.Handle(), WM_HSCROLL, SB_BOTTOM, 0);
  SendMessageW(f.Handle(), WM_VSCROLL, SB_BOTTOM, 0);
  PumpMessages(f);
  RECT client;
  GetClientRect(f.Handle(), &client);
  // The places are relative to the client area, so they move with scrolling. At the far end the
  // outermost edges must meet the client's edges exactly, with no empty strip after them.
  const RECT edit2 = PlaceInParent(f.Edit2);
  const RECT memo = PlaceInParent(f.Memo1);
  EXPECT_EQ(edit2.right, client.right) << "the rightmost control ends at the client's edge";
  EXPECT_EQ(memo.bottom, client.bottom) << "the lowest control ends at the client's edge";
  EXPECT_EQ(memo.right - memo.left, 441) << "scrolling moves, never resizes";

  // Made large again, the controls go back to their places.
  SetWindowPos(f.Handle(), nullptr, 0, 0, 900, 700, SWP_NOMOVE | SWP_NOZORDER);
  // The window was scrolled to the end before it grew. The places below hold only if the scroll
  // offset goes back to zero along with the bars.
  PumpMessages(f);
  EXPECT_TRUE(Same(PlaceInParent(f.Memo1), Rect(16, 176, 441, 201)));
  EXPECT_TRUE(Same(PlaceInParent(f.BtnOpenDevice), Rect(16, 8, 75, 25)));
}

TEST_F(WindowTest, LabelGrowsToTheRightFromItsLeftEdge) {
  MemoryHid hid;
  Show(hid);
  TForm1& f = form();
  const RECT before = PlaceInParent(f.lbfreq);
  f.SetFrequencyCaption("1008403");
  EXPECT_EQ(TextOf(f.lbfreq), "1008403");
  const RECT after = PlaceInParent(f.lbfreq);
  // Measured with the window's own font, so the expected width holds whichever face the system
  // chose for it.
  const SIZE caption = CaptionExtent(f, "1008403");
  EXPECT_TRUE(Same(after, Rect(104, 56, caption.cx, caption.cy))) << Described(after);
  EXPECT_GT(after.right, before.right);
  f.SetCheckCaption("OK");
  const SIZE ok = CaptionExtent(f, "OK");
  EXPECT_TRUE(Same(PlaceInParent(f.lbcheck), Rect(424, 84, ok.cx, ok.cy)));
}

// The first character stays as it is; the rest goes to lower case.
TEST(ProgramTitleTest, ExeNameWithoutFolderAndExtensionRestLowerCase) {
  // Both kinds of slash end a folder, and the name is cut at its first dot: "C:/a.b/Tool.tar.gz"
  // gives "Tool". In "uSBI2C.EXE" the first letter is already small and stays so, and the rest is
  // lowered to "sbi2c".
  const std::pair<const char*, const char*> cases[] = {
      {"C:\\Program Files\\usbi2c\\usbi2c.exe", "usbi2c"},
      {"Z:\\build\\app\\win32\\usbi2c-demo.exe", "usbi2c-demo"},
      {"I2CTOOL.EXE", "I2ctool"},
      {"C:/a.b/Tool.tar.gz", "Tool"},
      {"\\\\server\\share\\uSBI2C.EXE", "usbi2c"},
      {"C:\\x\\.hidden", ""},
      {"C:\\x\\\xC3\x84RGER.EXE", "\xC3\x84rger"},
  };
  for (const auto& [path, title] : cases) EXPECT_EQ(TitleFromProgramPath(path), title) << path;
  EXPECT_EQ(ProgramTitle(), "window_win32_test");
}

TEST_F(WindowTest, ErrorDisplayShowsEscapedFailureWithFullStopRule) {
  // The messages alone need no window, but the catcher reads ownerDisabled from Form1, and without
  // a shown form that field would stay false.
  MemoryHid hid;
  Show(hid);
  const std::pair<std::string, std::string> cases[] = {
      {"abc", "abc."}, {"abc.", "abc."}, {"abc!", "abc!"},   {"abc ", "abc "},
      {"", ""},        {"42", "42."},    {"(abc)", "(abc)"}, {"x'", "x'"},
      {"x/", "x/."},   {"\xC3\xA9", "\xC3\xA9."},
  };
  for (const auto& [message, shown] : cases) {
    SCOPED_TRACE(message);
    MessageBoxCatcher catcher;
    // Returns only when the box is closed, so the catcher must exist before the call; its timer
    // runs inside the box's modal loop.
    RunShowingFailures([&] { throw std::runtime_error(message); });
    ASSERT_EQ(catcher.boxes().size(), 1u);
    const ShownBox& box = catcher.boxes()[0];
    EXPECT_EQ(box.text, shown);
    EXPECT_TRUE(box.icon) << "the stop icon";
    EXPECT_EQ(box.title, ProgramTitle());
    EXPECT_THAT(box.buttons, ElementsAre("OK"));
    EXPECT_TRUE(box.ownerDisabled);
  }

  MessageBoxCatcher catcher;
  RunShowingFailures([] { throw 42; });
  EXPECT_THAT(catcher.texts(), ElementsAre("Unknown error."));
}

TEST_F(WindowTest, ConversionErrorOfAnActionReachesTheErrorDisplay) {
  MemoryHid hid({Bridge("\\\\?\\hid#vid_19d1&pid_000a#1")});
  Show(hid);
  // Read untrimmed: a blank in the address is part of what is converted.
  const std::pair<const char*, const char*> cases[] = {
      {"4G", "'$4G' is not a valid integer value."},
      {" 40", "'$ 40' is not a valid integer value."},
  };
  for (const auto& [typed, shown] : cases) {
    SetWindowTextA(form().Edit4, typed);
    // Made anew for each input, so that every pass starts with no boxes and index 0 is the box of
    // this click.
    MessageBoxCatcher catcher;
    Click(form().Btnchkslv);
    ASSERT_EQ(catcher.boxes().size(), 1u);
    EXPECT_EQ(catcher.boxes()[0].text, shown);
    EXPECT_TRUE(catcher.boxes()[0].icon);
    EXPECT_EQ(catcher.boxes()[0].title, ProgramTitle());
  }
  EXPECT_EQ(TextOf(form().lbcheck), "---");
  EXPECT_TRUE(hid.at(0).written.empty());
}

// Each box is closed another way: a click on OK, Enter, Esc.
TEST_F(WindowTest, OpenDeviceAndCloseDeviceMessages) {
  struct Case {
    std::vector<FakeInterface> interfaces;
    std::string shown;
    bool opened;
    Answer answer;
  };
  // Made from a bridge and given another product id. In the third case it comes before the real
  // bridge, so opening has to look past the first interface.
  FakeInterface other = Bridge("\\\\?\\hid#vid_19d1&pid_000b#1");
  other.productId = 0x000B;
  const Case cases[] = {
      {{}, "NO DEVICES FOUND", false, Answer::ClickOk},
      {{other}, "NO DEVICES FOUND", false, Answer::Enter},
      {{other, Bridge("\\\\?\\hid#vid_19d1&pid_000a#2")}, "DEVICE OPENNED", true, Answer::Esc},
  };
  RECT workArea;
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &workArea, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown + " with " + std::to_string(c.interfaces.size()));
    MemoryHid hid(c.interfaces);
    Show(hid);
    {
      MessageBoxCatcher catcher(c.answer);
      Click(form().BtnOpenDevice);
      ASSERT_EQ(catcher.boxes().size(), 1u);
      const ShownBox& box = catcher.boxes()[0];
      EXPECT_EQ(box.text, c.shown);
      EXPECT_FALSE(box.icon);
      EXPECT_EQ(box.title, ProgramTitle());
      EXPECT_THAT(box.buttons, ElementsAre("OK"));
      EXPECT_TRUE(box.okIsDefault);
      EXPECT_TRUE(box.ownerDisabled) << "modal";
      // The catcher closes a box with its button when the chosen key has had no effect for a
      // while. Without this check a box that ignored Esc would still pass.
      EXPECT_FALSE(box.answerIgnored) << "closed by its answer";
      // The sum of two opposite edges is twice the centre, which avoids halving odd numbers. The
      // limit of 4 therefore stands for 2 pixels in all: edges 300 and 500 against a work area
      // from 0 to 801 give -1, half a pixel.
      const int dx = (box.frame.left + box.frame.right) - (workArea.left + workArea.right);
      const int dy = (box.frame.top + box.frame.bottom) - (workArea.top + workArea.bottom);
      EXPECT_LE(std::abs(dx) + std::abs(dy), 4) << "centred on the screen";
    }
    EXPECT_TRUE(IsWindowEnabled(form().Handle()));
    EXPECT_EQ(DeviceHandle != NoDevice, c.opened);
    EXPECT_EQ(hid.OpenHandles(), c.opened ? 1u : 0u);

    // The timer reaches its catcher through one global pointer, so two must not live at once. The
    // braces above have ended the first before this one starts.
    MessageBoxCatcher silent;
    Click(form().BtnCloseDevice);
    Click(form().BtnCloseDevice);
    EXPECT_TRUE(silent.boxes().empty());
    EXPECT_EQ(DeviceHandle, NoDevice);
    EXPECT_EQ(hid.OpenHandles(), 0u);
    // hid ends with this pass, so the window made on it is destroyed first. The later call by
    // GoogleTest finds nothing left to release and only sets the globals again.
    TearDown();
  }
}

// Enter and Esc belong to no button of the window, and Esc in the log box
// does not close the window.
TEST_F(WindowTest, EnterAndEscapeDoNothingOnTheWindow) {
  MemoryHid hid;
  Show(hid);
  TForm1& f = form();
  MessageBoxCatcher catcher;
  for (HWND control : {f.BtnOpenDevice, f.Edit1, f.Memo1}) {
    SetFocus(control);
    PressKey(f, control, VK_ESCAPE);
    // Enter is left out for the log box, where it is a typed character and starts a new line.
    if (control != f.Memo1) PressKey(f, control, VK_RETURN);
  }
  EXPECT_TRUE(catcher.boxes().empty());
  EXPECT_TRUE(IsWindow(f.Handle()));
  EXPECT_TRUE(IsWindowVisible(f.Handle()));
  MSG quit;
  EXPECT_FALSE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE));
}

TEST_F(WindowTest, ClearEmptiesTheLogAndNothingElse) {
  MemoryHid hid({Bridge("\\\\?\\hid#vid_19d1&pid_000a#1")});
  Show(hid);
  TForm1& f = form();
  MessageBoxCatcher catcher;
  Click(f.BtnOpenDevice);
  const HidHandle opened = DeviceHandle;
  // Drops the box that reported the opening, so the final check for no boxes covers the clicks on
  // "Clear" alone.
  catcher.Clear();
  Click(f.BtnClear);
  EXPECT_EQ(LogText(f), "");

  f.AppendLogLine("3 DEVICES FOUND:");
  Type(f.Memo1, "typed by the user");
  f.SetFrequencyCaption("100000");
  f.SetCheckCaption("OK");
  SetWindowTextA(f.Edit3, "16");
  Click(f.BtnClear);
  EXPECT_EQ(LogText(f), "");
  EXPECT_EQ(TextOf(f.lbfreq), "100000");
  EXPECT_EQ(TextOf(f.lbcheck), "OK");
  EXPECT_EQ(TextOf(f.Edit1), "100000");
  EXPECT_EQ(TextOf(f.Edit2), "00010203040506070809");
  EXPECT_EQ(TextOf(f.Edit3), "16");
  EXPECT_EQ(TextOf(f.Edit4), "40");
  EXPECT_TRUE(catcher.boxes().empty());
  EXPECT_TRUE(hid.at(0).written.empty()) << "nothing sent to the bridge";
  EXPECT_EQ(DeviceHandle, opened);
}

TEST_F(WindowTest, AppendedLineStartsOnANewLineAndCaretFollows) {
  struct Case {
    const char* typed;  // "\r" is Enter
    std::vector<const char*> lines;
    const char* log;
  };
  // Text goes into an empty last line and a break follows, so "B" after "A\r\n" gives
  // "A\r\nB\r\n". If the last line holds text, the break goes in front and none follows: "abc" and
  // "A" give "abc\r\nA", and "B" then meets the line "A" and again brings its break first.
  const Case cases[] = {
      {"", {"A"}, "A\r\n"},
      {"", {"A", "B"}, "A\r\nB\r\n"},
      {"abc", {"A"}, "abc\r\nA"},
      {"abc", {"A", "B"}, "abc\r\nA\r\nB"},
      {"abc\r", {"A"}, "abc\r\nA\r\n"},
  };
  MemoryHid hid;
  Show(hid);
  TForm1& f = form();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Click(f.BtnClear);
    SetFocus(f.Memo1);
    Type(f.Memo1, c.typed);
    for (const char* line : c.lines) f.AppendLogLine(line);
    EXPECT_EQ(LogText(f), c.log);
    DWORD start = 0, end = 0;
    SendMessageW(f.Memo1, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                 reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, end);
    // Both figures count the break as two characters. Equal start and end mean a bare caret with
    // nothing selected.
    EXPECT_EQ(static_cast<int>(end), GetWindowTextLengthW(f.Memo1)) << "caret at the end";
  }

  // A line too long for the box wraps on the screen but is one line.
  Click(f.BtnClear);
  // Far wider than the 441 pixel box. Wrapped rows must not be taken for lines: the last line is
  // the whole run of 200 characters, so a break comes before "A" and none after it.
  const std::string longLine(200, 'x');
  Type(f.Memo1, longLine);
  f.AppendLogLine("A");
  EXPECT_EQ(LogText(f), longLine + "\r\nA");

  // The box scrolls so that the newest line is in view.
  Click(f.BtnClear);
  for (int i = 0; i < 200; ++i) f.AppendLogLine("line " + std::to_string(i));
  // The first visible line is counted from zero. About 15 lines of 13 pixels fit into the box, so
  // with 200 lines the value should be near 185.
  EXPECT_GT(SendMessageW(f.Memo1, EM_GETFIRSTVISIBLELINE, 0, 0), 150);
}

// Longer than an edit control takes by default (30000 characters), typed
// and read back whole.
TEST_F(WindowTest, EditBoxesTakeLongTextsWhole) {
  MemoryHid hid;
  Show(hid);
  TForm1& f = form();
  // 98 digits and a break make 100 characters, and 340 such lines make 34000, which is over the
  // default limit like the 33000 for the single-line box.
  std::string line(98, '0');
  line += "\r\n";
  std::string log;
  for (int i = 0; i < 340; ++i) log += line;
  const std::pair<HWND, std::string> cases[] = {{f.Edit2, std::string(33000, '0')},
                                                {f.Memo1, log}};
  for (const auto& [edit, text] : cases) {
    SetWindowTextA(edit, text.c_str());
    const auto end = static_cast<WPARAM>(text.size());
    SendMessageW(edit, EM_SETSEL, end, static_cast<LPARAM>(end));
    // The limit holds for typed characters and not for text set by the program, so these two,
    // typed at the very end, are what would be lost if it were still in force.
    Type(edit, "12");
    // Reads through the form's own method and not the fixture's helper, so the way the window
    // itself fetches long texts is tested as well.
    EXPECT_EQ(TForm1::TextOf(edit), text + "12");
  }
}

// Records the cursor at each report written.
class CursorWatchingHid : public MemoryHid {
 public:
  using MemoryHid::MemoryHid;
  bool Write(HidHandle handle, const Report& report) override {
    // Noted before the report is passed on, while the action that sends it is still running; the
    // base class then answers as usual.
    cursors.push_back(GetCursor());
    return MemoryHid::Write(handle, report);
  }
  std::vector<HCURSOR> cursors;
};

TEST_F(WindowTest, WaitCursorDuringTransferRestoredAfterwards) {
  FakeInterface bridge = Bridge("\\\\?\\hid#vid_19d1&pid_000a#1");
  bridge.answers.push_back(ReplyReports({0x07, 0x00, 0x01}));  // Check: acknowledged
  CursorWatchingHid hid({bridge});
  Show(hid);
  {
    MessageBoxCatcher catcher;
    Click(form().BtnOpenDevice);
  }
  // Taken after the opening box has closed, so that it is the cursor in force just before the
  // check.
  const HCURSOR before = GetCursor();
  Click(form().Btnchkslv);
  EXPECT_EQ(TextOf(form().lbcheck), "OK");
  // A system cursor is a shared object and loads as the same handle each time, so handles can be
  // compared. One entry also shows that the check writes a single report and that opening writes
  // none.
  EXPECT_THAT(hid.cursors, ElementsAre(LoadCursorW(nullptr, IDC_WAIT)));
  EXPECT_EQ(GetCursor(), before);
}

class SimulatedBridgeTest : public WindowTest {
 protected:
  // sim_ is a member of the derived class and would be destroyed before the base's form_. The
  // order is still right, because TearDown has released the window by then.
  void SetUp() override { Show(sim_); }
  // Opens the bridge; the one box must say so.
  void Open() {
    MessageBoxCatcher catcher;
    Click(form().BtnOpenDevice);
    // A fatal failure here leaves only Open, and the test carries on with no bridge open.
    ASSERT_THAT(catcher.texts(), ElementsAre("DEVICE OPENNED"));
  }
  SimulatedHid sim_{/*busTiming=*/false};
};

TEST_F(SimulatedBridgeTest, ScanFindsTheThreeSlavesAndCheckAnswers) {
  Open();
  MessageBoxCatcher catcher;
  Click(form().BtnScan);
  EXPECT_EQ(LogText(form()), "3 DEVICES FOUND:\r\n[0x40] [0x90] [0xA0] \r\n");
  Click(form().Btnchkslv);
  EXPECT_EQ(TextOf(form().lbcheck), "OK");
  // No slave has this address, since the scan found 40, 90 and A0 only. The check before it used
  // the default, 40.
  SetWindowTextA(form().Edit4, "42");
  Click(form().Btnchkslv);
  EXPECT_EQ(TextOf(form().lbcheck), "BAD");
  Click(form().BtnGetSCL);
  EXPECT_EQ(TextOf(form().lbfreq), "100000");
  EXPECT_TRUE(catcher.boxes().empty());
}

TEST_F(SimulatedBridgeTest, WriteThenReadBackTheRegisterFile) {
  Open();
  MessageBoxCatcher catcher;
  // Pointer 00, then 01 to 09 into registers 0 to 8.
  Click(form().BtnWrite);
  // One byte alone only sets the register pointer, here back to 0. The 16 bytes read are then the
  // nine written values and seven zeros.
  SetWindowTextA(form().Edit2, "00");
  Click(form().BtnWrite);
  SetWindowTextA(form().Edit3, "16");
  Click(form().BtnRead);
  EXPECT_EQ(LogText(form()),
            "10 BYTES WRITTEN\r\n"
            "1 BYTES WRITTEN\r\n"
            "16 BYTES READ:\r\n"
            "[0x01] [0x02] [0x03] [0x04] [0x05] [0x06] [0x07] [0x08] [0x09] "
            "[0x00] [0x00] [0x00] [0x00] [0x00] [0x00] [0x00] \r\n");
  // The cast gives null if another kind of slave sits at this address, hence the assertion before
  // use. Register i holds i + 1, so register 8 holds 9.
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

  // Zero leads to a division by zero in the action. The frequency caption must keep its earlier
  // value, and the failing read after it must leave the log with the typed note at its end.
  SetWindowTextA(form().Edit1, "0");
  Click(form().BtnSetSCL);
  SetWindowTextA(form().Edit4, "4G");
  Click(form().BtnRead);
  EXPECT_THAT(catcher.texts(), ElementsAre("Floating point division by zero.",
                                           "'$4G' is not a valid integer value."));
  EXPECT_EQ(TextOf(form().lbfreq), "100000");
  EXPECT_EQ(LogText(form()), "3 DEVICES FOUND:\r\n[0x40] [0x90] [0xA0] \r\nnote");

  // Every button works again afterwards.
  catcher.Clear();
  SetWindowTextA(form().Edit1, "400000");
  SetWindowTextA(form().Edit4, "90");
  SetWindowTextA(form().Edit3, "2");
  Click(form().BtnSetSCL);
  Click(form().Btnchkslv);
  Click(form().BtnRead);
  // Empties the log of the note and of the read's lines, so that what is compared below comes from
  // the last scan alone.
  Click(form().BtnClear);
  Click(form().BtnScan);
  EXPECT_EQ(TextOf(form().lbfreq), "400000");
  EXPECT_EQ(TextOf(form().lbcheck), "OK");
  EXPECT_EQ(LogText(form()), "3 DEVICES FOUND:\r\n[0x40] [0x90] [0xA0] \r\n");
  Click(form().BtnCloseDevice);
  EXPECT_TRUE(catcher.boxes().empty());
  EXPECT_EQ(DeviceHandle, NoDevice);
}

// Program start as a whole: the window at its place, focus on "OpenDevice";
// closing it (here with the bridge open) ends the loop with exit code 0 and
// shows nothing.
struct Seen {
  bool ran = false;
  std::string caption;
  RECT outer{};
  HWND focus = nullptr;
  HWND openDevice = nullptr;
};
// At namespace scope because the timer callback is a plain function and has no other way to hand
// its findings to the test.
Seen seen;

void CALLBACK LookThenClose(HWND, UINT, UINT_PTR timer, DWORD) {
  // A timer repeats until it is killed, so this comes first to make the callback run once.
  KillTimer(nullptr, timer);
  if (Form1 == nullptr) return;
  seen.ran = true;
  seen.caption = TextOf(Form1->Handle());
  GetWindowRect(Form1->Handle(), &seen.outer);
  seen.focus = GetFocus();
  seen.openDevice = Form1->BtnOpenDevice;
  // Posted, so the window closes from the event loop after this callback has returned, with
  // everything already recorded in seen.
  PostMessageW(Form1->Handle(), WM_CLOSE, 0, 0);
}

TEST(ProgramStartTest, WindowAtItsPlaceAndClosingEndsWithZero) {
  SimulatedHid hid(/*busTiming=*/false);
  // Opened directly and not by a click, so the program starts with a bridge already open and has
  // to close with it.
  DeviceHandle = hid.Open(SimulatedHid::BridgePath);
  std::string words[] = {"usbi2c.exe", "--ignored"};
  char* argv[] = {words[0].data(), words[1].data(), nullptr};
  int argc = 2;
  MessageBoxCatcher catcher;
  // Set before the start because RunProgram returns only when its event loop ends. The timer
  // belongs to the thread and fires from within that loop.
  SetTimer(nullptr, 0, 50, LookThenClose);

  EXPECT_EQ(RunProgram(argc, argv, hid), 0);

  ASSERT_TRUE(seen.ran);
  EXPECT_EQ(seen.caption, "Example for USB I2C Converter QF - HID API - I2C");
  EXPECT_TRUE(Same(seen.outer, Rect(271, 163, 480, 425))) << Described(seen.outer);
  EXPECT_EQ(seen.focus, seen.openDevice);
  EXPECT_EQ(Form1, nullptr);
  EXPECT_TRUE(catcher.boxes().empty());
  // The handle came from hid, which ends with this test, so it must not stay in the global for a
  // later one.
  DeviceHandle = NoDevice;
}

}  // namespace
