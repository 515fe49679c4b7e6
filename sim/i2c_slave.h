#pragma once
// One slave on the simulated I2C bus. The firmware calls Start with the
// direction, then Write or Read per byte, then Stop.
#include <cstdint>

class I2cSlave {
 public:
  virtual ~I2cSlave() = default;
  // Address phase; true when the slave acknowledges. read = R/W bit.
  virtual bool Start(bool read) = 0;
  // A byte written by the master; true when the slave acknowledges it.
  virtual bool Write(std::uint8_t byte) = 0;
  // A byte the master reads.
  virtual std::uint8_t Read() = 0;
  virtual void Stop() {}
};
