#pragma once
// Reads a fuzz input front to back as numbers and byte runs. Past the end it
// yields zeros and empty runs, so every input, however short, is a case.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class FuzzInput {
 public:
  FuzzInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  bool empty() const { return at_ >= size_; }
  std::size_t left() const { return size_ - at_; }

  std::uint8_t Byte() { return empty() ? 0 : data_[at_++]; }
  std::uint16_t U16() {
    const std::uint16_t lo = Byte();
    return static_cast<std::uint16_t>(lo | (Byte() << 8));
  }
  bool Bit() { return (Byte() & 1) != 0; }
  // At most count bytes, fewer at the end of the input.
  std::vector<std::uint8_t> Bytes(std::size_t count) {
    if (count > left()) count = left();
    std::vector<std::uint8_t> bytes(data_ + at_, data_ + at_ + count);
    at_ += count;
    return bytes;
  }
  // Up to the next byte equal to stop (which is skipped), or to the end.
  std::string TextUntil(char stop) {
    std::string text;
    while (!empty()) {
      const char c = static_cast<char>(data_[at_++]);
      if (c == stop) break;
      text += c;
    }
    return text;
  }
  std::string Rest() {
    std::string text(reinterpret_cast<const char*>(data_ + at_), left());
    at_ = size_;
    return text;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};
