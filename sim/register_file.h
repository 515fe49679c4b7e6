#pragma once
// Sixteen byte registers behind a pointer: the first byte written after the
// address sets the pointer (low four bits), every further byte written or
// read moves it on by one, wrapping at 16.
#include <array>
#include <cstdint>

#include "i2c_slave.h"

class RegisterFile : public I2cSlave {
 public:
  static constexpr std::size_t Size = 16;

  bool Start(bool read) override;
  bool Write(std::uint8_t byte) override;
  std::uint8_t Read() override;

  std::uint8_t At(std::size_t index) const { return registers_.at(index); }
  std::uint8_t Pointer() const { return pointer_; }

 private:
  void Advance() { pointer_ = (pointer_ + 1) % Size; }
  std::array<std::uint8_t, Size> registers_{};
  std::uint8_t pointer_ = 0;
  bool expectPointer_ = false;
};
