#pragma once
// The system's text for an error, as the user is shown it.
#include <string>

// Trailing characters with codes 0 to 32 (controls, blanks, line breaks)
// and full stops removed: they look odd in a message box and in a line that
// goes on after the text.
inline std::string TrimmedSystemText(std::string text) {
  while (!text.empty()) {
    const auto last = static_cast<unsigned char>(text.back());
    if (last > 32 && last != '.') break;
    text.pop_back();
  }
  return text;
}
