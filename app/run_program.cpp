#include "run_program.h"

#include <QApplication>

#include "form.h"
#include "program_icon.h"

int RunProgram(int& argc, char** argv, HidPlatform& hid) {
  // Only the program's name reaches the application object: Qt would
  // otherwise take options such as -qwindowtitle, -qwindowgeometry or
  // -reverse from the command line and change the window.
  int applicationArgc = argc > 0 ? 1 : 0;
  char* applicationArgv[] = {argc > 0 ? argv[0] : nullptr, nullptr};
  QApplication application(applicationArgc, applicationArgv);
  // The task bar and the message boxes show the program's icon too.
  QApplication::setWindowIcon(ProgramIcon());
  TForm1 form(hid);
  Form1 = &form;
  form.show();
  const int exitCode = QApplication::exec();
  Form1 = nullptr;
  return exitCode;
}
