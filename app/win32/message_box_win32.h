#pragma once
// The modal message box on Windows: MessageBoxA captioned with the program
// title, one "OK" button that Enter and Esc both close. Returns when closed;
// until then the owner takes no input.
#include <windows.h>

#include <string>

// icon: 0 for none, or MB_ICONERROR. A null owner means the window of
// Form1, or the thread's active window.
void ShowMessageBox(HWND owner, const std::string& text, UINT icon);
