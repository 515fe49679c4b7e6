/*
 * Runs one Exchange and boils its outcome down to a bool and a reply length; a timeout, failed
 * read, malformed reply or undrained queue returns false with no message.
 */
#include "window_transfer.h"

#include "exchange.h"
#include "system_text.h"

bool TransferShowingFailure(HidPlatform& hid, HidHandle handle, ActionHost& host,
                            const TDataArray& request, std::uint32_t requestLength,
                            TDataArray& reply, std::uint32_t& replyLength) {
  const ExchangeOutcome outcome = Exchange(hid, handle, request, requestLength, reply);
  replyLength = outcome.replyLength;
  if (outcome.status == ExchangeStatus::NotSent)
    host.ShowMessage(TrimmedSystemText(outcome.systemText));
  return outcome.ok();
}
