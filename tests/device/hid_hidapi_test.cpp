/*
 * Drives the hidapi backend, alone and through Exchange, with a handle that names no device, a
 * path that cannot be opened and two enumerations in a row. The expectations therefore hold
 * whatever is attached.
 */
#include "hid_hidapi.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <set>

#include "exchange.h"

namespace {

// Runs without any HID hardware.

TEST(HidapiPlatform, RefusesNoDeviceWithTheInvalidHandleText) {
  HidapiPlatform hid;
  Report report{};
  std::uint16_t vendor = 0;
  std::uint16_t product = 0;

  EXPECT_FALSE(hid.Write(NoDevice, report));
  EXPECT_EQ(hid.LastErrorText(), "Bad file descriptor");
  EXPECT_EQ(hid.Read(NoDevice, report, 0), ReadResult::Failed);
  EXPECT_FALSE(hid.GetAttributes(NoDevice, vendor, product));
  hid.Close(NoDevice);  // ignored

  TDataArray reply(6);
  // The exchange gets no further than its first write, and the backend's text comes back in the
  // outcome.
  const ExchangeOutcome outcome = Exchange(hid, NoDevice, TDataArray{0x04}, 1, reply);
  EXPECT_EQ(outcome.status, ExchangeStatus::NotSent);
  EXPECT_EQ(outcome.systemText, "Bad file descriptor");
  EXPECT_EQ(outcome.replyLength, 0u);
}

TEST(HidapiPlatform, OpenFailureGivesTheSystemsReason) {
  HidapiPlatform hid;
  EXPECT_EQ(hid.Open("/dev/usbi2c-no-such-hidraw"), NoDevice);
  // Searched for rather than compared whole, so the backend may put words around the reason.
  EXPECT_NE(hid.LastErrorText().find(std::strerror(ENOENT)), std::string::npos)
      << hid.LastErrorText();
}

TEST(HidapiPlatform, EnumerateListsEachPathOnce) {
  HidapiPlatform hid;
  const std::vector<std::string> paths = hid.Enumerate();
  // A set drops duplicates, so equal sizes mean that no path came twice.
  const std::set<std::string> unique(paths.begin(), paths.end());
  EXPECT_EQ(unique.size(), paths.size());
  EXPECT_EQ(hid.Enumerate(), paths);  // stable order
}

}  // namespace
