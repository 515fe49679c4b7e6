#include "run_program.h"

#include "application.h"
#include "form.h"

int RunProgram(int& argc, char** argv, HidPlatform& hid) {
  Application application(argc, argv);
  TForm1 form(hid);
  Form1 = &form;
  form.show();
  const int exitCode = Application::exec();
  Form1 = nullptr;
  return exitCode;
}
