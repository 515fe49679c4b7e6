#pragma once
// Helpers for tests that drive the native window under Wine: clicks as
// BM_CLICK, keys through the window's own event-loop step, and a catcher
// that answers the message boxes and records what they showed.
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "form_win32.h"

struct ShownBox {
  std::string text;
  std::string title;
  bool icon = false;                 // a picture beside the text
  std::vector<std::string> buttons;  // captions, in the box's order
  bool okIsDefault = false;
  bool ownerDisabled = false;        // modal: the main window takes no input
  RECT frame{};                      // where the box was shown
  bool answerIgnored = false;        // still open long after the answer
};

// How the catcher answers a box.
enum class Answer { ClickOk, Enter, Esc };

// While it lives, every message box of this thread is recorded and answered
// (a thread timer runs inside the box's own modal loop).
class MessageBoxCatcher {
 public:
  explicit MessageBoxCatcher(Answer answer = Answer::ClickOk);
  ~MessageBoxCatcher();
  MessageBoxCatcher(const MessageBoxCatcher&) = delete;
  MessageBoxCatcher& operator=(const MessageBoxCatcher&) = delete;

  const std::vector<ShownBox>& boxes() const { return boxes_; }
  std::vector<std::string> texts() const;
  void Clear() { boxes_.clear(); }

 private:
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD);
  void Poll();

  Answer answer_;
  UINT_PTR timer_ = 0;
  HWND answered_ = nullptr;
  int ticksSinceAnswer_ = 0;
  std::vector<ShownBox> boxes_;
};

// A click on a button, as BM_CLICK gives it (press and release).
void Click(HWND button);

// Handles the messages waiting for this thread the way the event loop does.
void PumpMessages(TForm1& form);

// A key pressed while control has the focus, through the event loop's step.
void PressKey(TForm1& form, HWND control, WPARAM key);

// Characters typed into a control ('\r' is Enter).
void Type(HWND control, const std::string& text);

std::string TextOf(HWND control);
std::string ClassOf(HWND window);
// Place and size within the client area of the window's parent.
RECT PlaceInParent(HWND control);

// A shown main window on a HID access; no bridge is open at the start.
class WindowTest : public testing::Test {
 protected:
  void Show(HidPlatform& hid, int pixelsPerInch = 96);
  void TearDown() override;
  TForm1& form() { return *form_; }

  std::unique_ptr<TForm1> form_;
};
