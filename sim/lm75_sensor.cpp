/*
 * Models a register pointer that persists between transfers: Start rewinds the byte index and, for
 * a write, makes Write take the next byte as the pointer, after which Write and Read step through
 * the selected register.
 */
#include "lm75_sensor.h"

namespace {
// One half degree is 128 units of 1/256 C, so 51 gives 0x1980 and -51 gives 0xE680 in two's
// complement.
std::uint16_t FromHalfDegrees(int halfDegrees) {
  return static_cast<std::uint16_t>(static_cast<std::int16_t>(halfDegrees * 128));
}
}  // namespace

Lm75Sensor::Lm75Sensor()
    : registers_{FromHalfDegrees(51), 0x0000, FromHalfDegrees(150),
                 FromHalfDegrees(160)} {}

std::size_t Lm75Sensor::RegisterSize(std::uint8_t r) {
  return r == Configuration ? 1 : 2;
}

bool Lm75Sensor::Start(bool read) {
  expectPointer_ = !read;
  byteIndex_ = 0;
  return true;
}

bool Lm75Sensor::Write(std::uint8_t byte) {
  if (expectPointer_) {
    if (byte > Overtemperature) return false;
    pointer_ = byte;
    expectPointer_ = false;
    return true;
  }
  if (pointer_ == Temperature || byteIndex_ >= RegisterSize(pointer_))
    return false;
  std::uint16_t& value = registers_[pointer_];
  if (pointer_ == Configuration) {
    value = static_cast<std::uint16_t>(byte << 8);
  } else if (byteIndex_ == 0) {
    value = static_cast<std::uint16_t>((byte << 8) | (value & 0x00FF));
  } else {
    // Below 0.5 C the register holds no bits.
    value = static_cast<std::uint16_t>((value & 0xFF00) | (byte & 0x80));
  }
  ++byteIndex_;
  return true;
}

std::uint8_t Lm75Sensor::Read() {
  const std::uint16_t value = registers_[pointer_];
  // For a one-byte register the index is always 0, so the configuration repeats from the high
  // byte.
  const std::size_t index = byteIndex_++ % RegisterSize(pointer_);
  return static_cast<std::uint8_t>(index == 0 ? value >> 8 : value & 0xFF);
}

void Lm75Sensor::SetTemperatureHalfDegrees(int halfDegrees) {
  registers_[Temperature] = FromHalfDegrees(halfDegrees);
}
