// Runs inside the test guest: the time of a 2051-byte write exchange through
// Exchange against a minimal loop of the same 35 writes and one read on the
// raw hidraw file, in the same run, on a bridge that answers at once.
//   usbi2c_kernel_bench --sim PATH [--rounds N]
// Rounds alternate the two ways so that drift in the emulator hits both.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "connection.h"
#include "guest_exchange.h"
#include "hid_hidapi.h"
#include "sim_process.h"

namespace {

using Clock = std::chrono::steady_clock;
using Micros = std::chrono::duration<double, std::micro>;

constexpr int ExchangesPerRound = 25;
constexpr int ReadTimeoutMs = 5000;

// CmdWrite of 2047 bytes to the register file at 40.
TDataArray LongWrite() {
  TDataArray request(4 + 2047);
  request[0] = 1;
  request[1] = 0x40;
  request.SetU16(2, 2047);
  for (std::size_t i = 4; i < request.size(); ++i) request[i] = static_cast<std::uint8_t>(i);
  return request;
}

// The reports of the request, framed ahead of time.
std::vector<Report> Frame(const TDataArray& request) {
  std::vector<Report> reports;
  for (std::size_t offset = 0; offset < request.size(); offset += ChunkPayload) {
    const std::size_t chunk = std::min(ChunkPayload, request.size() - offset);
    Report report{};
    report[LastFlagAt] = offset + chunk == request.size() ? 1 : 0;
    report[ChunkLengthAt] = static_cast<std::uint8_t>(chunk);
    report[ChunkOffsetAt] = static_cast<std::uint8_t>(offset & 0xFF);
    report[ChunkOffsetAt + 1] = static_cast<std::uint8_t>(offset >> 8);
    std::copy_n(request.data() + offset, chunk, report.begin() + PayloadAt);
    reports.push_back(report);
  }
  return reports;
}

bool RawExchange(int fd, const std::vector<Report>& reports) {
  for (const Report& report : reports)
    if (write(fd, report.data(), report.size()) != static_cast<ssize_t>(report.size()))
      return false;
  // Bounded like Exchange's read, so that a lost report cannot stop the run.
  pollfd pfd{fd, POLLIN, 0};
  if (poll(&pfd, 1, ReadTimeoutMs) <= 0) return false;
  std::uint8_t in[64];
  return read(fd, in, sizeof in) == sizeof in && in[0] == 1 && in[PayloadAt - 1] == 1;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  std::string simPath;
  int rounds = 20;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string arg = argv[i];
    if (arg == "--sim") simPath = argv[i + 1];
    else if (arg == "--rounds") rounds = std::max(1, std::stoi(argv[i + 1]));
  }
  if (simPath.empty()) {
    std::fputs("usage: usbi2c_kernel_bench --sim PATH [--rounds N]\n", stderr);
    return 2;
  }

  HidapiPlatform hid;
  SimProcess sim;
  if (!sim.Start(simPath, {"--instant"})) {
    std::puts("bench: usbi2c-sim cannot be run");
    return 1;
  }
  const std::string path =
      WaitForInterface(hid, BridgeVendorId, BridgeProductId, std::chrono::seconds(10));
  if (path.empty()) {
    std::puts("bench: the bridge did not appear");
    return 1;
  }

  const TDataArray request = LongWrite();
  const auto length = static_cast<std::uint32_t>(request.size());
  const std::vector<Report> reports = Frame(request);
  std::vector<double> viaExchange;
  std::vector<double> viaRaw;
  int failures = 0;

  // Only one file is open at a time: an open file gets a copy of every reply.
  for (int round = 0; round < rounds; ++round) {
    HidHandle handle = NoDevice;
    if (!FindDevice(hid, BridgeVendorId, BridgeProductId, handle)) {
      ++failures;
      continue;
    }
    ExchangeOptions bound;
    bound.bound = std::chrono::milliseconds(ReadTimeoutMs);
    for (int i = 0; i <= ExchangesPerRound; ++i) {
      const GuestExchange ex = RunExchange(hid, handle, request, length, 6, bound);
      const bool ok = ex.ok && ex.reply[0] == 1 && ex.reply.U16(4) == 2047;
      failures += ok ? 0 : 1;
      if (i > 0) viaExchange.push_back(Micros(ex.took).count());  // the first one warms up
    }
    hid.Close(handle);

    const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
      ++failures;
      continue;
    }
    for (int i = 0; i <= ExchangesPerRound; ++i) {
      const auto start = Clock::now();
      failures += RawExchange(fd, reports) ? 0 : 1;
      if (i > 0) viaRaw.push_back(Micros(Clock::now() - start).count());
    }
    close(fd);
  }

  const double exchangeUs = Median(viaExchange);
  const double rawUs = Median(viaRaw);
  std::printf("bench: 2051-byte write exchange (35 reports out, 1 in), median of %zu each\n",
              viaExchange.size());
  std::printf("bench: Exchange %.0f us, raw hidraw loop %.0f us, ratio %.3f (target <= 1.10)%s\n",
              exchangeUs, rawUs, rawUs > 0 ? exchangeUs / rawUs : 0.0,
              failures == 0 ? "" : (", " + std::to_string(failures) + " failed exchanges").c_str());
  return failures == 0 ? 0 : 1;
}
