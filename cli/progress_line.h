#pragma once
// A progress line on standard error, redrawn in place. Disabled (it prints
// nothing at all) when standard error is not a terminal, so scripts and logs
// never see it.
#include <ostream>
#include <string>

class ProgressLine {
 public:
  ProgressLine(std::ostream& err, bool enabled) : err_(err), enabled_(enabled) {}
  ~ProgressLine() { Clear(); }
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  bool enabled() const { return enabled_; }
  void Show(const std::string& text);
  // Erases the line, so that what follows starts on a clean one.
  void Clear();

 private:
  std::ostream& err_;
  bool enabled_;
  bool shown_ = false;
};
