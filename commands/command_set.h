#pragma once
// The bridge's command set: codes, request layouts, reply capacities and the
// one rule by which a reply is accepted.
#include <cstdint>
#include <stdexcept>
#include <string>

#include "data_array.h"

constexpr std::uint8_t CmdWrite = 1;
constexpr std::uint8_t CmdRead = 2;
constexpr std::uint8_t CmdSetSCL = 3;
constexpr std::uint8_t CmdGetSCL = 4;
constexpr std::uint8_t CmdScan = 5;
constexpr std::uint8_t CmdChkSlv = 7;

constexpr std::uint32_t SclTimebase = 60'000'000;  // ticks per second
constexpr std::uint32_t MaxDataCount = 2047;       // write and read

constexpr std::size_t WriteReplyCapacity = 6;
constexpr std::size_t ClockReplyCapacity = 6;
constexpr std::size_t ScanReplyCapacity = 128;
constexpr std::size_t CheckReplyCapacity = 3;
constexpr std::size_t ReadReplyCapacity(std::uint32_t count) { return count + 6; }
// The scan reply's address bytes follow its code and count bytes.
constexpr std::size_t MaxScanAddresses = ScanReplyCapacity - 2;

// The SCL period in ticks from a clock reply: its two period counts added.
inline std::uint32_t ClockPeriodTicks(const TDataArray& reply) {
  return std::uint32_t{reply.U16(2)} + std::uint32_t{reply.U16(4)};
}

TDataArray MakeWriteRequest(std::uint8_t address, const TDataArray& data);
TDataArray MakeReadRequest(std::uint8_t address, std::uint16_t count);
TDataArray MakeSetSclRequest(std::uint16_t halfPeriod);
TDataArray MakeGetSclRequest();
TDataArray MakeScanRequest();
TDataArray MakeCheckRequest(std::uint8_t address);

// Accepted only when the transfer succeeded, the reply is not empty and its
// byte 0 repeats the request's command code.
bool ReplyAccepted(bool transferred, const TDataArray& reply,
                   std::uint32_t replyLength, std::uint8_t code);

// Raised where a frequency would be computed from a zero divisor.
class DivisionByZeroError : public std::runtime_error {
 public:
  DivisionByZeroError() : std::runtime_error("Floating point division by zero") {}
};

// SclTimebase / divisor rounded to the nearest integer, halves to even.
// Raises DivisionByZeroError for 0.
std::uint32_t RoundedTimebaseQuotient(std::uint32_t divisor);

// "SetSCL" accepts half-periods of 30 to 60000 ticks (1 MHz down to 500 Hz),
// which over all frequencies are exactly those from 500 to 1008403 Hz.
constexpr std::uint32_t MinHalfPeriod = 30;
constexpr std::uint32_t MaxHalfPeriod = 60000;
constexpr std::uint32_t LowestSclFrequency = 500;
constexpr std::uint32_t HighestSclFrequency = 1008403;
constexpr bool HalfPeriodAccepted(std::uint32_t halfPeriod) {
  return halfPeriod >= MinHalfPeriod && halfPeriod <= MaxHalfPeriod;
}
// The half-period for a frequency: the rounded period with its odd tick
// dropped. Raises DivisionByZeroError for 0.
inline std::uint32_t HalfPeriodFor(std::uint32_t frequency) {
  return RoundedTimebaseQuotient(frequency) >> 1;
}
