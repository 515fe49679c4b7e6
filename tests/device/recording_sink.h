#pragma once
#include <string>
#include <vector>

#include "message_sink.h"

// Keeps every text the device layer asks to show.
class RecordingSink : public MessageSink {
 public:
  void ShowMessage(const std::string& text) override { shown.push_back(text); }
  std::vector<std::string> shown;
};
