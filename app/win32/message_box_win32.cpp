/*
 * Shows modal boxes through the ANSI call, so text and title are both converted from UTF-8 first.
 */
#include "message_box_win32.h"

#include "error_display.h"
#include "form_win32.h"
#include "program_title_win32.h"
#include "text_win32.h"

void ShowMessageBox(HWND owner, const std::string& text, UINT icon) {
  // Form1 is null outside the event loop's lifetime.
  if (owner == nullptr) owner = Form1 != nullptr ? Form1->Handle() : GetActiveWindow();
  MessageBoxA(owner, AnsiFromUtf8(text).c_str(), AnsiFromUtf8(ProgramTitle()).c_str(),
              MB_OK | icon);
}

void ShowErrorDisplay(const std::string& message) {
  ShowMessageBox(nullptr, WithFullStop(message), MB_ICONERROR);
}
