// A bridge that cannot be opened, in Linux's words: hidraw nodes, their IDs
// from sysfs, and the udev rule as the remedy.
#include "cli_harness.h"
#include "hid_memory.h"

namespace {

using CliAccessTest = CliHarness;

TEST_F(CliAccessTest, UnopenableBridgeIsListedWithWhatToDo) {
  FakeInterface locked;
  locked.path = "/dev/hidraw4";
  locked.canOpen = false;
  FakeInterface other;
  other.path = "/dev/hidraw5";
  other.vendorId = 0x046D;
  other.productId = 0xC31C;
  FakeInterface lockedOther = locked;
  lockedOther.path = "/dev/hidraw6";
  hid_ = std::make_unique<MemoryHid>(std::vector<FakeInterface>{locked, other, lockedOther});
  ids_["/dev/hidraw4"] = {0x19D1, 0x000A};
  ids_["/dev/hidraw6"] = {0x046D, 0x0800};

  EXPECT_EQ(Run({"list"}), 3);
  EXPECT_EQ(out_.str(),
            "/dev/hidraw4\tcannot be opened: Permission denied; install the udev "
            "rule 70-usbi2c.rules (it comes with the usbi2c package), then unplug "
            "and replug the bridge\n");
  ExpectOneErrorLine("none of the bridges listed can be opened");

  EXPECT_EQ(Run({"detect"}), 3);
  ExpectOneErrorLine("the bridge at /dev/hidraw4 cannot be opened (Permission denied); "
                     "install the udev rule");
  EXPECT_EQ(Run({"--device", "/dev/hidraw4", "detect"}), 3);
  ExpectOneErrorLine("cannot open /dev/hidraw4 (Permission denied); install the udev rule");
  EXPECT_EQ(Run({"--device", "/dev/hidraw5", "detect"}), 3);
  ExpectOneErrorLine("/dev/hidraw5 is not a bridge (046d:c31c, not 19d1:000a)");
  EXPECT_EQ(static_cast<MemoryHid&>(*hid_).OpenHandles(), 0u);

  ids_.clear();
  EXPECT_EQ(Run({"detect"}), 3);
  ExpectOneErrorLine("no bridge found (USB 19d1:000a); plug it in, or see 'usbi2c-cli list'");
  EXPECT_EQ(Run({"list"}), 3);
  EXPECT_EQ(out_.str(), "");
  ExpectOneErrorLine("no bridge found (USB 19d1:000a); plug it in");
}

}  // namespace
