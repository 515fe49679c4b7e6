#pragma once
// 65-byte reports read from a fuzz input, as the targets feed them to the
// code under test. The layout is written out here, not taken from it.
#include <algorithm>
#include <cstddef>

#include "fuzz_input.h"
#include "hid_platform.h"

// Header fields, then as many payload bytes as the chunk length names (60 at
// most); the report ID and the rest are zero.
inline Report CompactReport(FuzzInput& in) {
  constexpr std::size_t headerBytes = 5;
  constexpr std::size_t maxChunk = 60;
  Report r{};
  r[1] = in.Byte();
  r[2] = in.Byte();
  r[3] = in.Byte();
  r[4] = in.Byte();
  const auto payload = in.Bytes(std::min<std::size_t>(r[2], maxChunk));
  std::copy(payload.begin(), payload.end(), r.begin() + headerBytes);
  return r;
}

// All 65 bytes from the input, zeros where it ends.
inline Report RawReport(FuzzInput& in) {
  Report r{};
  const auto bytes = in.Bytes(ReportSize);
  std::copy(bytes.begin(), bytes.end(), r.begin());
  return r;
}
