// usbi2c-sim: a virtual bridge for Linux. Creates a HID device through
// /dev/uhid, runs the firmware model on the output reports the kernel passes
// on, and sends its replies back as input reports, until SIGINT or SIGTERM.
#include <poll.h>
#include <sched.h>
#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "bridge_firmware.h"
#include "connection.h"
#include "uhid_device.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t HidReportBytes = ReportSize - 1;

// Vendor-defined usage page; one 64-byte input and one 64-byte output report,
// no report IDs.
const std::vector<std::uint8_t> ReportDescriptor = {
    0x06, 0x00, 0xFF,  // Usage Page (0xFF00, vendor defined)
    0x09, 0x01,        // Usage (1)
    0xA1, 0x01,        // Collection (Application)
    0x15, 0x00,        //   Logical Minimum (0)
    0x26, 0xFF, 0x00,  //   Logical Maximum (255)
    0x75, 0x08,        //   Report Size (8)
    0x95, 0x40,        //   Report Count (64)
    0x09, 0x01,        //   Usage (1)
    0x81, 0x02,        //   Input (Data, Variable, Absolute)
    0x95, 0x40,        //   Report Count (64)
    0x09, 0x01,        //   Usage (1)
    0x91, 0x02,        //   Output (Data, Variable, Absolute)
    0xC0,              // End Collection
};

const char* const Usage =
    "Usage: usbi2c-sim [OPTION]...\n"
    "Creates a virtual USB-to-I2C bridge through /dev/uhid and answers its\n"
    "requests with the simulated bus (register file at 40, temperature sensor\n"
    "at 90, EEPROM at A0) until interrupted. Needs the uhid module and write\n"
    "access to /dev/uhid.\n"
    "\n"
    "  --vid HEX     vendor ID (default 19D1)\n"
    "  --pid HEX     product ID (default 000A)\n"
    "  --name TEXT   device name (default \"usbi2c simulated bridge\")\n"
    "  --instant     answer at once instead of after the bus time of the exchange\n"
    "  --silent      take requests but never answer\n"
    "  --verbose     print one line per event on standard output\n"
    "  -h, --help    show this help\n"
    "  --version     print the version\n";

volatile sig_atomic_t stopSignal = 0;

void OnStopSignal(int signal) { stopSignal = signal; }

struct Options {
  UhidDeviceIds ids{BridgeVendorId, BridgeProductId, "usbi2c simulated bridge"};
  bool instant = false;
  bool silent = false;
  bool verbose = false;
};

bool ParseId(const char* text, std::uint16_t& id) {
  char* end = nullptr;
  errno = 0;
  const unsigned long value = std::strtoul(text, &end, 16);
  if (errno != 0 || end == text || *end != '\0' || value > 0xFFFF) return false;
  id = static_cast<std::uint16_t>(value);
  return true;
}

// Returns 0 to go on, otherwise the exit status (+1).
int ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "-h" || arg == "--help") {
      std::fputs(Usage, stdout);
      return 1;
    } else if (arg == "--version") {
      std::puts("usbi2c-sim " USBI2C_VERSION);
      return 1;
    } else if (arg == "--instant") {
      options.instant = true;
    } else if (arg == "--silent") {
      options.silent = true;
    } else if (arg == "--verbose") {
      options.verbose = true;
    } else if (arg == "--name" && hasValue) {
      options.ids.name = argv[++i];
    } else if ((arg == "--vid" || arg == "--pid") && hasValue) {
      std::uint16_t& id = arg == "--vid" ? options.ids.vendorId : options.ids.productId;
      if (!ParseId(argv[++i], id)) {
        std::fprintf(stderr, "usbi2c-sim: %s wants a hexadecimal number up to FFFF, not '%s'\n",
                     arg.c_str(), argv[i]);
        return 3;
      }
    } else {
      std::fprintf(stderr, "usbi2c-sim: unknown or incomplete option '%s'; see --help\n",
                   arg.c_str());
      return 3;
    }
  }
  return 0;
}

// One reply of the firmware, held back until the bus would have finished it.
struct PendingReply {
  Clock::time_point due;
  std::vector<Report> reports;
};

class SimLoop {
 public:
  SimLoop(const Options& options, UhidDevice& device)
      : options_(options), device_(device), firmware_(BridgeFirmware::WithStandardSlaves()) {}

