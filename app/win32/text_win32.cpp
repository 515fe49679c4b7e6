/*
 * Converts text between UTF-8, UTF-16 and the ANSI code page, with UTF-16 as the middle form. Each
 * conversion calls the system twice, first to measure and then to fill.
 */
#include "text_win32.h"

#include <windows.h>

std::wstring WideFromUtf8(const std::string& text) {
  // The system call rejects a zero length.
  if (text.empty()) return {};
  // The explicit length means no terminator is counted: "abc" gives 3.
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(),
                                         static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                      wide.data(), length);
  return wide;
}

namespace {

std::string Narrow(UINT codePage, const std::wstring& text) {
  if (text.empty()) return {};
  // The last two arguments must be null for CP_UTF8, or the call fails.
  const int length = WideCharToMultiByte(codePage, 0, text.data(),
                                         static_cast<int>(text.size()), nullptr, 0,
                                         nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()),
                      narrow.data(), length, nullptr, nullptr);
  return narrow;
}

}  // namespace

std::string Utf8FromWide(const std::wstring& text) { return Narrow(CP_UTF8, text); }

std::string AnsiFromUtf8(const std::string& text) {
  return Narrow(CP_ACP, WideFromUtf8(text));
}
