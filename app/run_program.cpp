#include "run_program.h"

#include <QApplication>

#include "form.h"
#include "program_icon.h"

int RunProgram(int& argc, char** argv, HidPlatform& hid) {
  QApplication application(argc, argv);
  // The task bar and the message boxes show the program's icon too.
  QApplication::setWindowIcon(ProgramIcon());
  TForm1 form(hid);
  Form1 = &form;
  form.show();
  const int exitCode = QApplication::exec();
  Form1 = nullptr;
  return exitCode;
}