  // Runs until a stop signal (returns 0) or a failure of the device (1).
  int Run(const sigset_t& waitMask) {
    while (stopSignal == 0) {
      pollfd fds{device_.Fd(), POLLIN, 0};
      timespec timeout{};
      const bool waitForReply = !pending_.empty();
      if (waitForReply) {
        const auto left = std::max(pending_.front().due - Clock::now(), Clock::duration::zero());
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        timeout.tv_sec = static_cast<time_t>(ns / 1000000000);
        timeout.tv_nsec = static_cast<long>(ns % 1000000000);
      }
      const int ready = ppoll(&fds, 1, waitForReply ? &timeout : nullptr, &waitMask);
      if (ready < 0) {
        if (errno == EINTR) continue;
        std::perror("usbi2c-sim: poll");
        return 1;
      }
      if (!SendDueReplies()) return 1;
      if ((fds.revents & POLLIN) != 0 && !HandleEvent()) return 1;
      if ((fds.revents & (POLLERR | POLLHUP)) != 0) {
        std::fputs("usbi2c-sim: /dev/uhid closed the device\n", stderr);
        return 1;
      }
    }
    return 0;
  }

 private:
  bool HandleEvent() {
    uhid_event event{};
    if (!device_.ReadEvent(event)) {
      if (errno == EINTR || errno == EAGAIN) return true;
      std::perror("usbi2c-sim: reading /dev/uhid");
      return false;
    }
    switch (event.type) {
      case UHID_START: Trace("start"); break;
      case UHID_STOP: Trace("stop"); break;
      case UHID_OPEN: Trace("open"); break;
      case UHID_CLOSE: Trace("close"); break;
      case UHID_OUTPUT: TakeOutput(event.u.output); break;
      // The bridge has no feature reports.
      case UHID_GET_REPORT:
      case UHID_SET_REPORT: return device_.RefuseReportRequest(event);
      default: break;
    }
    return true;
  }

  void TakeOutput(const uhid_output_req& output) {
    if (options_.verbose) std::printf("output %u\n", static_cast<unsigned>(output.size));
    if (output.rtype != UHID_OUTPUT_REPORT || options_.silent) return;
    // hidraw passes the written 65 bytes on whole, report ID 0 first; a bare
    // 64-byte report gets the ID byte put in front.
    Report report{};
    if (output.size >= ReportSize) {
      std::memcpy(report.data(), output.data, ReportSize);
    } else {
      std::memcpy(report.data() + 1, output.data, std::min<std::size_t>(output.size, HidReportBytes));
    }
    firmware_->TakeOutputReport(report);
    if (!firmware_->HasInputReport()) return;

    PendingReply reply;
    // The bus does one exchange after the other.
    const auto start = pending_.empty() ? Clock::now() : std::max(Clock::now(), pending_.back().due);
    reply.due = options_.instant ? Clock::now()
                                 : start + std::chrono::duration_cast<Clock::duration>(
                                               firmware_->LastBusTime());
    Report in{};
    while (firmware_->NextInputReport(in)) reply.reports.push_back(in);
    pending_.push_back(std::move(reply));
  }

  bool SendDueReplies() {
    while (!pending_.empty() && pending_.front().due <= Clock::now()) {
      for (const Report& report : pending_.front().reports) {
        if (!device_.SendInput(report.data() + 1, HidReportBytes)) {
          std::perror("usbi2c-sim: sending an input report");
          return false;
        }
        if (options_.verbose) std::printf("input %zu\n", HidReportBytes);
      }
      pending_.pop_front();
    }
    return true;
  }

  void Trace(const char* what) {
    if (options_.verbose) std::printf("%s\n", what);
  }

  const Options& options_;
  UhidDevice& device_;
  std::unique_ptr<BridgeFirmware> firmware_;
  std::deque<PendingReply> pending_;
};

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (const int exit = ParseOptions(argc, argv, options); exit != 0) return exit - 1;
  // A test reads the trace through a pipe while the program runs.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);

  // The stop signals are only taken while waiting, so a signal can never fall
  // between the check of the flag and the wait.
  sigset_t stopSignals, waitMask;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGHUP);
  sigprocmask(SIG_BLOCK, &stopSignals, &waitMask);
  struct sigaction action{};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);

  UhidDevice device;
  if (!device.Create(options.ids, ReportDescriptor)) {
    std::fprintf(stderr, "usbi2c-sim: %s\n", device.ErrorText().c_str());
    return 1;
  }
  if (options.verbose)
    std::printf("created %04X:%04X\n", options.ids.vendorId, options.ids.productId);

  // uhid holds at most 31 events for this process and drops further output
  // reports; a host that writes a 35-report request in one burst gets that far
  // ahead when this process is not scheduled in between. A real-time priority,
  // where the system grants it, lets each arriving report preempt the writer.
  sched_param priority{};
  priority.sched_priority = 10;
  sched_setscheduler(0, SCHED_FIFO | SCHED_RESET_ON_FORK, &priority);

  SimLoop loop(options, device);
  const int status = loop.Run(waitMask);
  device.Destroy();
  if (options.verbose) std::printf("removed\n");
  return status;
}
