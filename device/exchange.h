#pragma once
// One request message to the bridge and one reply back, with what happened.
// All reports of the request are written before the first read; the reply
// as a whole must then arrive within one bound.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "data_array.h"
#include "hid_platform.h"
#include "report_codec.h"

enum class ExchangeStatus {
  Done,
  NotSent,          // a write failed; nothing was read
  TimedOut,         // the reply was not complete within the bound
  ReadFailed,       // the platform failed a read (the bridge unplugged, ...)
  Malformed,        // a reply report broke a limit of the framing
  InputNotDrained,  // reports kept coming before sending; nothing was sent
};

struct ExchangeOutcome {
  ExchangeStatus status = ExchangeStatus::Done;
  // NotSent, ReadFailed: the platform's text at the failure, untrimmed.
  std::string systemText;
  ChunkFault fault = ChunkFault::None;  // Malformed
  // Reply bytes placed so far: the sum of the chunk lengths taken.
  std::uint32_t replyLength = 0;
  std::size_t reportsSent = 0;
  std::size_t reportsReceived = 0;  // the faulty one of Malformed included
  std::chrono::milliseconds bound{0};
  bool ok() const { return status == ExchangeStatus::Done; }
};

// Where an exchange stands, told after each report written or read.
struct ExchangeProgress {
  std::size_t reportsSent = 0;
  std::size_t reportsToSend = 0;
  std::size_t reportsReceived = 0;
  std::chrono::milliseconds bound{0};
};

struct ExchangeOptions {
  // Replaces ExchangeBound (tests inject small bounds).
  std::optional<std::chrono::milliseconds> bound{};
  // Called on the exchange's thread; must not block.
  std::function<void(const ExchangeProgress&)> observer{};
};

// Long enough for the slowest legitimate exchange at 500 Hz (9 clocks a
// byte): 2 s + 18 ms per byte of request length and reply capacity together.
// Saturates rather than overflows.
std::chrono::milliseconds ExchangeBound(std::uint32_t requestLength,
                                        std::size_t replyCapacity);

// Reports still waiting from an earlier exchange are discarded first (at
// most a few hundred; a queue that never empties ends the exchange
// InputNotDrained) except on NoDevice, where nothing at all is read. Then
// requestLength bytes of request are sent (zeros past its end) and reports
// read until the one with LastFlag 1, each read waiting at most what is left
// of the bound, measured from the first. On Done the reply is copied to the
// start of reply (never resized); on any failure reply is untouched.
ExchangeOutcome Exchange(HidPlatform& hid, HidHandle handle, const TDataArray& request,
                         std::uint32_t requestLength, TDataArray& reply,
                         const ExchangeOptions& options = {});
