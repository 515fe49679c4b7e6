#pragma once
// Growable byte array; every request, reply buffer and reassembly buffer is one.
#include <cstddef>
#include <cstdint>
#include <vector>

class TDataArray {
 public:
  TDataArray() = default;
  explicit TDataArray(std::size_t size) : bytes_(size, 0) {}
  TDataArray(std::initializer_list<std::uint8_t> bytes) : bytes_(bytes) {}

  std::size_t size() const { return bytes_.size(); }
  bool empty() const { return bytes_.empty(); }
  // Growing zero-fills the new bytes; shrinking drops the tail.
  void resize(std::size_t size) { bytes_.resize(size, 0); }

  std::uint8_t& operator[](std::size_t i) { return bytes_[i]; }
  std::uint8_t operator[](std::size_t i) const { return bytes_[i]; }
  std::uint8_t* data() { return bytes_.data(); }
  const std::uint8_t* data() const { return bytes_.data(); }

  // Little-endian 16-bit field; reads 0 where the array is too short, as a
  // zero-filled buffer would.
  std::uint16_t U16(std::size_t at) const {
    std::uint16_t lo = at < size() ? bytes_[at] : 0;
    std::uint16_t hi = at + 1 < size() ? bytes_[at + 1] : 0;
    return static_cast<std::uint16_t>(lo | (hi << 8));
  }
  void SetU16(std::size_t at, std::uint16_t value) {
    bytes_.at(at) = static_cast<std::uint8_t>(value & 0xFF);
    bytes_.at(at + 1) = static_cast<std::uint8_t>(value >> 8);
  }

  const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  bool operator==(const TDataArray&) const = default;

 private:
  std::vector<std::uint8_t> bytes_;
};
