/*
 * Checks how the bridge is found, opened and closed, using in-memory interfaces that count their
 * opens and closes. OpenDevice closes the handle held before, then goes through the interfaces in
 * order, opening each to read its IDs and closing it again unless both IDs match. The result lives
 * in the global DeviceHandle, which CloseDevice sets back to NoDevice and which is handed to
 * Exchange. The counts are what prove that no handle is leaked or closed twice.
 */
#include "connection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exchange.h"
#include "hid_memory.h"

namespace {

FakeInterface Iface(const std::string& path, std::uint16_t vendor,
                    std::uint16_t product) {
  return FakeInterface{.path = path, .vendorId = vendor, .productId = product};
}

FakeInterface Bridge(const std::string& path) { return Iface(path, 0x19D1, 0x000A); }

// A bridge that cannot be opened (taken, or no access).
FakeInterface LockedBridge(const std::string& path) {
  // Keeps the bridge's IDs, so the failed open is the sole reason to pass it over.
  FakeInterface fake = Bridge(path);
  fake.canOpen = false;
  return fake;
}

// A bridge that opens but gives no IDs.
FakeInterface MuteBridge(const std::string& path) {
  FakeInterface fake = Bridge(path);
  fake.canGetAttributes = false;
  return fake;
}

// DeviceHandle is the program's one global: every test starts and ends with
// no device.
class ConnectionTest : public ::testing::Test {
 protected:
  // A handle belongs to the MemoryHid local to one test. Left in the global, it would be closed by
  // the next test's OpenDevice on a different MemoryHid and could upset that test's counts.
  void SetUp() override { DeviceHandle = NoDevice; }
  void TearDown() override { DeviceHandle = NoDevice; }

