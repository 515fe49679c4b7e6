#pragma once
// The main window's eighteen controls, once, as data: the Qt window and the
// Win32 window both build their controls from these rows. Places and sizes
// are pixels at 96 pixels per inch, measured from the top left corner of the
// window's client area. Labels size themselves to their caption; their
// width and height here are those of the initial caption.
#include <array>
#include <cstddef>

enum class ControlKind { PushButton, EditBox, Label, LogBox };

// The nine click handlers, in the order the window declares them.
enum class ClickHandler {
  None = -1,
  BtnOpenDeviceClick,
  BtnGetSCLClick,
  BtnSetSCLClick,
  BtnchkslvClick,
  BtnWriteClick,
  BtnReadClick,
  BtnScanClick,
  BtnCloseDeviceClick,
  BtnClearClick,
};
constexpr std::size_t ClickHandlerCount = 9;

constexpr int NoTabStop = -1;

struct ControlLayout {
  const char* name;
  ControlKind kind;
  int left;
  int top;
  int width;
  int height;
  const char* text;  // caption, or the initial text of a box
  int tab;           // place in the keyboard tab order, NoTabStop for labels
  ClickHandler handler;
};

// Rows of FormLayout by control, in declaration order.
namespace Row {
enum : std::size_t {
  BtnOpenDevice,
  BtnGetSCL,
  lbfreq,
  BtnSetSCL,
  Edit1,
  BtnWrite,
  Edit2,
  BtnRead,
  Edit3,
  Label1,
  Edit4,
  Label2,
  BtnScan,
  Btnchkslv,
  Memo1,
  lbcheck,
  BtnCloseDevice,
  BtnClear,
  Count
};
}  // namespace Row

constexpr std::size_t TabStopCount = 14;

inline constexpr std::array<ControlLayout, Row::Count> FormLayout{{
    {"BtnOpenDevice", ControlKind::PushButton, 16, 8, 75, 25, "OpenDevice", 0,
     ClickHandler::BtnOpenDeviceClick},
    {"BtnGetSCL", ControlKind::PushButton, 16, 48, 75, 25, "GetSCL", 1,
     ClickHandler::BtnGetSCLClick},
    {"lbfreq", ControlKind::Label, 104, 56, 9, 13, "---", NoTabStop, ClickHandler::None},
    {"BtnSetSCL", ControlKind::PushButton, 16, 80, 75, 25, "SetSCL", 2,
     ClickHandler::BtnSetSCLClick},
    {"Edit1", ControlKind::EditBox, 104, 80, 73, 21, "100000", 3, ClickHandler::None},
    {"BtnWrite", ControlKind::PushButton, 16, 112, 75, 25, "Write", 4,
     ClickHandler::BtnWriteClick},
    {"Edit2", ControlKind::EditBox, 104, 112, 361, 21, "00010203040506070809", 5,
     ClickHandler::None},
    {"BtnRead", ControlKind::PushButton, 16, 144, 75, 25, "Read", 6,
     ClickHandler::BtnReadClick},
    {"Edit3", ControlKind::EditBox, 104, 144, 41, 21, "10", 7, ClickHandler::None},
    {"Label1", ControlKind::Label, 184, 84, 13, 13, "Hz", NoTabStop, ClickHandler::None},
    {"Edit4", ControlKind::EditBox, 312, 80, 41, 21, "40", 8, ClickHandler::None},
    {"Label2", ControlKind::Label, 256, 84, 52, 13, "Slave Addr", NoTabStop,
     ClickHandler::None},
    {"BtnScan", ControlKind::PushButton, 160, 144, 75, 25, "Scan", 9,
     ClickHandler::BtnScanClick},
    {"Btnchkslv", ControlKind::PushButton, 368, 80, 49, 25, "Check", 10,
     ClickHandler::BtnchkslvClick},
    {"Memo1", ControlKind::LogBox, 16, 176, 441, 201, "", 11, ClickHandler::None},
    {"lbcheck", ControlKind::Label, 424, 84, 9, 13, "---", NoTabStop, ClickHandler::None},
    {"BtnCloseDevice", ControlKind::PushButton, 104, 8, 75, 25, "CloseDevice", 12,
     ClickHandler::BtnCloseDeviceClick},
    {"BtnClear", ControlKind::PushButton, 384, 144, 75, 25, "Clear", 13,
     ClickHandler::BtnClearClick},
}};

// Row indexes in keyboard tab order.
constexpr std::array<std::size_t, TabStopCount> TabOrder() {
  std::array<std::size_t, TabStopCount> order{};
  for (std::size_t i = 0; i < FormLayout.size(); ++i)
    if (FormLayout[i].tab != NoTabStop) order[static_cast<std::size_t>(FormLayout[i].tab)] = i;
  return order;
}

// The window itself, at the design scale.
constexpr int FormLeft = 271;
constexpr int FormTop = 163;
constexpr int FormOuterWidth = 480;
constexpr int FormOuterHeight = 425;
constexpr const char* FormCaption = "Example for USB I2C Converter QF - HID API - I2C";
constexpr int FontPoints = 8;

// Scaling by the display's pixels per inch: the font's character height
// (11 pixels at 96) by the display's setting over 96, then every place and
// size by the scaled font's text height over the design's 13. At 96 nothing
// changes, whatever the font measures.
constexpr int DesignPixelsPerInch = 96;
constexpr int DesignFontHeight = 11;
constexpr int DesignTextHeight = 13;

// value * numerator / denominator, rounded half away from zero (as the
// Windows MulDiv rounds).
constexpr int MulDivRounded(int value, int numerator, int denominator) {
  const long long product = static_cast<long long>(value) * numerator;
  const long long half = denominator / 2;
  return static_cast<int>(product >= 0 ? (product + half) / denominator
                                       : (product - half) / denominator);
}

constexpr int FontHeightFor(int pixelsPerInch) {
  return MulDivRounded(DesignFontHeight, pixelsPerInch, DesignPixelsPerInch);
}

struct LayoutScale {
  int numerator = 1;
  int denominator = 1;
  constexpr int operator()(int designPixels) const {
    return MulDivRounded(designPixels, numerator, denominator);
  }
};

constexpr LayoutScale LayoutScaleFor(int pixelsPerInch, int scaledTextHeight) {
  if (pixelsPerInch == DesignPixelsPerInch) return {};
  return {scaledTextHeight, DesignTextHeight};
}
