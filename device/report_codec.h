#pragma once
// The layout of a message in 65-byte reports, the same in both directions:
//   0 ReportId (0)   1 LastFlag   2 ChunkLength (0..60)
//   3-4 ChunkOffset (little-endian)   5.. payload, zero-filled
// Cutting a message into reports, and putting one back together within the
// limits a received chunk must keep, live here alone, so that the host and
// the bridge model can never disagree about them.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "hid_platform.h"

constexpr std::size_t ChunkPayload = 60;
constexpr std::size_t ReportIdAt = 0;
constexpr std::size_t LastFlagAt = 1;
constexpr std::size_t ChunkLengthAt = 2;
constexpr std::size_t ChunkOffsetAt = 3;
constexpr std::size_t PayloadAt = 5;

// Takes the next chunk from the count still to send.
std::uint8_t TakeChunk(std::uint32_t& remaining);

struct ChunkHeader {
  std::uint8_t lastFlag = 0;
  std::uint8_t length = 0;
  std::uint16_t offset = 0;
  // Only the exact value 1 ends a message; 0, 2, 255 ... mean more follow.
  bool last() const { return lastFlag == 1; }
};

ChunkHeader ReadChunkHeader(const Report& report);
// Writes the header into bytes 0 to 4 (report ID 0).
void WriteChunkHeader(Report& report, const ChunkHeader& header);

// The reports of the first `length` bytes of a message, in sending order:
// max(1, ceil(length / 60)) of them, each chunk at its position (low 16
// bits), LastFlag 1 on the last alone, zeros in every unused byte. Bytes
// past the end of `message` go out as zeros rather than being read.
std::vector<Report> CutIntoReports(std::span<const std::uint8_t> message,
                                   std::uint32_t length);
inline std::vector<Report> CutIntoReports(std::span<const std::uint8_t> message) {
  return CutIntoReports(message, static_cast<std::uint32_t>(message.size()));
}

// The limit a received report broke.
enum class ChunkFault {
  None,
  ChunkTooLong,    // ChunkLength above 60
  OutsideMessage,  // offset + length beyond the length counted so far
  BeyondCapacity,  // the message longer than the receiver holds
};

// Short words for messages: "a chunk longer than 60 bytes", ...
std::string ChunkFaultText(ChunkFault fault);

// Puts one received message together. Its length is the sum of the chunk
// lengths taken (not the highest chunk end); each chunk is placed at its own
// offset, in arrival order, so a later chunk overwrites an earlier one and
// bytes no chunk covers are zero. A report that breaks a limit is taken not
// at all.
class MessageAssembler {
 public:
  explicit MessageAssembler(std::size_t capacity);

  ChunkFault Take(const Report& report);
  // The report with LastFlag 1 has been taken.
  bool complete() const { return complete_; }
  std::uint32_t length() const { return static_cast<std::uint32_t>(message_.size()); }
  const std::vector<std::uint8_t>& message() const { return message_; }
  // Starts the next message.
  void Clear();

 private:
  std::size_t capacity_;
  std::vector<std::uint8_t> message_;
  bool complete_ = false;
};
