#include "hid_hidapi.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <set>

#include "recording_sink.h"
#include "transfer.h"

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

  RecordingSink sink;
  TDataArray reply(6);
  std::uint32_t replyLength = 3;
  EXPECT_FALSE(Transfer(hid, NoDevice, sink, TDataArray{0x04}, 1, reply, replyLength));
  EXPECT_EQ(sink.shown, std::vector<std::string>{"Bad file descriptor"});
  EXPECT_EQ(replyLength, 0u);
}

TEST(HidapiPlatform, OpenFailureGivesTheSystemsReason) {
  HidapiPlatform hid;
  EXPECT_EQ(hid.Open("/dev/usbi2c-no-such-hidraw"), NoDevice);
  EXPECT_NE(hid.LastErrorText().find(std::strerror(ENOENT)), std::string::npos)
      << hid.LastErrorText();
}

TEST(HidapiPlatform, EnumerateListsEachPathOnce) {
  HidapiPlatform hid;
  const std::vector<std::string> paths = hid.Enumerate();
  const std::set<std::string> unique(paths.begin(), paths.end());
  EXPECT_EQ(unique.size(), paths.size());
  EXPECT_EQ(hid.Enumerate(), paths);  // stable order
}

}  // namespace
