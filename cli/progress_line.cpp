/*
 * Redraws text in place by erasing the line first, and erases only what was shown.
 */
#include "progress_line.h"

namespace {
const char* const EraseLine = "\r\033[K";
}

void ProgressLine::Show(const std::string& text) {
  if (!enabled_) return;
  err_ << EraseLine << text << std::flush;
  shown_ = true;
}

void ProgressLine::Clear() {
  if (!shown_) return;
  err_ << EraseLine << std::flush;
  shown_ = false;
}
