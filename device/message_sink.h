#pragma once
// How the device layer, which has no window of its own, has a text shown to
// the user in a modal message box. The window provides it; tests record it.
#include <string>

class MessageSink {
 public:
  virtual ~MessageSink() = default;
  // Returns when the user has closed the message.
  virtual void ShowMessage(const std::string& text) = 0;
};
