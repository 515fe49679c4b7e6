/*
 * Lays out the request bytes of the bridge commands, and holds the reply test and the rounding
 * division behind the clock figures. Byte 0 of a request is its command code, which ReplyAccepted
 * looks for again in byte 0 of the reply. The builders check no ranges, so counts and half-periods
 * must be limited before the call.
 */
#include "command_set.h"

TDataArray MakeWriteRequest(std::uint8_t address, const TDataArray& data) {
  TDataArray request(4 + data.size());
  request[0] = CmdWrite;
  request[1] = address;
  request.SetU16(2, static_cast<std::uint16_t>(data.size()));
  for (std::size_t i = 0; i < data.size(); ++i) request[4 + i] = data[i];
  return request;
}

TDataArray MakeReadRequest(std::uint8_t address, std::uint16_t count) {
  TDataArray request(4);
  request[0] = CmdRead;
  request[1] = address;
  request.SetU16(2, count);
  return request;
}

TDataArray MakeSetSclRequest(std::uint16_t halfPeriod) {
  TDataArray request(6);
  request[0] = CmdSetSCL;
  request[1] = 0;
  request.SetU16(2, halfPeriod);
  // Both period counts get the same value: 300 twice makes 600 ticks, or 100000 Hz.
  request.SetU16(4, halfPeriod);
  return request;
}

TDataArray MakeGetSclRequest() { return TDataArray{CmdGetSCL}; }

TDataArray MakeScanRequest() { return TDataArray{CmdScan}; }

TDataArray MakeCheckRequest(std::uint8_t address) {
  return TDataArray{CmdChkSlv, address};
}

bool ReplyAccepted(bool transferred, const TDataArray& reply,
                   std::uint32_t replyLength, std::uint8_t code) {
  return transferred && replyLength != 0 && !reply.empty() && reply[0] == code;
}

std::uint32_t RoundedTimebaseQuotient(std::uint32_t divisor) {
  // Tested before dividing: the quotient is undefined, not infinite.
  if (divisor == 0) throw DivisionByZeroError();
  std::uint32_t quotient = SclTimebase / divisor;
  std::uint64_t twiceRemainder = 2ull * (SclTimebase % divisor);
  // A tie moves only an odd quotient: 40000000 gives 1.5 and becomes 2, 24000000 gives 2.5 and
  // stays 2.
  if (twiceRemainder > divisor || (twiceRemainder == divisor && quotient % 2 != 0)) {
    ++quotient;
  }
  return quotient;
}
