// usbi2c-sim as a process (version, help, a kernel without uhid), and the
// advice of its uhid device when the node is missing, with the node and the
// module tree placed by the test.
#include <sys/utsname.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "uhid_device.h"

namespace {

namespace fs = std::filesystem;

// Runs the simulator program through the shell and checks its exit status and both output streams,
// then checks UhidDevice directly in this process. RunSim sends the streams to files in a TempDir
// and reads them back into an Outcome before the folder is removed. The program cases depend on
// the machine's own kernel, so one of them may be skipped. The device cases do not, because they
// pass their own node path and module folder.
struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A fresh empty folder for one test.
class TempDir {
 public:
  // mkdtemp replaces the six X characters in place, so it needs a writable buffer rather than a
  // constant string.
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "usbi2c-sim-test-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// The arguments go to the shell unquoted, so it splits them into words and an empty string passes
// none. The paths are in single quotes and survive spaces. Standard input is empty, so the program
// cannot wait for typing.
Outcome RunSim(const std::string& args) {
  TempDir dir;
  const fs::path out = dir.path() / "out";
  const fs::path err = dir.path() / "err";
  const std::string command = std::string("'") + USBI2C_SIM_PATH + "' " + args + " >'" +
                              out.string() + "' 2>'" + err.string() + "' </dev/null";
  const int status = std::system(command.c_str());
  // Both files are read while the result is being built, before dir is destroyed and deletes them.
  // A status of -1 means there was no normal exit.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(out), ReadFile(err)};
}

std::string KernelRelease() {
  utsname name{};
  uname(&name);
  return name.release;
}

TEST(SimProgramTest, VersionAndHelpOnStandardOutput) {
  const Outcome version = RunSim("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "usbi2c-sim " USBI2C_VERSION "\n");
  EXPECT_EQ(version.err, "");

  const Outcome help = RunSim("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--version"), std::string::npos) << help.out;

  const Outcome bad = RunSim("--frob");
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.out, "");
  EXPECT_NE(bad.err.find("unknown or incomplete option '--frob'"), std::string::npos);
}

// The machine's own kernel, when it has no uhid at all (as this build
// machine's kernel): the advice points away from modprobe.
TEST(SimProgramTest, OnAKernelWithoutUhidPointsToTheBuiltInSimulations) {
  // The exact text below needs both to be absent: with a node the open would not fail this way,
  // and with a module the advice would be to load it.
  if (fs::exists("/dev/uhid") || UhidModuleInstalled("/lib/modules/" + KernelRelease()))
    GTEST_SKIP() << "this kernel has uhid; the device test covers the advice";
  const Outcome outcome = RunSim("");
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, "usbi2c-sim: cannot open /dev/uhid: No such file or directory; this kernel (" +
                             KernelRelease() +
                             ") has no uhid, so no virtual bridge can be made on it; use "
                             "usbi2c-demo (the window on a built-in simulated bridge) or "
                             "usbi2c-cli --sim instead\n");
}

TEST(UhidDeviceTest, MissingNodeAdviceDependsOnTheModuleTree) {
  struct Case {
    const char* name;
    std::vector<const char*> files;  // in the module tree
    bool loadable;
  };
  // The second case guards against loose name matching: uhid-x.ko starts like the module but is a
  // different one. The last two show that a compressed module counts as well.
  const Case cases[] = {
      {"no modules at all", {}, false},
      {"other HID modules only", {"kernel/drivers/hid/hid-generic.ko", "kernel/drivers/hid/uhid-x.ko"}, false},
      {"uhid.ko", {"kernel/drivers/hid/uhid.ko"}, true},
      {"uhid.ko.xz", {"kernel/drivers/hid/uhid.ko.xz"}, true},
      {"uhid.ko.zst", {"kernel/drivers/hid/uhid.ko.zst"}, true},
  };
  const std::vector<std::uint8_t> descriptor = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0xC0};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path modules = dir.path() / "modules";
    fs::create_directories(modules);
    for (const char* file : c.files) {
      // Does nothing when the folder already exists, as for the second file of a case.
      fs::create_directories((modules / file).parent_path());
      // The temporary stream closes at the end of the statement, so the file is complete before
      // the device looks for it. Its content is no real module; the name alone has to decide.
      std::ofstream(modules / file) << "module";
    }
    // This path is never created, so opening it fails with the same error on any machine, whether
    // or not its kernel has uhid.
    const std::string node = (dir.path() / "uhid").string();
    UhidDevice device({node, modules.string()});
    ASSERT_FALSE(device.Create({0x19D1, 0x000A, "test"}, descriptor));
    const std::string text = device.ErrorText();
    // Searching backwards from position 0 can only match at the start, so this is a prefix test.
    EXPECT_EQ(text.rfind("cannot open " + node + ": No such file or directory; ", 0), 0u) << text;
    // Comparing with the flag checks both directions: the modprobe advice must appear for a
    // loadable module and must be missing otherwise. The next two lines do the reverse for the
    // other advice.
    EXPECT_EQ(text.find("sudo modprobe uhid") != std::string::npos, c.loadable) << text;
    EXPECT_EQ(text.find("has no uhid") != std::string::npos, !c.loadable) << text;
    EXPECT_EQ(text.find("usbi2c-cli --sim") != std::string::npos, !c.loadable) << text;
  }
}

}  // namespace
