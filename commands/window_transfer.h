#pragma once
// The window's Transfer: one exchange as true or false, with the one failure
// the device layer shows itself, a failed write, in the host's message box.
// Shared by every window that hosts the actions.
#include <cstdint>

#include "actions.h"
#include "data_array.h"
#include "hid_platform.h"

// True when the whole reply arrived. replyLength is 0 after a failed write,
// otherwise the reply bytes placed, so far on a failure. After a failed write
// the trimmed system text is shown through host.ShowMessage, and false is
// returned once the user has closed it.
bool TransferShowingFailure(HidPlatform& hid, HidHandle handle, ActionHost& host,
                            const TDataArray& request, std::uint32_t requestLength,
                            TDataArray& reply, std::uint32_t& replyLength);
