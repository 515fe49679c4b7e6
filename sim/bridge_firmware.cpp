/*
 * Simulates the bridge's side of the protocol: output reports go in, requests run against
 * simulated I2C slaves, and reply reports come out of a queue. TakeOutputReport gathers chunks
 * until one is flagged last, then passes the whole message to Execute, which picks the handler by
 * the first byte. The handler's reply is cut into reports that NextInputReport hands out in order.
 * Handlers share the slave map, the two clock periods and lastBusTime_, the simulated duration of
 * the latest request. Nothing here sleeps; bus time is only computed.
 */
#include "bridge_firmware.h"

#include <algorithm>

#include "eeprom_24c02.h"
#include "lm75_sensor.h"
#include "register_file.h"

namespace {

enum Code : std::uint8_t {
  CodeWrite = 1,
  CodeRead = 2,
  CodeSetClock = 3,
  CodeGetClock = 4,
  CodeScan = 5,
  CodeCheck = 7,
};

// Low byte first, so bytes 0x2C 0x01 give 300. There is no bounds check: callers test the message
// size beforehand.
std::uint16_t U16At(const std::vector<std::uint8_t>& m, std::size_t at) {
  return static_cast<std::uint16_t>(m[at] | (m[at + 1] << 8));
}

void PutU16(std::vector<std::uint8_t>& m, std::size_t at, std::size_t value) {
  m[at] = static_cast<std::uint8_t>(value & 0xFF);
  m[at + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

std::uint8_t StatusByte(FirmwareStatus s) { return static_cast<std::uint8_t>(s); }

// Answer to a broken or malformed request. A slave that does not acknowledge is no such case: it
// gets an ordinary reply with a status.
std::vector<std::uint8_t> Refused() {
  return {std::begin(BridgeFirmware::RefusedReply),
          std::end(BridgeFirmware::RefusedReply)};
}

}  // namespace

BridgeFirmware::BridgeFirmware() : request_(MaxRequestLength) {}

std::unique_ptr<BridgeFirmware> BridgeFirmware::WithStandardSlaves() {
  auto firmware = std::make_unique<BridgeFirmware>();
  firmware->Attach(0x40, std::make_unique<RegisterFile>());
  firmware->Attach(0x90, std::make_unique<Lm75Sensor>());
  firmware->Attach(0xA0, std::make_unique<Eeprom24c02>());
  return firmware;
}

// Bit 0, the R/W bit, is dropped from the key, so 0x90 and 0x91 name the same slave. Attaching at
// an occupied address destroys the slave that was there.
void BridgeFirmware::Attach(std::uint8_t addressByte,
                            std::unique_ptr<I2cSlave> slave) {
  slaves_[addressByte & 0xFE] = std::move(slave);
}

// The map keeps ownership; null means that no slave answers at this address.
I2cSlave* BridgeFirmware::SlaveAt(std::uint8_t addressByte) {
  auto it = slaves_.find(addressByte & 0xFE);
  return it == slaves_.end() ? nullptr : it->second.get();
}

void BridgeFirmware::TakeOutputReport(const Report& report) {
  // A broken request is still read to its last chunk, so that the next one
  // starts clean; nothing after the fault is taken.
  if (!requestBroken_ && request_.Take(report) != ChunkFault::None) requestBroken_ = true;
  if (!ReadChunkHeader(report).last()) return;

  Message reply;
  if (requestBroken_) {
    // Execute, which otherwise resets the time, does not run for a broken request.
    lastBusTime_ = std::chrono::nanoseconds{0};
    reply = Refused();
  } else {
    reply = Execute(request_.message());
  }
  // Cleared only now, since Execute works on the gathered message.
  request_.Clear();
  requestBroken_ = false;
  QueueReply(reply);
}

// Returns false and leaves report untouched when nothing is queued.
bool BridgeFirmware::NextInputReport(Report& report) {
  if (outbox_.empty()) return false;
  report = outbox_.front();
  outbox_.pop_front();
  return true;
}

// Drops a half-received request and unread replies, but keeps the slaves and the clock periods.
void BridgeFirmware::Reset() {
  request_.Clear();
  requestBroken_ = false;
  outbox_.clear();
}

std::chrono::nanoseconds BridgeFirmware::BusTime(std::uint32_t clocks) const {
  // clocks * (period1 + period2) / ClockTimebase seconds, rounded to ns.
  const std::int64_t ticks =
      static_cast<std::int64_t>(clocks) * (period1_ + period2_);
  // Adding half the divisor before the integer division rounds to the nearest nanosecond.
  constexpr std::int64_t ticksPerMicro = ClockTimebase / 1'000'000;
  return std::chrono::nanoseconds{(ticks * 1000 + ticksPerMicro / 2) /
                                  ticksPerMicro};
}

// The extra byte is the address byte, so a probe without data passes 0.
std::uint32_t BridgeFirmware::ExchangeClocks(std::size_t bytes) {
  return StartStopClocks +
         ClocksPerByte * static_cast<std::uint32_t>(bytes + 1);
}

BridgeFirmware::Message BridgeFirmware::Execute(const Message& request) {
  // Requests that are refused or only concern the clock leave this at zero; those that reach the
  // bus overwrite it.
  lastBusTime_ = std::chrono::nanoseconds{0};
  if (request.empty()) return Refused();
  switch (request[0]) {
    case CodeWrite:
      return WriteToSlave(request);
    case CodeRead:
      return ReadFromSlave(request);
    case CodeSetClock:
      return SetClock(request);
    case CodeGetClock:
      return ClockReply(CodeGetClock);
    case CodeScan:
      return Scan();
    case CodeCheck:
      return Check(request);
    default:
      return Refused();
  }
}

BridgeFirmware::Message BridgeFirmware::WriteToSlave(const Message& request) {
  if (request.size() < 4) return Refused();
  const std::size_t count = U16At(request, 2);
  // Bytes beyond the declared count are ignored, while a shortfall is refused before the slave is
  // touched: count 3 needs at least 7 bytes.
  if (count == 0 || count > MaxDataCount || request.size() < 4 + count)
    return Refused();

  Message reply(6, 0);
  reply[0] = CodeWrite;
  PutU16(reply, 2, count);
  I2cSlave* slave = SlaveAt(request[1]);
  std::size_t acknowledged = 0;
  std::size_t clocked = 0;  // a refused byte is still clocked out
  if (slave == nullptr || !slave->Start(false)) {
    reply[1] = StatusByte(FirmwareStatus::AddressNotAcknowledged);
  } else {
    while (acknowledged < count) {
      ++clocked;
      if (!slave->Write(request[4 + acknowledged])) {
        reply[1] = StatusByte(FirmwareStatus::DataNotAcknowledged);
        break;
      }
      ++acknowledged;
    }
    slave->Stop();
  }
  PutU16(reply, 4, acknowledged);
  // If the third data byte is refused, the reply reports 2 acknowledged but 3 were clocked, so the
  // time covers four bytes with the address.
  lastBusTime_ = BusTime(ExchangeClocks(clocked));
  return reply;
}

BridgeFirmware::Message BridgeFirmware::ReadFromSlave(const Message& request) {
  if (request.size() < 4) return Refused();
  const std::size_t count = U16At(request, 2);
  if (count == 0 || count > MaxDataCount) return Refused();

  Message reply(6, 0);
  reply[0] = CodeRead;
  PutU16(reply, 2, count);
  I2cSlave* slave = SlaveAt(request[1]);
  if (slave == nullptr || !slave->Start(true)) {
    reply[1] = StatusByte(FirmwareStatus::AddressNotAcknowledged);
    // Bytes 4 and 5 stay zero, telling the host that no data follows the 6-byte header.
    lastBusTime_ = BusTime(ExchangeClocks(0));
    return reply;
  }
  reply.reserve(6 + count);
  for (std::size_t i = 0; i < count; ++i) reply.push_back(slave->Read());
  slave->Stop();
  PutU16(reply, 4, count);
  lastBusTime_ = BusTime(ExchangeClocks(count));
  return reply;
}

BridgeFirmware::Message BridgeFirmware::SetClock(const Message& request) {
  if (request.size() < 6) return Refused();
  const std::uint16_t first = U16At(request, 2);
  const std::uint16_t second = U16At(request, 4);
  // Both periods are checked before either is stored, so a refused request leaves the clock as it
  // was.
  if (first == 0 || second == 0) return Refused();
  period1_ = first;
  period2_ = second;
  return ClockReply(CodeSetClock);
}

BridgeFirmware::Message BridgeFirmware::ClockReply(std::uint8_t code) const {
  Message reply(6, 0);
  reply[0] = code;
  PutU16(reply, 2, period1_);
  PutU16(reply, 4, period2_);
  return reply;
}

BridgeFirmware::Message BridgeFirmware::Scan() {
  Message reply = {CodeScan, 0};
  std::uint32_t probes = 0;
  for (unsigned address = ScanFirst; address <= ScanLast; ++address) {
    const auto addressByte = static_cast<std::uint8_t>(address << 1);
    ++probes;
    I2cSlave* slave = SlaveAt(addressByte);
    if (slave == nullptr) continue;
    const bool acknowledged = slave->Start(false);
    slave->Stop();
    if (acknowledged) reply.push_back(addressByte);
  }
  // The count excludes the code and count bytes: with three slaves found the reply is 5 bytes long
  // and this is 3.
  reply[1] = static_cast<std::uint8_t>(reply.size() - 2);
  // Addresses without a slave cost time too, as each probe clocks out an address byte.
  lastBusTime_ = BusTime(probes * ExchangeClocks(0));
  return reply;
}

BridgeFirmware::Message BridgeFirmware::Check(const Message& request) {
  if (request.size() < 2) return Refused();
  Message reply = {CodeCheck, StatusByte(FirmwareStatus::Done), 0};
  I2cSlave* slave = SlaveAt(request[1]);
  bool acknowledged = false;
  if (slave != nullptr) {
    acknowledged = slave->Start(false);
    slave->Stop();
  }
  reply[1] = StatusByte(acknowledged ? FirmwareStatus::Done
                                     : FirmwareStatus::AddressNotAcknowledged);
  reply[2] = acknowledged ? 1 : 0;
  lastBusTime_ = BusTime(ExchangeClocks(0));
  return reply;
}

// Appends, so unread reports of an earlier reply still go out first.
void BridgeFirmware::QueueReply(const Message& reply) {
  for (const Report& report : CutIntoReports(reply)) outbox_.push_back(report);
}
