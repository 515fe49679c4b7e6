#pragma once
// Helpers for tests that drive the real window offscreen: clicks that go the
// way a user's click goes (mouse press and release), and a catcher that
// answers the modal message boxes and records what they showed.
#include <gtest/gtest.h>

#include <QMessageBox>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <memory>
#include <string>
#include <vector>

#include "form.h"

class QAbstractButton;

struct ShownBox {
  std::string text;
  std::string title;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  std::vector<std::string> buttons;  // captions, in the box's order
  bool okIsDefault = false;
  bool okIsEscape = false;
  bool modal = false;
  QRect frame;       // where the box was shown
  QRect screenArea;  // the available area of its screen
};

// While it lives, every modal message box that appears is recorded and then
// closed with its "OK" button.
class MessageBoxCatcher {
 public:
  MessageBoxCatcher();
  ~MessageBoxCatcher();
  MessageBoxCatcher(const MessageBoxCatcher&) = delete;
  MessageBoxCatcher& operator=(const MessageBoxCatcher&) = delete;

  const std::vector<ShownBox>& boxes() const { return boxes_; }
  std::vector<std::string> texts() const;
  // The boxes recorded so far are forgotten.
  void Clear() { boxes_.clear(); }

 private:
  void Poll();
  QTimer timer_;
  QPointer<QMessageBox> answered_;
  std::vector<ShownBox> boxes_;
};

// A click with the mouse, as the user gives it: press and release events
// delivered to the button, which then emits its click.
void Click(QAbstractButton* button);

// Types text into the focused-or-not widget as key presses.
void Type(QWidget* widget, const std::string& text);

// A shown main window on a HID access; no bridge is open at the start.
class WindowTest : public testing::Test {
 protected:
  void Show(HidPlatform& hid);
  void TearDown() override;
  TForm1& form() { return *form_; }

  std::unique_ptr<TForm1> form_;
};
