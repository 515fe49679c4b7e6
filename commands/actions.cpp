#include "actions.h"

#include <vector>

#include "command_set.h"
#include "int_conversion.h"

namespace {

const std::string ErrorCaption = "ERROR";
const std::string LengthRefusal = "INVAILD MSG LENGTH";

// One exchange of the whole request into the caller's zero-filled reply
// buffer; true only when the reply is accepted.
bool Exchange(ActionHost& host, const TDataArray& request, TDataArray& reply) {
  std::uint32_t replyLength = 0;
  bool transferred = host.Transfer(
      request, static_cast<std::uint32_t>(request.size()), reply, replyLength);
  return ReplyAccepted(transferred, reply, replyLength, request[0]);
}

// Both clock actions show the frequency from the two period counts of the
// reply, or "ERROR" when there is no accepted reply.
void ClockExchange(ActionHost& host, const TDataArray& request) {
  TDataArray reply(ClockReplyCapacity);
  if (!Exchange(host, request, reply)) {
    host.SetFrequencyCaption(ErrorCaption);
    return;
  }
  host.SetFrequencyCaption(
      std::to_string(RoundedTimebaseQuotient(ClockPeriodTicks(reply))));
}

// The text cut into characters: a UTF-8 lead byte with its continuation
// bytes is one character, as the user typed it.
std::vector<std::string> Characters(const std::string& text) {
  std::vector<std::string> characters;
  for (unsigned char c : text) {
    if ((c & 0xC0) == 0x80 && !characters.empty()) {
      characters.back() += static_cast<char>(c);
    } else {
      characters.emplace_back(1, static_cast<char>(c));
    }
  }
  return characters;
}

}  // namespace

std::uint8_t SlaveAddressByte(const std::string& addressText) {
  auto value = static_cast<std::uint32_t>(StrToInt("$" + addressText));
  return static_cast<std::uint8_t>(value & 0xFE);
}

std::string ByteListLine(const TDataArray& bytes, std::size_t from,
                         std::size_t count) {
  static const char digits[] = "0123456789ABCDEF";
  std::string line;
  line.reserve(count * 7);
  for (std::size_t i = 0; i < count; ++i) {
    std::uint8_t b = bytes.bytes().at(from + i);
    line += "[0x";
    line += digits[b >> 4];
    line += digits[b & 0x0F];
    line += "] ";
  }
  return line;
}

void GetSclAction(ActionHost& host) { ClockExchange(host, MakeGetSclRequest()); }

void SetSclAction(ActionHost& host, const std::string& frequencyText) {
  // A negative entry reads as a frequency above 2 GHz and fails the range test.
  auto frequency = static_cast<std::uint32_t>(StrToIntDef(frequencyText, 100000));
  std::uint32_t halfPeriod = HalfPeriodFor(frequency);
  if (!HalfPeriodAccepted(halfPeriod)) {
    host.SetFrequencyCaption(ErrorCaption);
    return;
  }
  ClockExchange(host, MakeSetSclRequest(static_cast<std::uint16_t>(halfPeriod)));
}

void CheckAction(ActionHost& host, const std::string& addressText) {
  std::uint8_t address = SlaveAddressByte(addressText);
  TDataArray request = MakeCheckRequest(address);
  TDataArray reply(CheckReplyCapacity);
  if (!Exchange(host, request, reply)) {
    host.SetCheckCaption(ErrorCaption);
    return;
  }
  host.SetCheckCaption(reply[2] == 1 ? "OK" : "BAD");
}

void ScanAction(ActionHost& host) {
  TDataArray request = MakeScanRequest();
  TDataArray reply(ScanReplyCapacity);
  // A count beyond what the buffer can hold is no answer to trust.
  if (!Exchange(host, request, reply) || reply[1] > MaxScanAddresses) {
    host.AppendLogLine("UNABLE TO SCAN");
    return;
  }
  std::size_t count = reply[1];
  host.AppendLogLine(std::to_string(count) + " DEVICES FOUND:");
  if (count != 0) host.AppendLogLine(ByteListLine(reply, 2, count));
}

void WriteAction(ActionHost& host, const std::string& addressText,
                 const std::string& dataText) {
  std::uint8_t address = SlaveAddressByte(addressText);
  std::vector<std::string> characters = Characters(dataText);
  std::size_t count = characters.size() / 2;
  if (count == 0 || count > MaxDataCount) {
    host.ShowMessage(LengthRefusal);
    return;
  }
  // Every pair is converted before anything goes out.
  TDataArray data(count);
  for (std::size_t i = 0; i < count; ++i) {
    data[i] = static_cast<std::uint8_t>(
        StrToInt("$" + characters[2 * i] + characters[2 * i + 1]));
  }
  TDataArray request = MakeWriteRequest(address, data);
  TDataArray reply(WriteReplyCapacity);
  if (!Exchange(host, request, reply)) {
    host.AppendLogLine("UNABLE TO WRITE");
    return;
  }
  host.AppendLogLine(std::to_string(reply.U16(4)) + " BYTES WRITTEN");
}

void ReadAction(ActionHost& host, const std::string& addressText,
                const std::string& countText) {
  std::uint8_t address = SlaveAddressByte(addressText);
  std::int32_t count = StrToInt(countText);
  if (count < 1 || count > static_cast<std::int32_t>(MaxDataCount)) {
    host.ShowMessage(LengthRefusal);
    return;
  }
  auto asked = static_cast<std::uint16_t>(count);
  TDataArray request = MakeReadRequest(address, asked);
  TDataArray reply(ReadReplyCapacity(asked));
  // More bytes claimed than were asked for would lie beyond the buffer.
  if (!Exchange(host, request, reply) || reply.U16(4) > asked) {
    host.AppendLogLine("UNABLE TO READ");
    return;
  }
  std::uint16_t got = reply.U16(4);
  host.AppendLogLine(std::to_string(got) + " BYTES READ:");
  if (got != 0) host.AppendLogLine(ByteListLine(reply, 6, got));
}
