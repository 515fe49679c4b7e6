/*
 * Carries out bus operations on one open bridge and turns replies into values and failures into
 * exceptions. An operation builds its request, and the private Exchange passes it to TryExchange,
 * which runs the free Exchange function, tests the reply and cuts it to the bytes that arrived.
 * The operation then calls Require before it reads a field, because the cut reply may be shorter
 * than its layout. NotAcknowledgedError is kept for a slave that did not take or give its bytes;
 * other failures raise RefusedError. The handle and the options, observer included, are shared by
 * all operations.
 */
#include "bridge_session.h"

#include "cli_errors.h"
#include "cli_numbers.h"
#include "command_set.h"
#include "system_text.h"

namespace {

const char* const DetectHint = "check the address with 'usbi2c-cli detect'";
const char* const ReplugHint = "; replug it and try again";

std::string Counted(std::size_t count, const std::string& one, const std::string& more) {
  // Only a count of 1 takes the singular, so zero reads "0 bytes".
  return std::to_string(count) + " " + (count == 1 ? one : more);
}

// " (No such device)", or nothing when the system gave no text.
std::string Reason(const std::string& systemText) {
  const std::string text = TrimmedSystemText(systemText);
  return text.empty() ? "" : " (" + text + ")";
}

// Whole seconds, rounded up so that the wait is never understated.
std::string Duration(std::chrono::milliseconds bound) {
  // 250 ms stays "250 ms", 1000 ms becomes "1 s" and 1500 ms becomes "2 s".
  if (bound < std::chrono::seconds(1)) return std::to_string(bound.count()) + " ms";
  return std::to_string(std::chrono::ceil<std::chrono::seconds>(bound).count()) + " s";
}

// What happened to an exchange that did not end Done, and what to do.
std::string FailureText(const ExchangeOutcome& outcome) {
  // There is no default, so a compiler that checks enum switches can point out a status added
  // later. Done, or a value outside the enum, gets the general text at the end.
  switch (outcome.status) {
    case ExchangeStatus::NotSent:
      return "sending to the bridge failed" + Reason(outcome.systemText) +
             "; check that it is plugged in, then try again";
    case ExchangeStatus::ReadFailed:
      return "reading the bridge's reply failed" + Reason(outcome.systemText) +
             "; check that it is still plugged in, then try again";
    case ExchangeStatus::TimedOut:
      // Silence and a reply that broke off are told apart by whether any report came in before the
      // bound ran out.
      return (outcome.reportsReceived == 0 ? "no reply from the bridge within "
                                           : "the bridge's reply was not complete within ") +
             Duration(outcome.bound) + ReplugHint;
    case ExchangeStatus::Malformed:
      return "the bridge's reply was malformed (" + ChunkFaultText(outcome.fault) + ")" +
             ReplugHint;
    case ExchangeStatus::InputNotDrained:
      // ReplugHint is a plain char pointer, and two of those cannot be added, so one side has to
      // become a std::string.
      return "the bridge sends reports without end, so nothing was sent" +
             std::string(ReplugHint);
    case ExchangeStatus::Done:
      break;
  }
  return "the exchange with the bridge failed" + std::string(ReplugHint);
}

// Raises unless the reply holds the first `needed` bytes, which carry fields.
void Require(const std::string& what, const TDataArray& reply, std::size_t needed,
             const std::string& fields) {
  // The size is the number of bytes that arrived, because TryExchange shrinks the reply; exactly
  // `needed` bytes are enough.
  if (reply.size() >= needed) return;
  throw RefusedError(what + ": the bridge's reply was " + Counted(reply.size(), "byte", "bytes") +
                     ", too short for " + fields + ReplugHint);
}

}  // namespace

BridgeSession::BridgeSession(HidPlatform& hid, HidHandle handle, ExchangeOptions options)
    : hid_(hid), handle_(handle), options_(std::move(options)) {}

// The session owns the handle but only refers to the platform, so hid must outlive it. Copying is
// deleted in the header, which keeps two sessions from closing one handle.
BridgeSession::~BridgeSession() { hid_.Close(handle_); }

void BridgeSession::SetObserver(std::function<void(const ExchangeProgress&)> observer) {
  // The observer travels inside the options, so the change applies from the next exchange on.
  options_.observer = std::move(observer);
}

