#pragma once
// Firmware model of the bridge: takes 65-byte output reports, puts each
// request together by its chunk headers, runs it on a simulated I2C bus and
// queues the reply as input reports in the same framing. No OS calls.
//
// Replies (byte 0 echoes the command code, 16-bit fields little-endian):
//   1 write      [1, status, n, n, acknowledged, acknowledged]
//   2 read       [2, status, count, count, m, m, m data bytes]
//   3 set clock  [3, status, period 1, period 1, period 2, period 2]
//   4 get clock  [4, status, period 1, period 1, period 2, period 2]
//   5 scan       [5, k, k address bytes ascending]
//   7 check      [7, status, 1 acknowledged / 0 not]
// A request the firmware cannot carry out gets RefusedReply instead, whose
// byte 0 is no command code. That covers: an empty request, an unknown code,
// a request shorter than its command's layout (for a write, 4 + n), a data
// count of 0 or above MaxDataCount, a clock period count of 0, and a request
// whose chunk headers break the framing (ChunkLength above 60, a chunk that
// does not lie within the message counted so far, or a message longer than
// MaxRequestLength). Bytes after a command's layout are ignored.
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <vector>

#include "hid_platform.h"
#include "i2c_slave.h"
#include "report_codec.h"

// Reply byte 1 of write, read, clock and check replies.
enum class FirmwareStatus : std::uint8_t {
  Done = 0,
  AddressNotAcknowledged = 1,
  DataNotAcknowledged = 2,  // a write stopped at the byte the slave refused
  BadRequest = 3,           // byte 1 of RefusedReply
};

class BridgeFirmware {
 public:
  static constexpr std::uint8_t RefusedCode = 0xFF;
  static constexpr std::uint8_t RefusedReply[2] = {
      RefusedCode, static_cast<std::uint8_t>(FirmwareStatus::BadRequest)};
  static constexpr std::size_t MaxDataCount = 2047;
  static constexpr std::size_t MaxRequestLength = 4 + MaxDataCount;
  // The scan probes the 7-bit addresses that are not reserved, as a bus
  // scanner does by default.
  static constexpr std::uint8_t ScanFirst = 0x08;
  static constexpr std::uint8_t ScanLast = 0x77;
  static constexpr std::uint32_t ClockTimebase = 60'000'000;  // ticks a second
  // Start and stop take one clock each; every byte 8 data clocks and the
  // acknowledge clock.
  static constexpr std::uint32_t ClocksPerByte = 9;
  static constexpr std::uint32_t StartStopClocks = 2;

  // An empty bus at 100 kHz (period counts 300 and 300).
  BridgeFirmware();
  // The bench of the demo: register file at 40, temperature sensor at 90,
  // EEPROM at A0 (8-bit address bytes).
  static std::unique_ptr<BridgeFirmware> WithStandardSlaves();

  // Bit 0 of the address byte (the R/W bit) is ignored here and in requests.
  void Attach(std::uint8_t addressByte, std::unique_ptr<I2cSlave> slave);
  I2cSlave* SlaveAt(std::uint8_t addressByte);

  // One output report from the host, report ID byte first.
  void TakeOutputReport(const Report& report);
  // Pops the next queued input report; false when none is waiting.
  bool NextInputReport(Report& report);
  bool HasInputReport() const { return !outbox_.empty(); }
  // Drops the request being put together and the queued reply.
  void Reset();

  // Bus time of the last executed request at the clock then in force; 0 for
  // requests that do not reach the bus (clock, refused).
  std::chrono::nanoseconds LastBusTime() const { return lastBusTime_; }
  std::uint16_t PeriodCount1() const { return period1_; }
  std::uint16_t PeriodCount2() const { return period2_; }
  // Bus time of an exchange of `clocks` SCL clocks at the current periods.
  std::chrono::nanoseconds BusTime(std::uint32_t clocks) const;

 private:
  using Message = std::vector<std::uint8_t>;
  Message Execute(const Message& request);
  Message WriteToSlave(const Message& request);
  Message ReadFromSlave(const Message& request);
  Message SetClock(const Message& request);
  Message ClockReply(std::uint8_t code) const;
  Message Scan();
  Message Check(const Message& request);
  // Clocks of one exchange with the address byte and `bytes` data bytes.
  static std::uint32_t ExchangeClocks(std::size_t bytes);
  void QueueReply(const Message& reply);

  std::map<std::uint8_t, std::unique_ptr<I2cSlave>> slaves_;
  MessageAssembler request_;  // the request being put together
  bool requestBroken_ = false;
  std::deque<Report> outbox_;
  std::chrono::nanoseconds lastBusTime_{0};
  std::uint16_t period1_ = 300;
  std::uint16_t period2_ = 300;
};
