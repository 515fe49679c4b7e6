/*
 * Translates between a byte message and the fixed-size reports that carry it. Going out,
 * CutIntoReports repeats TakeChunk and WriteChunkHeader until nothing remains; coming in,
 * MessageAssembler::Take reads each header, checks it and only then changes the message. An
 * assembler does not reset itself on completion, so Clear must come before the next message.
 */
#include "report_codec.h"

#include <algorithm>
#include <limits>

std::uint8_t TakeChunk(std::uint32_t& remaining) {
  // A count of 130 gives chunks of 60, 60 and 10; exactly 60 falls through and leaves 0.
  if (remaining > ChunkPayload) {
    remaining -= ChunkPayload;
    return ChunkPayload;
  }
  const auto chunk = static_cast<std::uint8_t>(remaining);
  remaining = 0;
  return chunk;
}

ChunkHeader ReadChunkHeader(const Report& report) {
  return {report[LastFlagAt], report[ChunkLengthAt],
          static_cast<std::uint16_t>(report[ChunkOffsetAt] |
                                     (report[ChunkOffsetAt + 1] << 8))};
}

void WriteChunkHeader(Report& report, const ChunkHeader& header) {
  report[ReportIdAt] = 0;
  report[LastFlagAt] = header.lastFlag;
  report[ChunkLengthAt] = header.length;
  report[ChunkOffsetAt] = static_cast<std::uint8_t>(header.offset & 0xFF);
  report[ChunkOffsetAt + 1] = static_cast<std::uint8_t>(header.offset >> 8);
}

std::vector<Report> CutIntoReports(std::span<const std::uint8_t> message,
                                   std::uint32_t length) {
  std::vector<Report> reports;
  reports.reserve(std::max<std::size_t>(1, (std::size_t{length} + ChunkPayload - 1) / ChunkPayload));
  std::uint32_t remaining = length;
  // The body runs before the test, so an empty message still yields one report, with length 0 and
  // LastFlag 1.
  do {
    Report& report = reports.emplace_back();  // value-initialised: all zeros
    ChunkHeader header;
    // Decided before the chunk is taken: the last report is the one that
    // finds at most one payload left.
    header.lastFlag = remaining <= ChunkPayload ? 1 : 0;
    const std::uint32_t position = length - remaining;
    // The field holds 16 bits, so position 65580 goes out as 44.
    header.offset = static_cast<std::uint16_t>(position & 0xFFFF);
    header.length = TakeChunk(remaining);
    WriteChunkHeader(report, header);
    if (position < message.size()) {
      const auto count = std::min<std::size_t>(header.length, message.size() - position);
      std::copy_n(message.begin() + position, count, report.begin() + PayloadAt);
    }
  } while (remaining != 0);
  return reports;
}

std::string ChunkFaultText(ChunkFault fault) {
  switch (fault) {
    case ChunkFault::None:
      return "no fault";
    case ChunkFault::ChunkTooLong:
      return "a chunk longer than 60 bytes";
    case ChunkFault::OutsideMessage:
      return "a chunk placed beyond the message so far";
    case ChunkFault::BeyondCapacity:
      return "a message longer than the longest expected";
  }
  return "an unknown fault";
}

MessageAssembler::MessageAssembler(std::size_t capacity)
    // The length is counted in 32 bits.
    : capacity_(std::min<std::size_t>(capacity, std::numeric_limits<std::uint32_t>::max())) {}

ChunkFault MessageAssembler::Take(const Report& report) {
  const ChunkHeader header = ReadChunkHeader(report);
  const std::size_t length = message_.size() + header.length;
  // Also keeps the copy below inside the report: 5 header bytes and 60 of payload fill all 65.
  if (header.length > ChunkPayload) return ChunkFault::ChunkTooLong;
  // The new length already counts this chunk. With 60 bytes held, 10 more at offset 60 end at 70
  // and fit; at offset 61 they would end at 71 and are refused.
  if (std::size_t{header.offset} + header.length > length) return ChunkFault::OutsideMessage;
  if (length > capacity_) return ChunkFault::BeyondCapacity;
  message_.resize(length, 0);
  std::copy_n(report.begin() + PayloadAt, header.length, message_.begin() + header.offset);
  if (header.last()) complete_ = true;
  return ChunkFault::None;
}

void MessageAssembler::Clear() {
  message_.clear();
  complete_ = false;
}
