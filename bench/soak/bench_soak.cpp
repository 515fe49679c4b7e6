// Soak: 100,000 exchanges of every command through Exchange on the simulated
// bridge, and 10,000 "Scan" clicks through the window's action, printing the
// time per exchange and the resident memory at the start, after 10 % and at
// the end. Goals: memory at the end within 1 MB of memory after 10 %; time
// per exchange flat (the last 10 % within 1.2 times the first 10 %).
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "actions.h"
#include "command_set.h"
#include "exchange.h"
#include "sim_hid.h"
#include "window_transfer.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t Exchanges = 100'000;
constexpr std::size_t Clicks = 10'000;
constexpr long MemoryGoalKb = 1024;
constexpr double TimeGoal = 1.2;

// VmRSS from /proc/self/status, in kB; -1 where it cannot be read.
long ResidentKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

struct Soak {
  double firstMicros = 0;  // per exchange over the first 10 %
  double lastMicros = 0;   // per exchange over the last 10 %
  long startKb = 0;
  long tenthKb = 0;
  long endKb = 0;
  std::size_t failures = 0;
};

// Runs one exchange `count` times; exchange returns false on a failure.
Soak Run(std::size_t count, const std::function<bool()>& exchange) {
  Soak soak;
  const std::size_t tenth = count / 10;
  soak.startKb = ResidentKb();
  Clock::time_point tenthStart = Clock::now();
  for (std::size_t i = 0; i < count; ++i) {
    if (i == tenth) {
      soak.firstMicros =
          std::chrono::duration<double, std::micro>(Clock::now() - tenthStart).count() / tenth;
      soak.tenthKb = ResidentKb();
    }
    if (i == count - tenth) tenthStart = Clock::now();
    if (!exchange()) ++soak.failures;
  }
  soak.lastMicros =
      std::chrono::duration<double, std::micro>(Clock::now() - tenthStart).count() / tenth;
  soak.endKb = ResidentKb();
  return soak;
}

bool Print(const char* name, std::size_t count, const Soak& s) {
  const double ratio = s.lastMicros / s.firstMicros;
  const long growth = s.endKb - s.tenthKb;
  const bool met = s.failures == 0 && growth <= MemoryGoalKb && ratio <= TimeGoal;
  std::printf("%-12s %7zu %10.2f %10.2f %6.2f %9ld %9ld %9ld %+7ld %8zu  %s\n", name, count,
              s.firstMicros, s.lastMicros, ratio, s.startKb, s.tenthKb, s.endKb, growth,
              s.failures, met ? "met" : "NOT MET");
  return met;
}

// The window's actions on the simulated bridge; keeps only the count of log
// lines, so the host itself does not grow.
class CountingHost : public ActionHost {
 public:
  CountingHost(HidPlatform& hid, HidHandle handle) : hid_(hid), handle_(handle) {}
  std::size_t logLines = 0;
  std::size_t failures = 0;

  bool Transfer(const TDataArray& request, std::uint32_t requestLength,
                TDataArray& reply, std::uint32_t& replyLength) override {
    return TransferShowingFailure(hid_, handle_, *this, request, requestLength, reply,
                                  replyLength);
  }
  void SetFrequencyCaption(const std::string&) override {}
  void SetCheckCaption(const std::string&) override {}
  void AppendLogLine(const std::string& text) override {
    ++logLines;
    if (text == "UNABLE TO SCAN") ++failures;
  }
  void ShowMessage(const std::string&) override { ++failures; }

 private:
  HidPlatform& hid_;
  HidHandle handle_;
};

}  // namespace

int main() {
  SimulatedHid hid(false);
  const HidHandle handle = hid.Open(SimulatedHid::BridgePath);
  std::printf("soak on the simulated bridge (register file at 40, sensor at 90, EEPROM at A0);\n"
              "time in us per exchange, resident memory (VmRSS) in kB; program start %ld kB\n\n",
              ResidentKb());
  std::printf("%-12s %7s %10s %10s %6s %9s %9s %9s %7s %8s  %s\n", "", "count", "first 10%",
              "last 10%", "ratio", "start", "at 10%", "end", "growth", "failures", "goals");

  const TDataArray data = {0x00, 0x11, 0x22, 0x33};
  struct Command {
    const char* name;
    TDataArray request;
    std::size_t capacity;
  };
  const std::vector<Command> commands = {
      {"write", MakeWriteRequest(0x40, data), WriteReplyCapacity},
      {"read", MakeReadRequest(0x40, 16), ReadReplyCapacity(16)},
      {"set clock", MakeSetSclRequest(300), ClockReplyCapacity},
      {"get clock", MakeGetSclRequest(), ClockReplyCapacity},
      {"scan", MakeScanRequest(), ScanReplyCapacity},
      {"check", MakeCheckRequest(0x90), CheckReplyCapacity},
  };
  bool met = true;
  std::size_t failures = 0;
  for (const Command& command : commands) {
    const Soak soak = Run(Exchanges, [&] {
      TDataArray reply(command.capacity);
      const ExchangeOutcome outcome =
          Exchange(hid, handle, command.request,
                   static_cast<std::uint32_t>(command.request.size()), reply);
      return ReplyAccepted(outcome.ok(), reply, outcome.replyLength, command.request[0]);
    });
    met = Print(command.name, Exchanges, soak) && met;
    failures += soak.failures;
  }

  CountingHost host(hid, handle);
  const Soak clicks = Run(Clicks, [&] {
    const std::size_t before = host.failures;
    ScanAction(host);
    return host.failures == before;
  });
  met = Print("Scan clicks", Clicks, clicks) && met;
  failures += clicks.failures;
  // Three slaves answer: a count line and an address line a click.
  std::printf("\nScan clicks logged %zu lines (%zu expected)\n", host.logLines, 2 * Clicks);
  std::printf("goals (end within %ld kB of 10 %%, last 10 %% within %.1fx of the first): %s\n",
              MemoryGoalKb, TimeGoal, met ? "met" : "NOT MET");
  hid.Close(handle);
  // A missed goal is a figure to look at; a failed exchange means the
  // figures are not of the exchanges they claim to be.
  return failures == 0 && host.logLines == 2 * Clicks ? 0 : 1;
}
