// A bridge that cannot be opened, in Linux's words: hidraw nodes, their IDs
// from sysfs, and the udev rule as the remedy.
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "bridge_access.h"
#include "cli_harness.h"
#include "hid_memory.h"

namespace {

using CliAccessTest = CliHarness;

// A node counts as a bridge here only if its IDs are 19d1:000a. Of the three, hidraw4 has them but
// will not open, hidraw5 opens but has other IDs, and hidraw6 will not open and has other IDs in
// ids_.
TEST_F(CliAccessTest, UnopenableBridgeIsListedWithWhatToDo) {
  FakeInterface locked;
  locked.path = "/dev/hidraw4";
  locked.canOpen = false;
  FakeInterface other;
  other.path = "/dev/hidraw5";
  other.vendorId = 0x046D;
  other.productId = 0xC31C;
  // The copy keeps canOpen false, so only the ids_ entry below tells this node from hidraw4.
  FakeInterface lockedOther = locked;
  lockedOther.path = "/dev/hidraw6";
  hid_ = std::make_unique<MemoryHid>(std::vector<FakeInterface>{locked, other, lockedOther});
  ids_["/dev/hidraw4"] = {0x19D1, 0x000A};
  ids_["/dev/hidraw6"] = {0x046D, 0x0800};

  EXPECT_EQ(Run({"list"}), 3);
  // Comparing the whole output also proves that hidraw5 and hidraw6 are left out.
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
  // The last run opened hidraw5 to learn its IDs before turning it down, so this catches a handle
  // left open on that error path.
  EXPECT_EQ(static_cast<MemoryHid&>(*hid_).OpenHandles(), 0u);

  // Without ids_ a node that refuses to open cannot be identified, so hidraw4 no longer counts as
  // a bridge and the message changes from a refusal to none found.
  ids_.clear();
  EXPECT_EQ(Run({"detect"}), 3);
  ExpectOneErrorLine("no bridge found (USB 19d1:000a); plug it in, or see 'usbi2c-cli list'");
  EXPECT_EQ(Run({"list"}), 3);
  EXPECT_EQ(out_.str(), "");
  ExpectOneErrorLine("no bridge found (USB 19d1:000a); plug it in");
}

// A directory under the system's temporary one, removed at the end.
class TempDirectory {
 public:
  // mkdtemp replaces the X characters in place, so it needs a writable buffer, and pattern holds
  // the real name only afterwards. If it throws, the destructor does not run and nothing is
  // removed.
  TempDirectory() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "usbi2c-cli-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    path_ = pattern;
  }
  ~TempDirectory() { std::filesystem::remove_all(path_); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Gives the device number as "major:minor", for example "1:3" for /dev/null, or an empty string if
// stat fails. It reads st_rdev, the number of the node itself; st_dev would be that of the file
// system holding it.
std::string CharNumber(const char* node) {
  struct stat status {};
  if (stat(node, &status) != 0) return "";
  return std::to_string(major(status.st_rdev)) + ":" +
         std::to_string(minor(status.st_rdev));
}

TEST(NotHidrawReasonTest, OnlyACharacterDeviceOfTheHidrawClassPasses) {
  TempDirectory sysfs;
  // /dev/null stands in for a hidraw node, /dev/zero for a device of
  // another class; /dev/full has no entry at all.
  for (const auto& [node, kind] : {std::pair{"/dev/null", "hidraw"},
                                   std::pair{"/dev/zero", "mem"}}) {
    const std::filesystem::path entry = sysfs.path() / "dev/char" / CharNumber(node);
    std::filesystem::create_directories(entry);
    // The target is relative to the entry: from dev/char/1:3 three steps up is the root of the
    // temporary tree. No class directory is created there, so the link dangles and the class name
    // can come only from the link's text.
    std::filesystem::create_directory_symlink(
        std::string("../../../class/") + kind, entry / "subsystem");
  }
  TempDirectory files;
  const std::filesystem::path regular = files.path() / "regular";
  std::ofstream(regular) << "not a device\n";
  const std::filesystem::path fifo = files.path() / "fifo";
  // Opening a FIFO for reading normally blocks until a writer appears, so this case would hang a
  // check that opened the path before looking at its type.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

  struct Case {
    std::string path;
    std::string reason;  // a part of it; empty: accepted
  };
  const Case cases[] = {
      {"/dev/null", ""},
      {"/dev/zero", "/dev/zero is a mem character device (" + CharNumber("/dev/zero") +
                        "), not a hidraw device"},
      {"/dev/full", "/dev/full is a character device (" + CharNumber("/dev/full") +
                        ") of no known class, not a hidraw device"},
      {(files.path() / "missing").string(), "(No such file or directory)"},
      {files.path().string(), "is a directory, not a hidraw device"},
      {regular.string(), "is a regular file, not a hidraw device"},
      {"/proc/self/status", "is a regular file"},
      {fifo.string(), "is a FIFO, not a hidraw device"},
      {"", "cannot open  (No such file or directory)"},
  };
  for (const Case& c : cases) {
    const std::optional<std::string> reason =
        NotHidrawReason(sysfs.path().string(), c.path);
    // An empty expectation needs its own branch, because find("") succeeds on any string and would
    // accept every reason.
    if (c.reason.empty()) {
      EXPECT_FALSE(reason.has_value()) << c.path << ": " << reason.value_or("");
    } else {
      // This has to be an ASSERT, since the next line dereferences the optional.
      ASSERT_TRUE(reason.has_value()) << c.path;
      EXPECT_NE(reason->find(c.reason), std::string::npos) << *reason;
    }
  }
  // The system's own sysfs knows /dev/null as a memory device.
  EXPECT_TRUE(NotHidrawReason("/sys", "/dev/null").has_value());
}

}  // namespace
