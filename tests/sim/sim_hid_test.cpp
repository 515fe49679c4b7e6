// The in-process backend as a HID platform: its interface list, its errors
// and when it delivers the bridge's reports.
#include <gtest/gtest.h>

#include "connection.h"
#include "hid_memory.h"
#include "exchange.h"
#include "sim_hid.h"

namespace {

using namespace std::chrono_literals;

// Drives one SimulatedHid per case through the calls a real HID platform offers: enumerate, open,
// write, read and close, with its firmware answering writes to the bridge. The two requests here
// are shared by the cases; one checks an address, the other slows the clock so that a check takes
// measurable time. The constructor flag chooses whether replies wait for simulated bus time. A
// reply stays queued until it is read, so a case that sends two requests reads the first reply
// before sending the second.
const Report CheckRequest = MakeReport(1, 2, 0, {7, 0x40});
// 65535 + 65535 ticks a clock: a check takes 11 clocks, about 24 ms.
const Report SlowestClock = MakeReport(1, 6, 0, {3, 0, 0xFF, 0xFF, 0xFF, 0xFF});

TEST(SimulatedHid, ListsTwoOtherInterfacesBeforeTheBridge) {
  SimulatedHid hid(false);
  const std::vector<std::string> paths = hid.Enumerate();
  // Fatal on a mismatch, because the paths are indexed below.
  ASSERT_EQ(paths.size(), 3u);

  const HidHandle keyboard = hid.Open(paths[0]);
  ASSERT_NE(keyboard, NoDevice);
  std::uint16_t vendor = 0, product = 0;
  ASSERT_TRUE(hid.GetAttributes(keyboard, vendor, product));
  EXPECT_EQ(vendor, 0x046D);
  EXPECT_EQ(product, 0xC31C);
  hid.Close(keyboard);

  // An interface that may not be opened still appears in the list, so code that searches the list
  // has to carry on after a failed open.
  EXPECT_EQ(hid.Open(paths[1]), NoDevice);
  EXPECT_EQ(hid.LastErrorText(), "Permission denied");

  const HidHandle bridge = hid.Open(paths[2]);
  ASSERT_TRUE(hid.GetAttributes(bridge, vendor, product));
  EXPECT_EQ(vendor, BridgeVendorId);
  EXPECT_EQ(product, BridgeProductId);
}

TEST(SimulatedHid, FindDeviceSkipsBothAndOpensTheBridgeThird) {
  SimulatedHid hid(false);
  HidHandle handle = NoDevice;
  // The search has to get past a device with other ids and one that refuses to open before it
  // reaches the bridge.
  ASSERT_TRUE(FindDevice(hid, BridgeVendorId, BridgeProductId, handle));
  std::uint16_t vendor = 0, product = 0;
  ASSERT_TRUE(hid.GetAttributes(handle, vendor, product));
  EXPECT_EQ(vendor, BridgeVendorId);
  EXPECT_EQ(product, BridgeProductId);
  EXPECT_EQ(hid.OpenHandles(), 1u);  // the keyboard was closed again

  HidHandle none = NoDevice;
  EXPECT_FALSE(FindDevice(hid, 0x1234, 0x5678, none));
  EXPECT_EQ(none, NoDevice);
  // A search that finds nothing closes what it opened, so the count stays at the one bridge handle
  // from the first search.
  EXPECT_EQ(hid.OpenHandles(), 1u);
}

TEST(SimulatedHid, RefusesHandlesItDidNotGiveOut) {
  SimulatedHid hid(false);
  const HidHandle closed = hid.Open(SimulatedHid::BridgePath);
  hid.Close(closed);
  // Three kinds of bad handle: the null value, one that was valid until it was closed, and a
  // number never given out.
  for (const HidHandle bad : {NoDevice, closed, HidHandle{999}}) {
    SCOPED_TRACE(bad);
    Report report{};
    std::uint16_t vendor = 0, product = 0;
    EXPECT_FALSE(hid.Write(bad, CheckRequest));
    EXPECT_EQ(hid.LastErrorText(), "Bad file descriptor");
    EXPECT_EQ(hid.Read(bad, report, 0), ReadResult::Failed);
    EXPECT_FALSE(hid.GetAttributes(bad, vendor, product));
    EXPECT_EQ(hid.LastErrorText(), "Bad file descriptor");
  }
  // The refused writes never reached the firmware, or a reply to the check would be waiting here.
  EXPECT_FALSE(hid.firmware().HasInputReport());
  EXPECT_EQ(hid.Open("sim:9"), NoDevice);
  EXPECT_EQ(hid.LastErrorText(), "No such file or directory");
}

TEST(SimulatedHid, WriteWithNoDeviceGivesTheSystemText) {
  SimulatedHid hid(false);
  TDataArray request{4}, reply(6);
  const ExchangeOutcome outcome = Exchange(hid, NoDevice, request, 1, reply);
  EXPECT_EQ(outcome.status, ExchangeStatus::NotSent);
  EXPECT_EQ(outcome.systemText, "Bad file descriptor");
  EXPECT_EQ(outcome.replyLength, 0u);
}

TEST(SimulatedHid, ReadWithNothingQueuedTimesOut) {
  for (const bool busTiming : {false, true}) {
    SCOPED_TRACE(busTiming);
    SimulatedHid hid(busTiming);
    const HidHandle keyboard = hid.Open(SimulatedHid::KeyboardPath);
    const HidHandle bridge = hid.Open(SimulatedHid::BridgePath);
    Report report{};
    EXPECT_EQ(hid.Read(bridge, report, 0), ReadResult::TimedOut);
    // The keyboard takes the write and never answers.
    EXPECT_TRUE(hid.Write(keyboard, CheckRequest));
    EXPECT_EQ(hid.Read(keyboard, report, 0), ReadResult::TimedOut);
    EXPECT_FALSE(hid.firmware().HasInputReport());
  }
}

TEST(SimulatedHid, EveryBridgeHandleGetsEachReport) {
  SimulatedHid hid(false);
  const HidHandle a = hid.Open(SimulatedHid::BridgePath);
  const HidHandle b = hid.Open(SimulatedHid::BridgePath);
  ASSERT_NE(a, b);
  ASSERT_TRUE(hid.Write(a, CheckRequest));
  // Reading through a does not use up the report for b. Each handle gets one copy, so its second
  // read times out.
  for (const HidHandle h : {a, b}) {
    Report report{};
    ASSERT_EQ(hid.Read(h, report, 0), ReadResult::Ok);
    EXPECT_EQ(report, MakeReport(1, 3, 0, {7, 0, 1}));
    EXPECT_EQ(hid.Read(h, report, 0), ReadResult::TimedOut);
  }
  hid.Close(a);
  EXPECT_EQ(hid.OpenHandles(), 1u);
}

TEST(SimulatedHid, WithoutBusTimingRepliesAreThereAtOnce) {
  SimulatedHid hid(false);
  const HidHandle bridge = hid.Open(SimulatedHid::BridgePath);
  Report report{};
  ASSERT_TRUE(hid.Write(bridge, SlowestClock));
  // Takes the clock reply off the queue; otherwise the last read would succeed on it and say
  // nothing about the check.
  ASSERT_EQ(hid.Read(bridge, report, 0), ReadResult::Ok);
  ASSERT_TRUE(hid.Write(bridge, CheckRequest));
  EXPECT_EQ(hid.Read(bridge, report, 0), ReadResult::Ok);
}

TEST(SimulatedHid, WithBusTimingAReplyWaitsForTheBus) {
  SimulatedHid hid(true);
  const HidHandle bridge = hid.Open(SimulatedHid::BridgePath);
  Report report{};
  ASSERT_TRUE(hid.Write(bridge, SlowestClock));
  ASSERT_EQ(hid.Read(bridge, report, 0), ReadResult::Ok);  // no bus time

  // Taken before the write, so the measured span includes the whole bus time and the lower bound
  // below holds however the threads are scheduled.
  const auto sent = std::chrono::steady_clock::now();
  ASSERT_TRUE(hid.Write(bridge, CheckRequest));
  const auto busTime = hid.firmware().LastBusTime();
  // 11 clocks of 131,070 ticks make 1,441,770 ticks; at 60 ticks a microsecond that is 24,029.5
  // microseconds.
  ASSERT_EQ(busTime, 24'029'500ns);
  // A read whose limit ends before the bus is done times out and leaves the
  // report for a later read.
  EXPECT_EQ(hid.Read(bridge, report, 0), ReadResult::TimedOut);
  EXPECT_EQ(hid.Read(bridge, report, 1), ReadResult::TimedOut);
  // The large limit only caps the wait: the read returns once the report is due, after about 24
  // ms.
  ASSERT_EQ(hid.Read(bridge, report, 10'000), ReadResult::Ok);
  EXPECT_GE(std::chrono::steady_clock::now() - sent, busTime);
  EXPECT_EQ(report, MakeReport(1, 3, 0, {7, 0, 1}));
}

}  // namespace
