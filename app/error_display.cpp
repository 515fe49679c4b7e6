#include "error_display.h"

#include <exception>

#include "message_box.h"

std::string WithFullStop(const std::string& message) {
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.')
    return message + '.';
  return message;
}

void ShowErrorDisplay(const std::string& message) {
  ShowMessageBox(QString::fromStdString(WithFullStop(message)),
                 QMessageBox::Critical);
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
