#pragma once
// Firmware model of the bridge: takes 65-byte output reports, puts each
// request together by its chunk headers, runs it on a simulated I2C bus and
// queues the reply as input reports in the same framing. No OS calls.
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>

#include "hid_platform.h"
#include "i2c_slave.h"

class BridgeFirmware {
 public:
  // An empty bus at 100 kHz (period counts 300 and 300).
  BridgeFirmware();
  // The bench of the demo: register file at 40, temperature sensor at 90,
  // EEPROM at A0 (8-bit address bytes).
  static std::unique_ptr<BridgeFirmware> WithStandardSlaves();

  void Attach(std::uint8_t addressByte, std::unique_ptr<I2cSlave> slave);
  I2cSlave* SlaveAt(std::uint8_t addressByte);

  // One output report from the host, report ID byte first.
  void TakeOutputReport(const Report& report);
  // Pops the next queued input report; false when none is waiting.
  bool NextInputReport(Report& report);
  bool HasInputReport() const { return !outbox_.empty(); }
  // Drops the request being put together and the queued reply.
  void Reset();

  // Bus time of the last executed request at the clock then in force.
  std::chrono::nanoseconds LastBusTime() const { return lastBusTime_; }
  std::uint16_t PeriodCount1() const { return period1_; }
  std::uint16_t PeriodCount2() const { return period2_; }

 private:
  // Filled in with the implementation.
  struct Impl;
  std::shared_ptr<Impl> impl_;
  std::deque<Report> outbox_;
  std::chrono::nanoseconds lastBusTime_{0};
  std::uint16_t period1_ = 300;
  std::uint16_t period2_ = 300;
};
