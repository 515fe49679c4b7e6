/*
 * Cuts the name at byte positions but keeps the first UTF-8 character whole.
 */
#include "title_rule.h"

namespace {

// Bytes of the UTF-8 character that starts the text.
std::size_t FirstCharacterLength(const std::string& text) {
  std::size_t length = text.empty() ? 0 : 1;
  // Continuation bytes have the form 10xxxxxx: "É" (C3 89) gives 2, "A" gives 1.
  while (length < text.size() && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
    ++length;
  return length;
}

}  // namespace

std::string TitleFromFileName(const std::string& fileName, const LowerCase& lowerCase) {
  // Without a full stop, find gives npos and the whole name stays; "USBi2c.v1.exe" becomes
  // "Usbi2c".
  const std::string name = fileName.substr(0, fileName.find('.'));
  const std::size_t first = FirstCharacterLength(name);
  return name.substr(0, first) + lowerCase(name.substr(first));
}
