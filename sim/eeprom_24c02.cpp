#include "eeprom_24c02.h"

Eeprom24c02::Eeprom24c02() { memory_.fill(0xFF); }

bool Eeprom24c02::Start(bool read) {
  expectWordAddress_ = !read;
  return true;
}

bool Eeprom24c02::Write(std::uint8_t byte) {
  if (expectWordAddress_) {
    pointer_ = byte;
    expectWordAddress_ = false;
    return true;
  }
  memory_[pointer_] = byte;
  // Only the low three bits count up: the page buffer wraps.
  constexpr std::uint8_t pageMask = PageSize - 1;
  pointer_ = static_cast<std::uint8_t>((pointer_ & ~pageMask) |
                                       ((pointer_ + 1) & pageMask));
  return true;
}

std::uint8_t Eeprom24c02::Read() {
  return memory_[pointer_++];  // uint8_t wraps at 256
}
