#pragma once
// A temperature sensor of the LM75 kind. The first byte written after the
// address selects a register:
//   0 temperature, 2 bytes, read-only (its data bytes are not acknowledged)
//   1 configuration, 1 byte
//   2 hysteresis, 2 bytes      3 overtemperature limit, 2 bytes
// Two-byte registers go high byte first, in units of 1/256 C with only the
// top 9 bits kept (0.5 C steps). Reads start at the register's first byte
// and repeat the register when read past its end. A pointer above 3 is not
// acknowledged.
#include <array>
#include <cstdint>

#include "i2c_slave.h"

class Lm75Sensor : public I2cSlave {
 public:
  enum Register : std::uint8_t {
    Temperature = 0,
    Configuration = 1,
    Hysteresis = 2,
    Overtemperature = 3
  };

  // 25.5 C, configuration 0, hysteresis 75 C, limit 80 C.
  Lm75Sensor();

  bool Start(bool read) override;
  bool Write(std::uint8_t byte) override;
  std::uint8_t Read() override;

  // Temperature in half degrees Celsius (51 = 25.5 C, -51 = -25.5 C).
  void SetTemperatureHalfDegrees(int halfDegrees);
  // Register value as read on the bus, high byte first (the configuration
  // register in the high byte).
  std::uint16_t RegisterValue(Register r) const { return registers_[r]; }

 private:
  static std::size_t RegisterSize(std::uint8_t r);
  std::array<std::uint16_t, 4> registers_;
  std::uint8_t pointer_ = Temperature;
  bool expectPointer_ = false;
  std::size_t byteIndex_ = 0;
};
