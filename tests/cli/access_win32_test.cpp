// A bridge that cannot be opened, in Windows' words: device paths, their IDs
// from the path, and what to do about another program or a refused access.
#include <windows.h>

#include "cli_harness.h"
#include "hid_memory.h"
#include "hid_win32.h"

namespace {

// Denied and InUse carry the same bridge IDs, 19d1:000a, and differ only in the instance part (7&1
// and 7&2), so they are two bridges. The raw literals keep the backslashes as they are.
const std::string Denied =
    R"(\\?\hid#vid_19d1&pid_000a#7&1&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030})";
const std::string InUse =
    R"(\\?\hid#vid_19d1&pid_000a#7&2&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030})";
const std::string Keyboard =
    R"(\\?\hid#vid_046d&pid_c31c&mi_00#7&3&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030})";

// Interfaces in memory of which some refuse to open with a system error.
class RefusingHid : public MemoryHid {
 public:
  RefusingHid(std::vector<FakeInterface> interfaces, std::map<std::string, DWORD> refusals)
      : MemoryHid(std::move(interfaces)), refusals_(std::move(refusals)) {}

  // A refused path never reaches MemoryHid. refused_ is set anew on every call, so a successful
  // open after a refusal makes LastErrorText answer from the base class again.
  HidHandle Open(const std::string& path) override {
    const auto it = refusals_.find(path);
    refused_ = it != refusals_.end();
    if (refused_) {
      text_ = Win32HidPlatform::ErrorText(it->second);
      return NoDevice;
    }
    return MemoryHid::Open(path);
  }
  std::string LastErrorText() override {
    return refused_ ? text_ : MemoryHid::LastErrorText();
  }

 private:
  std::map<std::string, DWORD> refusals_;
  bool refused_ = false;
  std::string text_;
};

class CliAccessTest : public CliHarness {
 protected:
  // The IDs are parsed from the path alone: Keyboard yields 046d:c31c, and a path without IDs
  // would get no entry in ids_.
  void SetUp() override {
    std::vector<FakeInterface> interfaces;
    for (const std::string& path : {Denied, InUse, Keyboard}) {
      FakeInterface fake;
      fake.path = path;
      interfaces.push_back(fake);
      if (auto ids = DevicePathIds(path)) ids_[path] = *ids;
    }
    // All three paths refuse to open, so no IDs can be read from an open device, and Keyboard can
    // be ruled out only through ids_.
    hid_ = std::make_unique<RefusingHid>(
        interfaces, std::map<std::string, DWORD>{{Denied, ERROR_ACCESS_DENIED},
                                                 {InUse, ERROR_SHARING_VIOLATION},
                                                 {Keyboard, ERROR_ACCESS_DENIED}});
  }

  // The expected texts come from the same function RefusingHid uses, so the tests hold whatever
  // wording the system gives.
  const std::string denied_ = Win32HidPlatform::ErrorText(ERROR_ACCESS_DENIED);
  const std::string inUse_ = Win32HidPlatform::ErrorText(ERROR_SHARING_VIOLATION);
};

TEST_F(CliAccessTest, ListSaysWhatToDoInWindowsTerms) {
  // An empty system text would still match the expected strings below, which are built from it, so
  // it is ruled out first.
  ASSERT_FALSE(denied_.empty());
  ASSERT_FALSE(inUse_.empty());
  EXPECT_EQ(Run({"list"}), 3);
  // The lines follow the order in which the interfaces were added, and the exact match shows that
  // Keyboard is not listed although it is refused too.
  EXPECT_EQ(out_.str(),
            Denied + "\tcannot be opened: " + denied_ +
                "; another program may hold the bridge for itself, or this user may "
                "not open it; close programs that use the bridge, or ask an "
                "administrator for access\n" +
                InUse + "\tcannot be opened: " + inUse_ +
                "; another program is using the bridge; close it, then try again\n");
  ExpectOneErrorLine("none of the bridges listed can be opened");
  EXPECT_EQ(out_.str().find("udev"), std::string::npos);
}

TEST_F(CliAccessTest, SubcommandsNameTheRefusedPath) {
  // Both bridges are refused and no device is chosen, so the error names the first one, Denied.
  // The run below reaches InUse by naming it.
  EXPECT_EQ(Run({"detect"}), 3);
  ExpectOneErrorLine("the bridge at " + Denied + " cannot be opened (" + denied_ +
                     "); another program may hold the bridge for itself");
  EXPECT_EQ(Run({"--device", InUse, "detect"}), 3);
  ExpectOneErrorLine("cannot open " + InUse + " (" + inUse_ +
                     "); another program is using the bridge; close it, then try again");
  EXPECT_EQ(err_.str().find("udev"), std::string::npos);
}

}  // namespace
