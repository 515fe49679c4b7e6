/*
 * Runs one timed exchange and copies its outcome into a plain struct, and polls the HID
 * enumeration until an interface with the wanted IDs can be opened and queried. Each probe closes
 * its handle before the path is returned, so the caller opens the device afresh.
 */
#include "guest_exchange.h"

#include <thread>

GuestExchange RunExchange(HidPlatform& hid, HidHandle handle, const TDataArray& request,
                          std::uint32_t requestLength, std::size_t replyCapacity,
                          const ExchangeOptions& options) {
  GuestExchange ex;
  ex.reply = TDataArray(replyCapacity);
  // The reply buffer is allocated before the clock starts, so took covers the exchange alone.
  const auto start = std::chrono::steady_clock::now();
  const ExchangeOutcome outcome = Exchange(hid, handle, request, requestLength, ex.reply, options);
  ex.took = std::chrono::steady_clock::now() - start;
  ex.ok = outcome.ok();
  ex.status = outcome.status;
  ex.replyLength = outcome.replyLength;
  if (outcome.status == ExchangeStatus::NotSent) ex.messages.push_back(outcome.systemText);
  return ex;
}

std::string WaitForInterface(HidPlatform& hid, std::uint16_t vendorId, std::uint16_t productId,
                             std::chrono::milliseconds bound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  for (;;) {
    for (const std::string& path : hid.Enumerate()) {
      const HidHandle handle = hid.Open(path);
      if (handle == NoDevice) continue;
      std::uint16_t vendor = 0;
      std::uint16_t product = 0;
      const bool match = hid.GetAttributes(handle, vendor, product) && vendor == vendorId &&
                         product == productId;
      hid.Close(handle);
      if (match) return path;
    }
    // Checked after a full pass, so even a bound of zero looks once.
    if (std::chrono::steady_clock::now() >= deadline) return {};
    // The kernel adds the hidraw node shortly after the device is created.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}