std::optional<TDataArray> BridgeSession::TryExchange(const TDataArray& request,
                                                     std::size_t replyCapacity,
                                                     std::string& failure) {
  TDataArray reply(replyCapacity);
  // The leading :: is required: inside the class the plain name finds the private member Exchange,
  // which hides the free function.
  const ExchangeOutcome outcome =
      ::Exchange(hid_, handle_, request, static_cast<std::uint32_t>(request.size()), reply,
                 options_);
  if (!outcome.ok()) {
    failure = FailureText(outcome);
    return std::nullopt;
  }
  // Failed outcomes have already returned, hence the literal true. The request must hold at least
  // its command byte, as request[0] is what the reply is judged against.
  if (!ReplyAccepted(true, reply, outcome.replyLength, request[0])) {
    // An empty reply gets its own text because reply[0] would then show a byte of the buffer, not
    // one the bridge sent.
    failure = outcome.replyLength == 0
                  ? "the bridge's reply was empty" + std::string(ReplugHint)
                  : "the bridge's reply was not understood (code " + Hex2(reply[0]) +
                        ", not " + Hex2(request[0]) + ")" + ReplugHint;
    return std::nullopt;
  }
  // Only what arrived: the zeros behind it are no answer.
  reply.resize(outcome.replyLength);
  return reply;
}

TDataArray BridgeSession::Exchange(const std::string& what,
                                   const TDataArray& request,
                                   std::size_t replyCapacity) {
  std::string failure;
  std::optional<TDataArray> reply = TryExchange(request, replyCapacity, failure);
  // The operation's name goes in front here, so failure texts carry none: "read 48: " is followed
  // by what TryExchange reported.
  if (!reply) throw RefusedError(what + ": " + failure);
  return *reply;
}

bool BridgeSession::Check(std::uint8_t address) {
  const std::string what = "check " + Hex2(address);
  const TDataArray reply =
      Exchange(what, MakeCheckRequest(AddressByte(address)), CheckReplyCapacity);
  Require(what, reply, 3, "the acknowledge byte");
  // Any value other than 1 means no acknowledgement and is returned as false, not thrown: an
  // absent slave is a normal answer to this question.
  return reply[2] == 1;
}

AddressSet BridgeSession::Scan() {
  const std::string what = "detect";
  const TDataArray reply = Exchange(what, MakeScanRequest(), ScanReplyCapacity);
  // The reply is checked in two steps, since its length depends on a byte inside it: first that
  // the count arrived, then that the addresses did. Three slaves need 2 + 3 = 5 bytes.
  Require(what, reply, 2, "the count of slaves");
  const std::size_t count = reply[1];
  if (count > MaxScanAddresses) {
    throw RefusedError("detect: the bridge reported " + std::to_string(count) +
                       " slaves, more than its reply holds; try again");
  }
  Require(what, reply, 2 + count, Counted(count, "address", "addresses"));
  AddressSet answered;
  // The bridge reports 8-bit addresses, and the shift drops the low bit: 0x90 sets bit 0x48. The
  // result is at most 127, and an address reported twice still sets one bit.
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
  Require(what, reply, 6, "the count written");
  const std::size_t written = reply.U16(4);
  // Equality is tested before zero, so an empty write answered with a count of 0 succeeds instead
  // of being reported as not acknowledged.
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
  Require(what, reply, 6, "the count read");
  const std::size_t got = reply.U16(4);
  // Zero is tested before the comparison with count, so a read of 0 bytes raises too; callers need
  // a count of at least 1.
  if (got == 0) throw NotAcknowledgedError(what + ": not acknowledged; " + DetectHint);
  if (got != count) {
    throw RefusedError(what + ": the bridge returned " + std::to_string(got) +
                       " of " + std::to_string(count) + " bytes; try again");
  }
  // The count field matching is not enough, as the data itself may have been cut short: 16 bytes
  // need a reply of 6 + 16 = 22.
  Require(what, reply, 6 + std::size_t{count}, Counted(count, "data byte", "data bytes"));
  // The two pointers select the vector's range constructor, which copies the data bytes behind the
  // 6-byte header.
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
  // The value returned comes from the bridge's reply, not from halfPeriod, so the caller sees the
  // clock the bridge reports.
  return ClockFrom("clock", reply);
}

std::uint32_t BridgeSession::ClockFrom(const std::string& what,
                                       const TDataArray& reply) {
  Require(what, reply, 6, "the two period counts");
  const std::uint32_t period = ClockPeriodTicks(reply);
  // A period of 0 has no frequency, so it is refused before the quotient is formed.
  if (period == 0) {
    throw RefusedError(what +
                       ": the bridge reported a clock period of 0 ticks; "
                       "set the clock with 'usbi2c-cli clock HZ'");
  }
  return RoundedTimebaseQuotient(period);
}
