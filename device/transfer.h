#pragma once
// Moves one request message to the bridge and one reply back, in 65-byte
// reports with the chunk header:
//   0 ReportId (0)   1 LastFlag   2 ChunkLength (0..60)
//   3-4 ChunkOffset (little-endian)   5.. payload, zero-filled
#include <chrono>
#include <cstdint>
#include <optional>

#include "data_array.h"
#include "hid_platform.h"
#include "message_sink.h"

constexpr std::size_t ChunkPayload = 60;
constexpr std::size_t ReportIdAt = 0;
constexpr std::size_t LastFlagAt = 1;
constexpr std::size_t ChunkLengthAt = 2;
constexpr std::size_t ChunkOffsetAt = 3;
constexpr std::size_t PayloadAt = 5;

// Takes the next chunk from the count still to send.
std::uint8_t TakeChunk(std::uint32_t& remaining);

struct TransferOptions {
  // Replaces the read bound (tests); when empty the bound is
  // 2 s + 18 ms per byte of request length and reply capacity together.
  std::optional<std::chrono::milliseconds> readBound;
};

// The read bound for an exchange: long enough for the slowest legitimate
// exchange at 500 Hz (9 clocks a byte), short enough not to freeze for ever.
std::chrono::milliseconds ReadBound(std::uint32_t requestLength,
                                    std::size_t replyCapacity);

// Sends requestLength bytes of request, reads the reply into reply (never
// resized). replyLength is set to 0 at the start; after success it is the
// number of reply bytes placed. A failed write shows the system's error text
// through sink before returning false.
bool Transfer(HidPlatform& hid, HidHandle handle, MessageSink& sink,
              const TDataArray& request, std::uint32_t requestLength,
              TDataArray& reply, std::uint32_t& replyLength,
              const TransferOptions& options = {});
