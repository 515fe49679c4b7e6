#include <windows.h>

#include "form_win32.h"
#include "run_program.h"

int RunProgram(int&, char**, HidPlatform& hid) {
  // The window scales itself by the display's pixels per inch; the system
  // must not stretch it a second time.
  SetProcessDPIAware();
  TForm1 form(hid);
  Form1 = &form;
  form.Show();
  MSG message{};
  while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchFormMessage(form, message);
  Form1 = nullptr;
  return message.message == WM_QUIT ? static_cast<int>(message.wParam) : 1;
}
