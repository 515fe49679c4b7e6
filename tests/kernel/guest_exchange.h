#pragma once
// What the guest programs share: one Exchange with its outcome, and waiting
// for a virtual device to show up in the HID enumeration.
#include <chrono>
#include <string>
#include <vector>

#include "data_array.h"
#include "exchange.h"
#include "hid_platform.h"

struct GuestExchange {
  bool ok = false;
  ExchangeStatus status = ExchangeStatus::Done;
  TDataArray reply;
  std::uint32_t replyLength = 0;
  std::vector<std::string> messages;  // the system's text of a failed write
  std::chrono::steady_clock::duration took{};
};

GuestExchange RunExchange(HidPlatform& hid, HidHandle handle, const TDataArray& request,
                          std::uint32_t requestLength, std::size_t replyCapacity,
                          const ExchangeOptions& options = {});

// The path of the first interface with these IDs, once the kernel lists it;
// empty when none has appeared within the bound.
std::string WaitForInterface(HidPlatform& hid, std::uint16_t vendorId, std::uint16_t productId,
                             std::chrono::milliseconds bound);
