#include "form_win32.h"

#include <algorithm>

#include "connection.h"
#include "error_display.h"
#include "message_box_win32.h"
#include "text_win32.h"
#include "window_transfer.h"

TForm1* Form1 = nullptr;

namespace {

constexpr wchar_t WindowClass[] = L"TForm1";
// The ICON of usbi2c.rc.
constexpr WORD ProgramIconResource = 1;
// Control IDs are the rows plus this, clear of IDOK and IDCANCEL, which the
// keyboard navigation sends for Enter and Esc: no button is the window's
// default or cancel button.
constexpr int FirstControlId = 100;

struct KindStyle {
  const wchar_t* windowClass;
  DWORD style;
  DWORD extendedStyle;
};

KindStyle StyleOf(ControlKind kind) {
  constexpr DWORD child = WS_CHILD | WS_VISIBLE;
  switch (kind) {
    case ControlKind::PushButton:
      return {L"BUTTON", child | WS_TABSTOP | BS_PUSHBUTTON, 0};
    case ControlKind::EditBox:
      return {L"EDIT", child | WS_TABSTOP | ES_LEFT | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE};
    case ControlKind::Label:
      return {L"STATIC", child | SS_LEFTNOWORDWRAP | SS_NOPREFIX, 0};
    case ControlKind::LogBox:
      // Wraps at word boundaries: no horizontal scrolling.
      return {L"EDIT",
              child | WS_TABSTOP | WS_VSCROLL | ES_LEFT | ES_MULTILINE | ES_AUTOVSCROLL |
                  ES_WANTRETURN,
              WS_EX_CLIENTEDGE};
  }
  return {};
}

HFONT MakeWindowFont(int pixelsPerInch) {
  // The standard sans-serif dialog face; the system maps it to the face of
  // its dialogs (Tahoma or Microsoft Sans Serif).
  return CreateFontW(-FontHeightFor(pixelsPerInch), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                     DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                     DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, L"MS Shell Dlg 2");
}

int TextHeight(HFONT font) {
  HDC dc = GetDC(nullptr);
  HGDIOBJ previous = SelectObject(dc, font);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  SelectObject(dc, previous);
  ReleaseDC(nullptr, dc);
  return metrics.tmHeight;
}

void RegisterWindowClass(HINSTANCE instance, WNDPROC windowProc) {
  WNDCLASSEXW windowClass{};
  if (GetClassInfoExW(instance, WindowClass, &windowClass)) return;
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = windowProc;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = WindowClass;
  // The big icon for Alt+Tab and the task bar, the small one for the caption.
  windowClass.hIcon = static_cast<HICON>(
      LoadImageW(instance, MAKEINTRESOURCEW(ProgramIconResource), IMAGE_ICON,
                 GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), LR_DEFAULTCOLOR));
  windowClass.hIconSm = static_cast<HICON>(
      LoadImageW(instance, MAKEINTRESOURCEW(ProgramIconResource), IMAGE_ICON,
                 GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON),
                 LR_DEFAULTCOLOR));
  RegisterClassExW(&windowClass);
}

// The wait cursor for the lifetime of the object, taken back on every path
// out: a slow exchange does not look like a hang.
class WaitCursor {
 public:
  WaitCursor() : previous_(SetCursor(LoadCursorW(nullptr, IDC_WAIT))) {}
  ~WaitCursor() { SetCursor(previous_); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;

 private:
  HCURSOR previous_;
};

}  // namespace

int DisplayPixelsPerInch() {
  HDC dc = GetDC(nullptr);
  const int pixelsPerInch = GetDeviceCaps(dc, LOGPIXELSY);
  ReleaseDC(nullptr, dc);
  return pixelsPerInch;
}

TForm1::TForm1(HidPlatform& hid, int pixelsPerInch)
    : hid_(hid), font_(MakeWindowFont(pixelsPerInch)) {
  scale_ = LayoutScaleFor(pixelsPerInch, TextHeight(font_));
  HINSTANCE instance = GetModuleHandleW(nullptr);
  RegisterWindowClass(instance, &TForm1::WindowProc);
  // The place is the designed screen position; only the size scales.
  CreateWindowExW(0, WindowClass, WideFromUtf8(FormCaption).c_str(), WS_OVERLAPPEDWINDOW,
                  FormLeft, FormTop, scale_(FormOuterWidth), scale_(FormOuterHeight),
                  nullptr, nullptr, instance, this);
  CreateControls();
  lastFocus_ = BtnOpenDevice;
  UpdateScrollBars();
}

