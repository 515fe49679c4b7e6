// usbi2c-cli in the process on the simulated bridge, with any argument
// vector: it ends with exit status 0, 1, 2 or 3; an error is one line on
// standard error with the program's name in front; a usage error (2) comes
// before anything is opened or sent.
#include <algorithm>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "fuzz_input.h"
#include "hid_platform.h"
#include "run_cli.h"
#include "sim_hid.h"

namespace {

constexpr std::size_t MaxArguments = 64;

// Passes every call to the simulated bridge and counts opens and writes.
class CountingHid : public HidPlatform {
 public:
  explicit CountingHid(HidPlatform& inner) : inner_(inner) {}
  int opens = 0;
  int writes = 0;

  std::vector<std::string> Enumerate() override { return inner_.Enumerate(); }
  HidHandle Open(const std::string& path) override {
    ++opens;
    return inner_.Open(path);
  }
  bool GetAttributes(HidHandle handle, std::uint16_t& vendorId,
                     std::uint16_t& productId) override {
    return inner_.GetAttributes(handle, vendorId, productId);
  }
  bool Write(HidHandle handle, const Report& report) override {
    ++writes;
    return inner_.Write(handle, report);
  }
  ReadResult Read(HidHandle handle, Report& report, int timeoutMs) override {
    return inner_.Read(handle, report, timeoutMs);
  }
  void Close(HidHandle handle) override { inner_.Close(handle); }
  std::string LastErrorText() override { return inner_.LastErrorText(); }

 private:
  HidPlatform& inner_;
};

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

// The input is the argument vector, NUL bytes between the arguments.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput in(data, size);
  std::vector<std::string> args;
  while (!in.empty() && args.size() < MaxArguments) args.push_back(in.TextUntil('\0'));

  SimulatedHid sim(false);
  CountingHid hid(sim);
  std::ostringstream out;
  std::ostringstream err;
  CliEnvironment env(out, err);
  // The system's HID access is never touched: --sim or not, the simulation.
  env.hid = [&hid](bool) -> HidPlatform& { return hid; };
  env.ids = [](const std::string&) { return std::optional<HidIds>{}; };
  const int status = RunCli(args, env);

  FUZZ_CHECK(status >= 0 && status <= 3, "the exit status is 0, 1, 2 or 3");
  const std::string message = err.str();
  // One line: the program's name, then no control character before its end.
  const bool oneLine =
      message.starts_with("usbi2c-cli: ") && EndsWith(message, "\n") &&
      std::none_of(message.begin(), message.end() - 1, [](char c) {
        return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
      });
  if (status == 0) {
    FUZZ_CHECK(message.empty(), "success writes nothing on standard error");
  } else if (status == 1 && message.empty()) {
    // check's plain answer goes to standard output, like its "acknowledged".
    FUZZ_CHECK(EndsWith(out.str(), " did not acknowledge\n"),
               "a refusal without an error line is check's answer");
  } else {
    FUZZ_CHECK(oneLine, "an error is one line on standard error");
  }
  if (status == 2) {
    FUZZ_CHECK(hid.writes == 0, "nothing is sent for a usage error");
    FUZZ_CHECK(hid.opens == 0, "nothing is opened for a usage error");
  }
  FUZZ_CHECK(sim.OpenHandles() == 0, "every handle opened is closed again");
  return 0;
}
