/*
 * Builds the title from the running program's path by cutting off the folders and applying the
 * title rule with Windows lower-casing.
 */
#include "program_title_win32.h"

#include <windows.h>

#include "text_win32.h"
#include "title_rule.h"

namespace {

std::string ToLowerCase(const std::string& text) {
  std::wstring wide = WideFromUtf8(text);
  CharLowerBuffW(wide.data(), static_cast<DWORD>(wide.size()));
  return Utf8FromWide(wide);
}

std::string ProgramPath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    // A path that does not fit returns the buffer size itself, so only a smaller length is
    // complete; 260 characters grow to 520, then 1040. Failure returns 0 and gives an empty path.
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length < path.size()) {
      path.resize(length);
      return Utf8FromWide(path);
    }
    path.resize(path.size() * 2);  // cut short: try again with more room
  }
}

}  // namespace

std::string TitleFromProgramPath(const std::string& programPath) {
  const std::size_t folderEnd = programPath.find_last_of("\\/");
  const std::string fileName =
      folderEnd == std::string::npos ? programPath : programPath.substr(folderEnd + 1);
  return TitleFromFileName(fileName, ToLowerCase);
}

std::string ProgramTitle() {
  // Worked out on the first call, then kept.
  static const std::string title = TitleFromProgramPath(ProgramPath());
  return title;
}