TForm1::~TForm1() {
  destroying_ = true;
  if (window_ != nullptr) DestroyWindow(window_);
  DeleteObject(font_);
}

void TForm1::CreateControls() {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  for (std::size_t i = 0; i < FormLayout.size(); ++i) {
    const ControlLayout& row = FormLayout[i];
    const KindStyle kind = StyleOf(row.kind);
    HWND control = CreateWindowExW(
        kind.extendedStyle, kind.windowClass, WideFromUtf8(row.text).c_str(), kind.style,
        scale_(row.left), scale_(row.top), scale_(row.width), scale_(row.height), window_,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(FirstControlId + i)), instance, nullptr);
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    // The default limits of edit controls would cut long texts short.
    if (row.kind == ControlKind::EditBox || row.kind == ControlKind::LogBox)
      SendMessageW(control, EM_SETLIMITTEXT, 0, 0);
    controls_[i] = control;
    if (row.kind == ControlKind::Label) SetLabelCaption(control, row.text);
  }
  // Tab and Shift+Tab follow the order of the windows: put the controls
  // that take focus in the table's tab order.
  for (std::size_t row : TabOrder())
    SetWindowPos(controls_[row], HWND_BOTTOM, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);

  RECT covered{};
  for (HWND control : controls_) {
    RECT place;
    GetWindowRect(control, &place);
    MapWindowPoints(HWND_DESKTOP, window_, reinterpret_cast<POINT*>(&place), 2);
    UnionRect(&covered, &covered, &place);
  }
  covered_ = {covered.right, covered.bottom};

  BtnOpenDevice = controls_[Row::BtnOpenDevice];
  BtnGetSCL = controls_[Row::BtnGetSCL];
  lbfreq = controls_[Row::lbfreq];
  BtnSetSCL = controls_[Row::BtnSetSCL];
  Edit1 = controls_[Row::Edit1];
  BtnWrite = controls_[Row::BtnWrite];
  Edit2 = controls_[Row::Edit2];
  BtnRead = controls_[Row::BtnRead];
  Edit3 = controls_[Row::Edit3];
  Label1 = controls_[Row::Label1];
  Edit4 = controls_[Row::Edit4];
  Label2 = controls_[Row::Label2];
  BtnScan = controls_[Row::BtnScan];
  Btnchkslv = controls_[Row::Btnchkslv];
  Memo1 = controls_[Row::Memo1];
  lbcheck = controls_[Row::lbcheck];
  BtnCloseDevice = controls_[Row::BtnCloseDevice];
  BtnClear = controls_[Row::BtnClear];
}

void TForm1::Show(int showCommand) {
  ShowWindow(window_, showCommand);
  UpdateWindow(window_);
  SetFocus(lastFocus_);
}

LRESULT CALLBACK TForm1::WindowProc(HWND window, UINT message, WPARAM wParam,
                                    LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* form = static_cast<TForm1*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    form->window_ = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
  }
  auto* form = reinterpret_cast<TForm1*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (form == nullptr) return DefWindowProcW(window, message, wParam, lParam);
  return form->OnMessage(message, wParam, lParam);
}

LRESULT TForm1::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      if (HIWORD(wParam) == BN_CLICKED && id >= FirstControlId &&
          id < FirstControlId + static_cast<int>(Row::Count))
        Click(static_cast<std::size_t>(id - FirstControlId));
      return 0;
    }
    case WM_NEXTDLGCTL:
      OnNextControl(wParam, lParam);
      return 0;
    case WM_ACTIVATE:
      // Like a dialog: the focus comes back to where it was.
      if (LOWORD(wParam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        if (focus != nullptr && IsChild(window_, focus)) lastFocus_ = focus;
      } else if (HIWORD(wParam) == 0) {
        SetFocus(lastFocus_);
      }
      return 0;
    case WM_SIZE:
      if (wParam != SIZE_MINIMIZED) UpdateScrollBars();
      return 0;
    case WM_HSCROLL:
      ScrollBy(SB_HORZ, LOWORD(wParam));
      return 0;
    case WM_VSCROLL:
      ScrollBy(SB_VERT, LOWORD(wParam));
      return 0;
    case WM_DESTROY:
      // Closing the window ends the event loop; the destructor's own
      // destroying does not.
      if (!destroying_) PostQuitMessage(0);
      return 0;
    case WM_NCDESTROY: {
      const LRESULT result = DefWindowProcW(window_, message, wParam, lParam);
      SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
      window_ = nullptr;
      return result;
    }
  }
  return DefWindowProcW(window_, message, wParam, lParam);
}