  // Gives an empty text for a handle that is not open, so a wrong handle fails the comparison
  // instead of dereferencing null.
  static std::string PathOf(MemoryHid& hid, HidHandle handle) {
    FakeInterface* fake = hid.InterfaceOf(handle);
    return fake == nullptr ? "" : fake->path;
  }
};

TEST_F(ConnectionTest, NoInterfaces) {
  MemoryHid hid;
  EXPECT_EQ(OpenDevice(hid), "NO DEVICES FOUND");
  EXPECT_EQ(DeviceHandle, NoDevice);
}

TEST_F(ConnectionTest, OtherDevicesOnlyAreAllClosedAgain) {
  // Two of the interfaces share one ID with the bridge, so a search that compared just the vendor
  // or just the product would accept them.
  MemoryHid hid({Iface("keyboard", 0x046D, 0xC31C),
                 Iface("same-product", 0x1234, 0x000A),
                 Iface("same-vendor", 0x19D1, 0x000B)});
  EXPECT_EQ(OpenDevice(hid), "NO DEVICES FOUND");
  EXPECT_EQ(DeviceHandle, NoDevice);
  EXPECT_EQ(hid.OpenHandles(), 0u);
  for (const FakeInterface& fake : hid.interfaces()) {
    SCOPED_TRACE(fake.path);
    EXPECT_EQ(fake.opens, 1);
    EXPECT_EQ(fake.closes, 1);
  }
}

TEST_F(ConnectionTest, PartialMatchesArePassedOverForTheBridge) {
  MemoryHid hid({Iface("same-vendor", 0x19D1, 0x000B),
                 Iface("same-product", 0x1234, 0x000A), Bridge("bridge")});
  EXPECT_EQ(OpenDevice(hid), "DEVICE OPENNED");
  EXPECT_EQ(PathOf(hid, DeviceHandle), "bridge");
  EXPECT_EQ(hid.at(0).closes, 1);
  EXPECT_EQ(hid.at(1).closes, 1);
  EXPECT_EQ(hid.OpenHandles(), 1u);
}

TEST_F(ConnectionTest, FirstBridgeThatOpensIsUsedAndLaterOnesAreNeverOpened) {
  MemoryHid hid({LockedBridge("locked"), MuteBridge("mute"), Bridge("bridge-1"),
                 Bridge("bridge-2")});

  EXPECT_EQ(OpenDevice(hid), "DEVICE OPENNED");

  EXPECT_EQ(PathOf(hid, DeviceHandle), "bridge-1");
  // An open that fails is not counted and yields no handle, so there must be no close for it
  // either.
  EXPECT_EQ(hid.at(0).opens, 0);
  EXPECT_EQ(hid.at(0).closes, 0);
  EXPECT_EQ(hid.at(1).opens, 1);  // opened, gave no IDs, closed again
  EXPECT_EQ(hid.at(1).closes, 1);
  EXPECT_EQ(hid.at(3).opens, 0);
  EXPECT_EQ(hid.OpenHandles(), 1u);
}

TEST_F(ConnectionTest, InterfacesThatFailAreSkippedToTheEnd) {
  MemoryHid hid({LockedBridge("locked"), MuteBridge("mute")});
  EXPECT_EQ(OpenDevice(hid), "NO DEVICES FOUND");
  EXPECT_EQ(DeviceHandle, NoDevice);
  EXPECT_EQ(hid.OpenHandles(), 0u);
}

TEST_F(ConnectionTest, FindDeviceSetsTheHandleOnBothOutcomes) {
  MemoryHid hid({Iface("other", 1, 2), Bridge("bridge")});
  // Neither NoDevice nor a handle given out here, so the check below shows that a failed search
  // overwrites it.
  HidHandle handle = 4242;
  // The bridge has this vendor but product 0x000A, so both interfaces are opened, compared and
  // closed.
  EXPECT_FALSE(FindDevice(hid, 0x19D1, 0x000B, handle));
  EXPECT_EQ(handle, NoDevice);
  EXPECT_EQ(hid.OpenHandles(), 0u);

  // The match is the first interface, so the search ends before it reaches the bridge.
  EXPECT_TRUE(FindDevice(hid, 1, 2, handle));
  EXPECT_EQ(PathOf(hid, handle), "other");
  EXPECT_EQ(hid.at(1).opens, 1);  // only during the first search
}

TEST_F(ConnectionTest, OpenDevicePathGivesNoDeviceForAPathThatCannotOpen) {
  MemoryHid hid({LockedBridge("locked"), Bridge("bridge")});
  EXPECT_EQ(OpenDevicePath(hid, "locked"), NoDevice);
  EXPECT_EQ(OpenDevicePath(hid, "missing"), NoDevice);
  EXPECT_EQ(PathOf(hid, OpenDevicePath(hid, "bridge")), "bridge");
}

TEST_F(ConnectionTest, RepeatedOpenDeviceLeavesOneHandleOpenAndUsesTheNewOne) {
  MemoryHid hid({Bridge("bridge")});
  ASSERT_EQ(OpenDevice(hid), "DEVICE OPENNED");
  const HidHandle first = DeviceHandle;
  ASSERT_EQ(OpenDevice(hid), "DEVICE OPENNED");
  ASSERT_EQ(OpenDevice(hid), "DEVICE OPENNED");

  // The fake gives a new number for each open, which lets the test tell the new handle from the
  // closed one.
  EXPECT_NE(DeviceHandle, first);
  EXPECT_EQ(hid.OpenHandles(), 1u);
  EXPECT_EQ(hid.at(0).opens, 3);
  EXPECT_EQ(hid.at(0).closes, 2);
  EXPECT_EQ(hid.InterfaceOf(first), nullptr);
  EXPECT_EQ(PathOf(hid, DeviceHandle), "bridge");
}

TEST_F(ConnectionTest, OpenDeviceThatFindsNothingClosesTheEarlierHandle) {
  MemoryHid hid({Bridge("bridge")});
  ASSERT_EQ(OpenDevice(hid), "DEVICE OPENNED");
  // The handle from the first call is still open at this point; just new opens fail. OpenDevice
  // must therefore close the old handle even though it gets no replacement.
  hid.at(0).canOpen = false;  // unplugged, or taken by another program
  EXPECT_EQ(OpenDevice(hid), "NO DEVICES FOUND");
  EXPECT_EQ(DeviceHandle, NoDevice);
  EXPECT_EQ(hid.OpenHandles(), 0u);
}

TEST_F(ConnectionTest, CloseDeviceClosesOnceAndIsSilentWithoutDevice) {
  MemoryHid hid({Bridge("bridge")});
  CloseDevice(hid);  // before any OpenDevice
  EXPECT_EQ(hid.at(0).closes, 0);

  ASSERT_EQ(OpenDevice(hid), "DEVICE OPENNED");
  CloseDevice(hid);
  EXPECT_EQ(DeviceHandle, NoDevice);
  // The second call finds NoDevice in the global and must not reach the platform, so the count
  // stays at 1.
  CloseDevice(hid);
  EXPECT_EQ(hid.at(0).closes, 1);
  EXPECT_EQ(hid.OpenHandles(), 0u);
}

TEST_F(ConnectionTest, CommandAfterCloseDeviceFailsOnTheFirstWrite) {
  MemoryHid hid({Bridge("bridge")});
  ASSERT_EQ(OpenDevice(hid), "DEVICE OPENNED");
  CloseDevice(hid);

  TDataArray reply(6);
  // DeviceHandle is NoDevice by now. The exchange has no check of its own to pass first: the error
  // is the one the platform gives for an invalid handle.
  const ExchangeOutcome outcome = Exchange(hid, DeviceHandle, TDataArray{0x04}, 1, reply);
  EXPECT_EQ(outcome.status, ExchangeStatus::NotSent);
  EXPECT_EQ(outcome.systemText, "Bad file descriptor");
  EXPECT_TRUE(hid.at(0).written.empty());
}

}  // namespace
