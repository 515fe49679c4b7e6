// One whole exchange of each of the two largest kinds against a device that
// answers at once: a 2051-byte write request (35 reports out) and a 2047-byte
// read (4 bytes out, a 2053-byte reply in 35 reports).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "exchange.h"
#include "hid_memory.h"

namespace {

TDataArray Filled(std::size_t length) {
  TDataArray bytes(length);
  for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 1);
  return bytes;
}

void RunExchange(benchmark::State& state, const TDataArray& request,
                 const std::vector<std::uint8_t>& replyMessage,
                 std::size_t replyCapacity) {
  MemoryHid hid({FakeInterface{.path = "bridge", .vendorId = 0x19D1, .productId = 0x000A}});
  const HidHandle handle = hid.Open("bridge");
  FakeInterface& bridge = *hid.InterfaceOf(handle);
  const std::vector<ReadStep> answer = ReplyReports(replyMessage);
  TDataArray reply(replyCapacity);

  for (auto _ : state) {
    bridge.answers.push_back(answer);
    const ExchangeOutcome outcome =
        Exchange(hid, handle, request, static_cast<std::uint32_t>(request.size()), reply);
    if (!outcome.ok() || outcome.replyLength != replyMessage.size()) {
      state.SkipWithError("exchange failed");
      break;
    }
    benchmark::DoNotOptimize(reply.data());
    // The device's record of the exchange would otherwise grow without end.
    bridge.written.clear();
    bridge.readTimeouts.clear();
  }
  state.counters["reports"] = static_cast<double>(
      (request.size() + 59) / 60 + answer.size());
}

void BM_WriteExchange2051(benchmark::State& state) {
  // CmdWrite, address, count 2047, then the data.
  TDataArray request = Filled(2051);
  request[0] = 0x01;
  request[1] = 0x40;
  request.SetU16(2, 2047);
  std::vector<std::uint8_t> reply = {0x01, 0x40, 0xFF, 0x07, 0x00, 0x00};
  RunExchange(state, request, reply, 6);
}

void BM_ReadExchange2047(benchmark::State& state) {
  const TDataArray request{0x02, 0x40, 0xFF, 0x07};
  std::vector<std::uint8_t> reply = Filled(2053).bytes();
  reply[0] = 0x02;
  RunExchange(state, request, reply, 2053);
}

BENCHMARK(BM_WriteExchange2051)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadExchange2047)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