void TForm1::OnNextControl(WPARAM wParam, LPARAM lParam) {
  HWND next = LOWORD(lParam) != 0 ? reinterpret_cast<HWND>(wParam)
                                  : GetNextDlgTabItem(window_, GetFocus(), wParam != 0);
  if (next == nullptr) return;
  SetFocus(next);
  // An edit box reached by the keyboard has its text selected, as in a
  // dialog; the log box keeps its caret.
  const auto row = std::find(std::begin(controls_), std::end(controls_), next) - controls_;
  if (row < static_cast<std::ptrdiff_t>(Row::Count) &&
      FormLayout[static_cast<std::size_t>(row)].kind == ControlKind::EditBox)
    SendMessageW(next, EM_SETSEL, 0, -1);
}

void TForm1::Click(std::size_t row) {
  using Handler = void (TForm1::*)(HWND);
  // In the order of ClickHandler.
  static constexpr Handler handlers[ClickHandlerCount] = {
      &TForm1::BtnOpenDeviceClick, &TForm1::BtnGetSCLClick,
      &TForm1::BtnSetSCLClick,     &TForm1::BtnchkslvClick,
      &TForm1::BtnWriteClick,      &TForm1::BtnReadClick,
      &TForm1::BtnScanClick,       &TForm1::BtnCloseDeviceClick,
      &TForm1::BtnClearClick,
  };
  const ClickHandler handler = FormLayout[row].handler;
  if (handler == ClickHandler::None) return;
  HWND button = controls_[row];
  RunShowingFailures(
      [&] { (this->*handlers[static_cast<std::size_t>(handler)])(button); });
}

void TForm1::BtnOpenDeviceClick(HWND) { ShowMessage(::OpenDevice(hid_)); }

void TForm1::BtnGetSCLClick(HWND) { GetSclAction(*this); }

void TForm1::BtnSetSCLClick(HWND) { SetSclAction(*this, TextOf(Edit1)); }

void TForm1::BtnchkslvClick(HWND) { CheckAction(*this, TextOf(Edit4)); }

void TForm1::BtnWriteClick(HWND) { WriteAction(*this, TextOf(Edit4), TextOf(Edit2)); }

void TForm1::BtnReadClick(HWND) { ReadAction(*this, TextOf(Edit4), TextOf(Edit3)); }

void TForm1::BtnScanClick(HWND) { ScanAction(*this); }

void TForm1::BtnCloseDeviceClick(HWND) { ::CloseDevice(hid_); }

void TForm1::BtnClearClick(HWND) { SetWindowTextW(Memo1, L""); }

HidHandle TForm1::OpenDevicePath(const std::string& path) {
  return ::OpenDevicePath(hid_, path);
}

bool TForm1::FindDevice(std::uint16_t vendorId, std::uint16_t productId,
                        HidHandle& handle) {
  return ::FindDevice(hid_, vendorId, productId, handle);
}

bool TForm1::Transfer(const TDataArray& request, std::uint32_t requestLength,
                      TDataArray& reply, std::uint32_t& replyLength) {
  WaitCursor wait;
  return TransferShowingFailure(hid_, DeviceHandle, *this, request, requestLength,
                                reply, replyLength);
}

void TForm1::SetFrequencyCaption(const std::string& text) { SetLabelCaption(lbfreq, text); }

void TForm1::SetCheckCaption(const std::string& text) { SetLabelCaption(lbcheck, text); }

