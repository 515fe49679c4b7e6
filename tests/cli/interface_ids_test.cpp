// The IDs of an interface that cannot be opened, as each system tells them
// without opening it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "bridge_access.h"

namespace {

// A fresh directory under the system's temporary one, removed at the end.
class TempDir {
 public:
  TempDir() {
    std::random_device random;
    const auto base = std::filesystem::temp_directory_path();
    // create_directory returns false for a name that already exists, so the loop tries new numbers
    // until the directory is this object's own. That matters because the destructor deletes the
    // whole tree.
    do {
      path_ = base / ("usbi2c-ids-" + std::to_string(random()));
    } while (!std::filesystem::create_directory(path_));
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

TEST(SysfsInterfaceIdsTest, ReadsHidIdOfAHidrawNode) {
  TempDir root;
  // Rebuilds the part of sysfs the lookup needs under a root passed as an argument, so no real
  // device is involved.
  const std::filesystem::path device = root.path() / "class/hidraw/hidraw3/device";
  std::filesystem::create_directories(device);
  // The temporary stream closes at the end of the statement, so the text is in the file before it
  // is read.
  std::ofstream(device / "uevent") << "DRIVER=hid-generic\n"
                                      "HID_ID=0003:000019D1:0000000A\n"
                                      "HID_NAME=bridge\n";

  const std::optional<HidIds> ids =
      SysfsInterfaceIds(root.path().string(), "/dev/hidraw3");
  ASSERT_TRUE(ids.has_value());
  // HID_ID holds bus, vendor and product; the eight digits 000019D1 reduce to the 16-bit 0x19D1.
  EXPECT_EQ(ids->vendorId, 0x19D1);
  EXPECT_EQ(ids->productId, 0x000A);
  // A node without an entry and a path that is no hidraw node both give an empty result.
  EXPECT_FALSE(SysfsInterfaceIds(root.path().string(), "/dev/hidraw4").has_value());
  EXPECT_FALSE(SysfsInterfaceIds(root.path().string(), "sim:2").has_value());
}

// Letter case does not matter, but each ID needs four hex digits: "19d", "+9d1" and a cut "00" are
// refused. A "vid_" without digits, as in my_vid_x, must not end the search.
TEST(DevicePathIdsTest, ReadsVidAndPidOfAWindowsDevicePath) {
  struct Case {
    const char* what;
    const char* path;
    std::optional<std::uint32_t> ids;  // vendor << 16 | product
  };
  const Case cases[] = {
      {"bridge", R"(\\?\hid#vid_19d1&pid_000a#7&2a1c3b4&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030})",
       0x19D1000A},
      {"upper case", R"(\\?\HID#VID_19D1&PID_000A&MI_00#8&1&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030})",
       0x19D1000A},
      {"other device", R"(\\?\hid#vid_046d&pid_c31c&mi_00#7&1&0&0000#{4d1e55b2})", 0x046DC31C},
      {"vid_ in a name first", R"(\\?\hid#my_vid_x#vid_19d1&pid_000a#1)", 0x19D1000A},
      {"three digits", R"(\\?\hid#vid_19d&pid_000a#1)", std::nullopt},
      {"sign", R"(\\?\hid#vid_+9d1&pid_000a#1)", std::nullopt},
      {"no pid", R"(\\?\hid#vid_19d1#1)", std::nullopt},
      {"cut short", R"(\\?\hid#vid_19d1&pid_00)", std::nullopt},
      {"hidraw node", "/dev/hidraw0", std::nullopt},
      {"empty", "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<HidIds> ids = DevicePathIds(c.path);
    // Has to stop the test on a mismatch, since the lines below dereference both values.
    ASSERT_EQ(ids.has_value(), c.ids.has_value());
    if (!ids) continue;
    EXPECT_EQ(ids->vendorId, *c.ids >> 16);
    EXPECT_EQ(ids->productId, *c.ids & 0xFFFF);
  }
}

}  // namespace
