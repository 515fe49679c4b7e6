#include "bridge_session.h"

#include "cli_errors.h"
#include "cli_numbers.h"
#include "command_set.h"
#include "message_sink.h"

namespace {

// Keeps the system's text of a failed write for the one error line.
class CollectingSink : public MessageSink {
 public:
  void ShowMessage(const std::string& text) override { text_ = text; }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

const char* const DetectHint = "check the address with 'usbi2c-cli detect'";

}  // namespace

BridgeSession::BridgeSession(HidPlatform& hid, HidHandle handle,
                             TransferOptions options)
    : hid_(hid), handle_(handle), options_(options) {}

BridgeSession::~BridgeSession() { hid_.Close(handle_); }

std::optional<TDataArray> BridgeSession::TryExchange(const TDataArray& request,
                                                     std::size_t replyCapacity,
                                                     std::string& failure) {
  CollectingSink sink;
  TDataArray reply(replyCapacity);
  std::uint32_t replyLength = 0;
  const bool transferred =
      Transfer(hid_, handle_, sink, request,
               static_cast<std::uint32_t>(request.size()), reply, replyLength,
               options_);
  if (ReplyAccepted(transferred, reply, replyLength, request[0])) return reply;
  if (!sink.text().empty()) {
    failure = "sending to the bridge failed (" + sink.text() +
              "); check that it is plugged in, then try again";
  } else if (!transferred) {
    failure = "no complete reply from the bridge in time; replug it and try again";
  } else {
    failure = "the bridge's reply was not understood; replug it and try again";
  }
  return std::nullopt;
}

TDataArray BridgeSession::Exchange(const std::string& what,
                                   const TDataArray& request,
                                   std::size_t replyCapacity) {
  std::string failure;
  std::optional<TDataArray> reply = TryExchange(request, replyCapacity, failure);
  if (!reply) throw RefusedError(what + ": " + failure);
  return *reply;
}

bool BridgeSession::Check(std::uint8_t address) {
  const TDataArray reply = Exchange("check " + Hex2(address),
                                    MakeCheckRequest(AddressByte(address)),
                                    CheckReplyCapacity);
  return reply[2] == 1;
}

AddressSet BridgeSession::Scan() {
  const TDataArray reply =
      Exchange("detect", MakeScanRequest(), ScanReplyCapacity);
  const std::size_t count = reply[1];
  if (count > MaxScanAddresses) {
    throw RefusedError("detect: the bridge reported " + std::to_string(count) +
                       " slaves, more than its reply holds; try again");
  }
  AddressSet answered;
  for (std::size_t i = 0; i < count; ++i) answered.set(reply[2 + i] >> 1);
  return answered;
}

void BridgeSession::Write(std::uint8_t address,
                          const std::vector<std::uint8_t>& data) {
  const std::string what = "write " + Hex2(address);
  TDataArray bytes(data.size());
  for (std::size_t i = 0; i < data.size(); ++i) bytes[i] = data[i];
  const TDataArray reply =
      Exchange(what, MakeWriteRequest(AddressByte(address), bytes),
               WriteReplyCapacity);
  const std::size_t written = reply.U16(4);
  if (written == data.size()) return;
  if (written == 0) {
    throw NotAcknowledgedError(what + ": not acknowledged; " + DetectHint);
  }
  throw NotAcknowledgedError(what + ": the slave acknowledged " +
                     std::to_string(written) + " of " +
                     std::to_string(data.size()) +
                     " bytes; check what it accepts");
}

std::vector<std::uint8_t> BridgeSession::Read(std::uint8_t address,
                                              std::uint16_t count) {
  const std::string what = "read " + Hex2(address);
  const TDataArray reply =
      Exchange(what, MakeReadRequest(AddressByte(address), count),
               ReadReplyCapacity(count));
  const std::size_t got = reply.U16(4);
  if (got == 0) throw NotAcknowledgedError(what + ": not acknowledged; " + DetectHint);
  if (got != count) {
    throw RefusedError(what + ": the bridge returned " + std::to_string(got) +
                       " of " + std::to_string(count) + " bytes; try again");
  }
  return {reply.data() + 6, reply.data() + 6 + count};
}

std::uint32_t BridgeSession::Clock() {
  const TDataArray reply =
      Exchange("clock", MakeGetSclRequest(), ClockReplyCapacity);
  return ClockFrom("clock", reply);
}

std::uint32_t BridgeSession::SetClock(std::uint16_t halfPeriod) {
  const TDataArray reply =
      Exchange("clock", MakeSetSclRequest(halfPeriod), ClockReplyCapacity);
  return ClockFrom("clock", reply);
}

std::uint32_t BridgeSession::ClockFrom(const std::string& what,
                                       const TDataArray& reply) {
  const std::uint32_t period = ClockPeriodTicks(reply);
  if (period == 0) {
    throw RefusedError(what +
                       ": the bridge reported a clock period of 0 ticks; "
                       "set the clock with 'usbi2c-cli clock HZ'");
  }
  return RoundedTimebaseQuotient(period);
}
