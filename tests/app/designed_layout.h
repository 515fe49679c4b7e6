#pragma once
// The window's controls as designed, written out apart from the layout table
// the windows are built from, so that the tests of every front end check
// their controls against the same expectation.
#include <cstddef>

enum class DesignedKind { PushButton, EditBox, Label, LogBox };

struct DesignedControl {
  const char* name;
  DesignedKind kind;
  int left, top, width, height;  // labels: the size of the initial caption
  const char* text;
  int tab;  // -1: takes no focus
  const char* handler;  // "" for none
};

inline constexpr DesignedControl DesignedControls[] = {
    {"BtnOpenDevice", DesignedKind::PushButton, 16, 8, 75, 25, "OpenDevice", 0, "BtnOpenDeviceClick"},
    {"BtnGetSCL", DesignedKind::PushButton, 16, 48, 75, 25, "GetSCL", 1, "BtnGetSCLClick"},
    {"lbfreq", DesignedKind::Label, 104, 56, 9, 13, "---", -1, ""},
    {"BtnSetSCL", DesignedKind::PushButton, 16, 80, 75, 25, "SetSCL", 2, "BtnSetSCLClick"},
    {"Edit1", DesignedKind::EditBox, 104, 80, 73, 21, "100000", 3, ""},
    {"BtnWrite", DesignedKind::PushButton, 16, 112, 75, 25, "Write", 4, "BtnWriteClick"},
    {"Edit2", DesignedKind::EditBox, 104, 112, 361, 21, "00010203040506070809", 5, ""},
    {"BtnRead", DesignedKind::PushButton, 16, 144, 75, 25, "Read", 6, "BtnReadClick"},
    {"Edit3", DesignedKind::EditBox, 104, 144, 41, 21, "10", 7, ""},
    {"Label1", DesignedKind::Label, 184, 84, 13, 13, "Hz", -1, ""},
    {"Edit4", DesignedKind::EditBox, 312, 80, 41, 21, "40", 8, ""},
    {"Label2", DesignedKind::Label, 256, 84, 52, 13, "Slave Addr", -1, ""},
    {"BtnScan", DesignedKind::PushButton, 160, 144, 75, 25, "Scan", 9, "BtnScanClick"},
    {"Btnchkslv", DesignedKind::PushButton, 368, 80, 49, 25, "Check", 10, "BtnchkslvClick"},
    {"Memo1", DesignedKind::LogBox, 16, 176, 441, 201, "", 11, ""},
    {"lbcheck", DesignedKind::Label, 424, 84, 9, 13, "---", -1, ""},
    {"BtnCloseDevice", DesignedKind::PushButton, 104, 8, 75, 25, "CloseDevice", 12, "BtnCloseDeviceClick"},
    {"BtnClear", DesignedKind::PushButton, 384, 144, 75, 25, "Clear", 13, "BtnClearClick"},
};

inline constexpr std::size_t DesignedTabStops = 14;
