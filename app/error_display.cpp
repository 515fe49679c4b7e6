/*
 * Turns a handler's exception into an error box and supplies the full-stop rule.
 */
#include "error_display.h"

#include <exception>

std::string WithFullStop(const std::string& message) {
  // The cast keeps UTF-8 bytes above 127 from comparing as negative: "é" gains a stop, "Done!"
  // (33) does not.
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.')
    return message + '.';
  return message;
}

void RunShowingFailures(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& error) {
    ShowErrorDisplay(error.what());
  } catch (...) {
    ShowErrorDisplay("Unknown error");
  }
}
