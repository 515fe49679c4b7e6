#pragma once
// A 256-byte serial EEPROM of the 24C02 kind. The first byte written after
// the address is the word address; further bytes are stored there, wrapping
// inside the 8-byte page, as the chip's page buffer does. Reads continue
// from the word address and wrap at 256.
#include <array>
#include <cstdint>

#include "i2c_slave.h"

class Eeprom24c02 : public I2cSlave {
 public:
  static constexpr std::size_t Size = 256;
  static constexpr std::size_t PageSize = 8;

  // Starts erased (all 0xFF), word address 0.
  Eeprom24c02();

  bool Start(bool read) override;
  bool Write(std::uint8_t byte) override;
  std::uint8_t Read() override;

  std::uint8_t At(std::uint8_t wordAddress) const { return memory_[wordAddress]; }
  std::uint8_t WordAddress() const { return pointer_; }

 private:
  std::array<std::uint8_t, Size> memory_;
  std::uint8_t pointer_ = 0;
  bool expectWordAddress_ = false;
};
