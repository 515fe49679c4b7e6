#include "window_transfer.h"

#include "exchange.h"

std::string TrimmedSystemText(std::string text) {
  while (!text.empty()) {
    const auto last = static_cast<unsigned char>(text.back());
    if (last > 32 && last != '.') break;
    text.pop_back();
  }
  return text;
}

bool TransferShowingFailure(HidPlatform& hid, HidHandle handle, ActionHost& host,
                            const TDataArray& request, std::uint32_t requestLength,
                            TDataArray& reply, std::uint32_t& replyLength) {
  const ExchangeOutcome outcome = Exchange(hid, handle, request, requestLength, reply);
  replyLength = outcome.replyLength;
  if (outcome.status == ExchangeStatus::NotSent)
    host.ShowMessage(TrimmedSystemText(outcome.systemText));
  return outcome.ok();
}
