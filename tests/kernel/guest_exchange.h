#pragma once
// What the guest programs share: one Transfer with its outcome, and waiting
// for a virtual device to show up in the HID enumeration.
#include <chrono>
#include <string>
#include <vector>

#include "data_array.h"
#include "hid_platform.h"
#include "transfer.h"

struct Exchange {
  bool ok = false;
  TDataArray reply;
  std::uint32_t replyLength = 0;
  std::vector<std::string> messages;  // what Transfer asked to show
  std::chrono::steady_clock::duration took{};
};

Exchange RunExchange(HidPlatform& hid, HidHandle handle, const TDataArray& request,
                     std::uint32_t requestLength, std::size_t replyCapacity,
                     const TransferOptions& options = {});

// The path of the first interface with these IDs, once the kernel lists it;
// empty when none has appeared within the bound.
std::string WaitForInterface(HidPlatform& hid, std::uint16_t vendorId, std::uint16_t productId,
                             std::chrono::milliseconds bound);
