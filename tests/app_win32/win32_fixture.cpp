/*
 * Drives the native window with messages and answers the message boxes that open on the way. While
 * a box runs its modal loop, a thread timer calls Tick, which passes on to the live catcher
 * through one global pointer; Poll then finds the box, records it and posts the answer. Clicks and
 * characters are sent straight to a control, whereas keys are posted and drained through
 * DispatchFormMessage, so that they take the event loop's path. The fixture keeps Form1 and
 * DeviceHandle in step with the window it owns.
 */
#include "win32_fixture.h"

#include "connection.h"
#include "text_win32.h"

namespace {

MessageBoxCatcher* activeCatcher = nullptr;

std::string WindowText(HWND window) {
  // The buffer has one place more for the terminating null, and the resize cuts back to the
  // characters copied: "abc" takes a buffer of 4 and ends with a length of 3.
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(
      GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return Utf8FromWide(text);
}

BOOL CALLBACK FindBox(HWND window, LPARAM found) {
  // "#32770" is the window class of system dialogs, message boxes included. Returning FALSE ends
  // the enumeration at the first visible one.
  if (ClassOf(window) == "#32770" && IsWindowVisible(window)) {
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
  }
  return TRUE;
}

struct BoxChildren {
  ShownBox* shown;
  HWND ok = nullptr;
};

BOOL CALLBACK ReadChild(HWND child, LPARAM children) {
  auto& into = *reinterpret_cast<BoxChildren*>(children);
  if (!IsWindowVisible(child)) return TRUE;
  const std::string kind = ClassOf(child);
  const LONG style = GetWindowLongW(child, GWL_STYLE);
  if (kind == "Static" && (style & SS_TYPEMASK) == SS_ICON) {
    into.shown->icon = SendMessageW(child, STM_GETICON, 0, 0) != 0;
  } else if (kind == "Static" && GetWindowTextLengthW(child) > 0) {
    into.shown->text = WindowText(child);
  } else if (kind == "Button") {
    into.shown->buttons.push_back(WindowText(child));
    if (GetDlgCtrlID(child) == IDOK) into.ok = child;
  }
  return TRUE;
}

}  // namespace

MessageBoxCatcher::MessageBoxCatcher(Answer answer) : answer_(answer) {
  activeCatcher = this;
  timer_ = SetTimer(nullptr, 0, 5, &MessageBoxCatcher::Tick);
}

MessageBoxCatcher::~MessageBoxCatcher() {
  KillTimer(nullptr, timer_);
  activeCatcher = nullptr;
}

std::vector<std::string> MessageBoxCatcher::texts() const {
  std::vector<std::string> result;
  for (const ShownBox& box : boxes_) result.push_back(box.text);
  return result;
}

void CALLBACK MessageBoxCatcher::Tick(HWND, UINT, UINT_PTR, DWORD) {
  if (activeCatcher != nullptr) activeCatcher->Poll();
}

void MessageBoxCatcher::Poll() {
  HWND box = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), FindBox, reinterpret_cast<LPARAM>(&box));
  if (box == nullptr) return;
  // An open box is met again on every tick until it closes. Remembering its handle keeps it from
  // being recorded and answered twice.
  if (box == answered_) {
    // Still there long after the answer: the answer did not close it. Say
    // so, and close it with its button so the test goes on.
    if (++ticksSinceAnswer_ == 40) {
      boxes_.back().answerIgnored = true;
      SendMessageW(box, WM_COMMAND, IDOK, 0);
    }
    return;
  }
  answered_ = box;
  ticksSinceAnswer_ = 0;

  ShownBox shown;
  shown.title = WindowText(box);
  BoxChildren children{&shown};
  EnumChildWindows(box, ReadChild, reinterpret_cast<LPARAM>(&children));
  const auto defaultId = SendMessageW(box, DM_GETDEFID, 0, 0);
  shown.okIsDefault = HIWORD(defaultId) == DC_HASDEFID && LOWORD(defaultId) == IDOK;
  shown.ownerDisabled = Form1 != nullptr && !IsWindowEnabled(Form1->Handle());
  GetWindowRect(box, &shown.frame);
  boxes_.push_back(shown);

  // Keys go to the box's focused control, through its modal loop.
  HWND focus = GetFocus();
  switch (answer_) {
    case Answer::ClickOk:
      // Posted, not sent, so that Poll returns to the box's loop before the button closes the box.
      if (children.ok != nullptr) PostMessageW(children.ok, BM_CLICK, 0, 0);
      break;
    case Answer::Enter:
      PostMessageW(focus, WM_KEYDOWN, VK_RETURN, 0);
      break;
    case Answer::Esc:
      PostMessageW(focus, WM_KEYDOWN, VK_ESCAPE, 0);
      break;
  }
}

void Click(HWND button) { SendMessageW(button, BM_CLICK, 0, 0); }

void PumpMessages(TForm1& form) {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchFormMessage(form, message);
}

void PressKey(TForm1& form, HWND control, WPARAM key) {
  PostMessageW(control, WM_KEYDOWN, key, 1);
  // The two top bits of the last argument mark a key that was down and is now released.
  PostMessageW(control, WM_KEYUP, key, 0xC0000001);
  PumpMessages(form);
}

void Type(HWND control, const std::string& text) {
  for (wchar_t c : WideFromUtf8(text)) SendMessageW(control, WM_CHAR, c, 1);
}

std::string TextOf(HWND control) { return WindowText(control); }

std::string ClassOf(HWND window) {
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  return Utf8FromWide(name);
}

RECT PlaceInParent(HWND control) {
  RECT place;
  GetWindowRect(control, &place);
  MapWindowPoints(HWND_DESKTOP, GetParent(control), reinterpret_cast<POINT*>(&place), 2);
  return place;
}

void WindowTest::Show(HidPlatform& hid, int pixelsPerInch) {
  DeviceHandle = NoDevice;
  form_ = std::make_unique<TForm1>(hid, pixelsPerInch);
  Form1 = form_.get();
  form_->Show();
  PumpMessages(*form_);
}

void WindowTest::TearDown() {
  // Cleared before the window is destroyed, so that nothing reaches a half-destroyed form through
  // the global pointer.
  Form1 = nullptr;
  form_.reset();
  DeviceHandle = NoDevice;
}