// A label sizes itself to its caption in the window's font; its left edge
// stays where it is.
void TForm1::SetLabelCaption(HWND label, const std::string& text) {
  const std::wstring caption = WideFromUtf8(text);
  SetWindowTextW(label, caption.c_str());
  HDC dc = GetDC(label);
  HGDIOBJ previous = SelectObject(dc, font_);
  SIZE size{};
  GetTextExtentPoint32W(dc, caption.c_str(), static_cast<int>(caption.size()), &size);
  SelectObject(dc, previous);
  ReleaseDC(label, dc);
  SetWindowPos(label, nullptr, 0, 0, size.cx, size.cy,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TForm1::AppendLogLine(const std::string& text) {
  // Only the last line is looked at, so a long log costs nothing extra: it
  // is empty when the text is, or when the text ends with a line break.
  const auto lines = SendMessageW(Memo1, EM_GETLINECOUNT, 0, 0);
  const auto lastLineStart = SendMessageW(Memo1, EM_LINEINDEX, lines - 1, 0);
  const bool atLineStart = SendMessageW(Memo1, EM_LINELENGTH, lastLineStart, 0) == 0;
  const std::wstring line = WideFromUtf8(text);
  const std::wstring inserted = atLineStart ? line + L"\r\n" : L"\r\n" + line;
  const int end = GetWindowTextLengthW(Memo1);
  SendMessageW(Memo1, EM_SETSEL, end, end);
  SendMessageW(Memo1, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(inserted.c_str()));
  SendMessageW(Memo1, EM_SCROLLCARET, 0, 0);
}

void TForm1::ShowMessage(const std::string& text) { ShowMessageBox(window_, text, 0); }

std::string TForm1::TextOf(HWND control) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
  const int length = GetWindowTextW(control, text.data(), static_cast<int>(text.size()));
  text.resize(static_cast<std::size_t>(length));
  return Utf8FromWide(text);
}

// The controls keep their places when the window is resized; when the
// client is smaller than the area they cover, scroll bars reach the rest.
void TForm1::UpdateScrollBars() {
  if (updatingScrollBars_) return;  // showing or hiding a bar resizes the client
  updatingScrollBars_ = true;
  for (int pass = 0; pass < 3; ++pass) {
    RECT before;
    GetClientRect(window_, &before);
    SCROLLINFO info{sizeof info, SIF_RANGE | SIF_PAGE, 0, covered_.cx - 1,
                    static_cast<UINT>(before.right), 0, 0};
    SetScrollInfo(window_, SB_HORZ, &info, TRUE);
    RECT between;
    GetClientRect(window_, &between);
    info.nMax = covered_.cy - 1;
    info.nPage = static_cast<UINT>(between.bottom);
    SetScrollInfo(window_, SB_VERT, &info, TRUE);
    RECT after;
    GetClientRect(window_, &after);
    if (EqualRect(&before, &after)) break;
  }
  updatingScrollBars_ = false;
  // A larger client may have moved the positions back.
  SCROLLINFO horizontal{sizeof horizontal, SIF_POS, 0, 0, 0, 0, 0};
  SCROLLINFO vertical = horizontal;
  GetScrollInfo(window_, SB_HORZ, &horizontal);
  GetScrollInfo(window_, SB_VERT, &vertical);
  ScrollTo(horizontal.nPos, vertical.nPos);
}

void TForm1::ScrollBy(int bar, int code) {
  SCROLLINFO info{sizeof info, SIF_ALL, 0, 0, 0, 0, 0};
  GetScrollInfo(window_, bar, &info);
  const int line = scale_(DesignTextHeight);
  int position = info.nPos;
  switch (code) {
    case SB_LINEUP: position -= line; break;
    case SB_LINEDOWN: position += line; break;
    case SB_PAGEUP: position -= static_cast<int>(info.nPage); break;
    case SB_PAGEDOWN: position += static_cast<int>(info.nPage); break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: position = info.nTrackPos; break;
    case SB_TOP: position = info.nMin; break;
    case SB_BOTTOM: position = info.nMax; break;
    default: return;
  }
  info.fMask = SIF_POS;
  info.nPos = position;
  SetScrollInfo(window_, bar, &info, TRUE);
  GetScrollInfo(window_, bar, &info);  // as the bar clamped it
  if (bar == SB_HORZ)
    ScrollTo(info.nPos, scrolled_.y);
  else
    ScrollTo(scrolled_.x, info.nPos);
}

void TForm1::ScrollTo(int x, int y) {
  const int dx = scrolled_.x - x;
  const int dy = scrolled_.y - y;
  if (dx == 0 && dy == 0) return;
  scrolled_ = {x, y};
  ScrollWindowEx(window_, dx, dy, nullptr, nullptr, nullptr, nullptr,
                 SW_SCROLLCHILDREN | SW_INVALIDATE | SW_ERASE);
}

void DispatchFormMessage(TForm1& form, MSG& message) {
  // A multi-line edit under keyboard navigation closes its parent on Esc,
  // as it would close a dialog; the window has no key handlers, and Esc
  // in the log box must not end the program.
  if (message.message == WM_KEYDOWN && message.wParam == VK_ESCAPE &&
      message.hwnd == form.Memo1)
    return;
  if (IsDialogMessageW(form.Handle(), &message)) return;
  TranslateMessage(&message);
  DispatchMessageW(&message);
}
