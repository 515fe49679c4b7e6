#pragma once
// The main window on Win32: the eighteen controls of the layout table as
// standard BUTTON, EDIT and STATIC windows, the nine click handlers, and the
// output surfaces the bridge actions write to.
#include <windows.h>

#include <cstdint>
#include <string>

#include "actions.h"
#include "form_layout.h"
#include "hid_platform.h"

// The display's pixels per inch, as the window is scaled for it.
int DisplayPixelsPerInch();

class TForm1 : public ActionHost {
 public:
  // Creates the window, not yet shown, at its designed place and scaled for
  // pixelsPerInch. Every device operation of the window goes through hid.
  explicit TForm1(HidPlatform& hid, int pixelsPerInch = DisplayPixelsPerInch());
  ~TForm1() override;
  TForm1(const TForm1&) = delete;
  TForm1& operator=(const TForm1&) = delete;

  HWND Handle() const { return window_; }
  HFONT Font() const { return font_; }
  // Shows the window; the keyboard focus goes to "OpenDevice".
  void Show(int showCommand = SW_SHOWNORMAL);

  HWND BtnOpenDevice = nullptr;
  HWND BtnGetSCL = nullptr;
  HWND lbfreq = nullptr;
  HWND BtnSetSCL = nullptr;
  HWND Edit1 = nullptr;
  HWND BtnWrite = nullptr;
  HWND Edit2 = nullptr;
  HWND BtnRead = nullptr;
  HWND Edit3 = nullptr;
  HWND Label1 = nullptr;
  HWND Edit4 = nullptr;
  HWND Label2 = nullptr;
  HWND BtnScan = nullptr;
  HWND Btnchkslv = nullptr;
  HWND Memo1 = nullptr;
  HWND lbcheck = nullptr;
  HWND BtnCloseDevice = nullptr;
  HWND BtnClear = nullptr;

  void BtnOpenDeviceClick(HWND Sender);
  void BtnGetSCLClick(HWND Sender);
  void BtnSetSCLClick(HWND Sender);
  void BtnchkslvClick(HWND Sender);
  void BtnWriteClick(HWND Sender);
  void BtnReadClick(HWND Sender);
  void BtnScanClick(HWND Sender);
  void BtnCloseDeviceClick(HWND Sender);
  void BtnClearClick(HWND Sender);

  HidHandle OpenDevicePath(const std::string& path);
  bool FindDevice(std::uint16_t vendorId, std::uint16_t productId,
                  HidHandle& handle);
  // Exchanges one request and reply over DeviceHandle under the wait cursor.
  bool Transfer(const TDataArray& request, std::uint32_t requestLength,
                TDataArray& reply, std::uint32_t& replyLength) override;

  void SetFrequencyCaption(const std::string& text) override;
  void SetCheckCaption(const std::string& text) override;
  void AppendLogLine(const std::string& text) override;
  void ShowMessage(const std::string& text) override;

  // The whole text of an edit box, untrimmed, as UTF-8.
  static std::string TextOf(HWND control);

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam,
                                     LPARAM lParam);
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void OnNextControl(WPARAM wParam, LPARAM lParam);
  void CreateControls();
  void Click(std::size_t row);
  void SetLabelCaption(HWND label, const std::string& text);
  void UpdateScrollBars();
  void ScrollBy(int bar, int code);
  void ScrollTo(int x, int y);

  HidPlatform& hid_;
  LayoutScale scale_;
  HFONT font_ = nullptr;
  HWND window_ = nullptr;
  HWND controls_[Row::Count] = {};
  HWND lastFocus_ = nullptr;
  SIZE covered_{};       // the area the controls cover, scaled
  POINT scrolled_{};     // how far the client is scrolled
  bool updatingScrollBars_ = false;
  bool destroying_ = false;  // by the destructor, not by the user
};

// The one main window, set at program start.
extern TForm1* Form1;

// One message of the event loop: the window's keyboard navigation (Tab,
// Shift+Tab) first, then the usual translation and dispatch.
void DispatchFormMessage(TForm1& form, MSG& message);
