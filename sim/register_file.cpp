/*
 * Keeps the pointer across transfers, so a write of just the pointer byte chooses where the next
 * read starts.
 */
#include "register_file.h"

bool RegisterFile::Start(bool read) {
  expectPointer_ = !read;
  return true;
}

bool RegisterFile::Write(std::uint8_t byte) {
  if (expectPointer_) {
    pointer_ = byte % Size;
    expectPointer_ = false;
    return true;
  }
  registers_[pointer_] = byte;
  Advance();
  return true;
}

std::uint8_t RegisterFile::Read() {
  const std::uint8_t byte = registers_[pointer_];
  Advance();
  return byte;
}
