/*
 * Wraps Qt's event delivery so that an exception escaping a receiver ends in the error box.
 */
#include "application.h"

#include <exception>

#include "error_display.h"
#include "program_icon.h"

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
  setWindowIcon(ProgramIcon());
}

bool Application::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& error) {
    ShowErrorDisplay(error.what());
  } catch (...) {
    ShowErrorDisplay("Unknown error");
  }
  // Reached only after a catch: the failed event counts as handled.
  return true;
}
