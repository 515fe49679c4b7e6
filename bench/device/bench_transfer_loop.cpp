// The exchanges of bench_transfer timed by a plain loop, for platforms
// without Google Benchmark: a 2051-byte write request (35 reports out) and a
// 2047-byte read (a 2053-byte reply in 35 reports) against a device that
// answers at once. Prints the median of several rounds per exchange.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "exchange.h"
#include "hid_memory.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int Rounds = 9;
constexpr auto RoundTime = std::chrono::milliseconds(200);

TDataArray Filled(std::size_t length) {
  TDataArray bytes(length);
  for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 1);
  return bytes;
}

// Microseconds per exchange, the median of the rounds; negative on failure.
double TimeExchange(const TDataArray& request,
                    const std::vector<std::uint8_t>& replyMessage,
                    std::size_t replyCapacity) {
  MemoryHid hid({FakeInterface{.path = "bridge", .vendorId = 0x19D1, .productId = 0x000A}});
  const HidHandle handle = hid.Open("bridge");
  FakeInterface& bridge = *hid.InterfaceOf(handle);
  const std::vector<ReadStep> answer = ReplyReports(replyMessage);
  TDataArray reply(replyCapacity);

  std::vector<double> perExchange;
  for (int round = 0; round < Rounds; ++round) {
    long exchanges = 0;
    const Clock::time_point start = Clock::now();
    Clock::time_point now = start;
    while (now - start < RoundTime) {
      bridge.answers.push_back(answer);
      const ExchangeOutcome outcome =
          Exchange(hid, handle, request, static_cast<std::uint32_t>(request.size()), reply);
      if (!outcome.ok() || outcome.replyLength != replyMessage.size()) {
        return -1;
      }
      // The device's record of the exchange would otherwise grow without end.
      bridge.written.clear();
      bridge.readTimeouts.clear();
      ++exchanges;
      now = Clock::now();
    }
    perExchange.push_back(
        std::chrono::duration<double, std::micro>(now - start).count() / exchanges);
  }
  std::nth_element(perExchange.begin(), perExchange.begin() + Rounds / 2,
                   perExchange.end());
  return perExchange[Rounds / 2];
}

}  // namespace

int main() {
  // CmdWrite, address, count 2047, then the data.
  TDataArray write = Filled(2051);
  write[0] = 0x01;
  write[1] = 0x40;
  write.SetU16(2, 2047);
  const double writeUs = TimeExchange(write, {0x01, 0x40, 0xFF, 0x07, 0x00, 0x00}, 6);

  std::vector<std::uint8_t> readReply = Filled(2053).bytes();
  readReply[0] = 0x02;
  const double readUs = TimeExchange(TDataArray{0x02, 0x40, 0xFF, 0x07}, readReply, 2053);

  if (writeUs < 0 || readUs < 0) {
    std::fprintf(stderr, "an exchange failed\n");
    return 1;
  }
  std::printf("WriteExchange2051 %10.2f us per exchange (35 reports out, 1 in)\n", writeUs);
  std::printf("ReadExchange2047  %10.2f us per exchange (1 report out, 35 in)\n", readUs);
  return 0;
}
