// Runs inside the test guest: drives virtual bridges made by usbi2c-sim
// through the kernel's uhid, hid and hidraw drivers with the real hidapi
// backend, FindDevice and Exchange. Prints one line per check, then the
// summary "N passed, N failed" that the host reads from the console.
//   usbi2c_kernel_guest --sim PATH [--checks DIR]
// Every file in DIR is run with sh while a bridge and a device with other IDs
// are present, with the bridge's hidraw path in USBI2C_HIDRAW; exit status 0
// passes.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "connection.h"
#include "guest_exchange.h"
#include "hid_hidapi.h"
#include "sim_hid.h"
#include "sim_process.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// StartOtherDevice passes the same two numbers as the texts "1234" and "5678"; if they differ,
// WaitForInterface waits for a device that does not appear.
constexpr std::uint16_t OtherVendorId = 0x1234;
constexpr std::uint16_t OtherProductId = 0x5678;
constexpr auto StartBound = 10s;

int passed = 0;
int failed = 0;

// Prints and counts one check. The flush puts the line on the console at once, so it is not lost
// if the guest stops later, and the returned value lets a caller give up when later steps need
// what was checked.
bool Check(bool ok, const std::string& what) {
  std::printf("%s %s\n", ok ? "PASS" : "FAIL", what.c_str());
  std::fflush(stdout);
  ++(ok ? passed : failed);
  return ok;
}

long Ms(Clock::duration d) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
}

std::string Describe(const GuestExchange& ex) {
  std::string text = std::string(ex.ok ? "succeeded" : "failed") + ", " +
                     std::to_string(ex.replyLength) + " reply bytes";
  if (ex.replyLength > 0) text += ", byte 0 = " + std::to_string(ex.reply[0]);
  for (const std::string& message : ex.messages) text += ", shown \"" + message + "\"";
  return text + ", " + std::to_string(Ms(ex.took)) + " ms";
}

// Request layouts of the command set.
TDataArray Write(std::uint8_t address, const std::vector<std::uint8_t>& data) {
  // Four header bytes come before the data, so the 2047-byte write makes a 2051-byte request: 34
  // reports of 60 bytes and one of 11.
  TDataArray request(4 + data.size());
  request[0] = 1;
  request[1] = address;
  request.SetU16(2, static_cast<std::uint16_t>(data.size()));
  std::copy(data.begin(), data.end(), request.data() + 4);
  return request;
}
// The reply puts six bytes before the data, so callers pass a capacity of count + 6: 8 for 2
// bytes, 106 for 100.
TDataArray Read(std::uint8_t address, std::uint16_t count) {
  TDataArray request{2, address, 0, 0};
  request.SetU16(2, count);
  return request;
}
// Byte 1 stays 0 and the two counts follow. Counts of 300/300 give 100 kHz, 75/75 give 400 kHz and
// 30000/30000 give 1 kHz: the rate falls as their sum grows.
TDataArray SetClock(std::uint16_t first, std::uint16_t second) {
  TDataArray request{3, 0, 0, 0, 0, 0};
  request.SetU16(2, first);
  request.SetU16(4, second);
  return request;
}
TDataArray GetClock() { return {4}; }
TDataArray Scan() { return {5}; }
TDataArray CheckSlave(std::uint8_t address) { return {7, address}; }

// Each byte is 7 more than the one before, modulo 256: 3, 10, 17. The pattern repeats only after
// 256 bytes, so a 60-byte chunk dropped or put in its neighbour's place changes the data.
std::vector<std::uint8_t> Pattern(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
  return bytes;
}

// One request with the facts its reply must show. capacity is the size of the reply buffer, and
// expect gets the reply with its received length; it states a few fixed values, while the firmware
// model supplies the full reply to compare.
struct RoundTrip {
  const char* name;
  TDataArray request;
  std::size_t capacity;
  std::function<bool(const TDataArray&, std::uint32_t)> expect;
};

// Every command through the kernel, compared byte for byte with the same
// sequence run on the firmware model in this process.
void TestRoundTrips(HidPlatform& hid, HidHandle bridge) {
  // The model starts with its clock at 300/300 and its slaves unwritten, so the bridge must be
  // fresh too: a request sent to it before this test could make the replies differ.
  SimulatedHid reference(false);
  HidHandle referenceHandle = NoDevice;
  FindDevice(reference, BridgeVendorId, BridgeProductId, referenceHandle);

  std::vector<std::uint8_t> longWrite = Pattern(2047);
  longWrite[0] = 0;  // EEPROM word address
  // The rows build on each other. The clock set in the second is read back in the third; "pointer
  // 2" puts the register pointer back on the 0x11 and 0x22 written earlier, which the next row
  // reads; the last row restores 300/300.
  const std::vector<RoundTrip> trips = {
      {"get clock", GetClock(), 6,
       [](const TDataArray& r, std::uint32_t) { return r.U16(2) == 300 && r.U16(4) == 300; }},
      {"set clock 75/75", SetClock(75, 75), 6,
       [](const TDataArray& r, std::uint32_t) { return r.U16(2) == 75 && r.U16(4) == 75; }},
      {"get clock after set", GetClock(), 6,
       [](const TDataArray& r, std::uint32_t) { return r.U16(2) == 75 && r.U16(4) == 75; }},
      {"check 40 acknowledged", CheckSlave(0x40), 3,
       [](const TDataArray& r, std::uint32_t) { return r[2] == 1; }},
      {"check 42 not acknowledged", CheckSlave(0x42), 3,
       [](const TDataArray& r, std::uint32_t) { return r[2] != 1; }},
      {"scan", Scan(), 128,
       [](const TDataArray& r, std::uint32_t) {
         return r[1] == 3 && r[2] == 0x40 && r[3] == 0x90 && r[4] == 0xA0;
       }},
      {"write 3 bytes to 40", Write(0x40, {2, 0x11, 0x22}), 6,
       [](const TDataArray& r, std::uint32_t) { return r.U16(4) == 3; }},
      {"write to absent 42", Write(0x42, {1, 2}), 6,
       [](const TDataArray& r, std::uint32_t) { return r.U16(4) == 0; }},
      {"pointer 2 at 40", Write(0x40, {2}), 6,
       [](const TDataArray& r, std::uint32_t) { return r.U16(4) == 1; }},
      {"read 2 bytes from 40", Read(0x40, 2), 8,
       [](const TDataArray& r, std::uint32_t) {
         return r.U16(4) == 2 && r[6] == 0x11 && r[7] == 0x22;
       }},
      {"2047-byte write to A0 (35 reports)", Write(0xA0, longWrite), 6,
       [](const TDataArray& r, std::uint32_t) { return r.U16(4) == 2047; }},
      {"word address 0 at A0", Write(0xA0, {0}), 6,
       [](const TDataArray& r, std::uint32_t) { return r.U16(4) == 1; }},
      {"2047-byte read from A0 (35 reports)", Read(0xA0, 2047), 2047 + 6,
       [](const TDataArray& r, std::uint32_t length) {
         return length == 2047 + 6 && r.U16(4) == 2047;
       }},
      {"temperature register at 90", Read(0x90, 2), 8,
       [](const TDataArray& r, std::uint32_t) { return r.U16(4) == 2; }},
      {"set clock back to 300/300", SetClock(300, 300), 6,
       [](const TDataArray& r, std::uint32_t) { return r.U16(2) == 300 && r.U16(4) == 300; }},
  };
  for (const RoundTrip& trip : trips) {
    const auto length = static_cast<std::uint32_t>(trip.request.size());
    const GuestExchange got = RunExchange(hid, bridge, trip.request, length, trip.capacity);
    const GuestExchange want =
        RunExchange(reference, referenceHandle, trip.request, length, trip.capacity);
    // want.ok is needed here: without it, two exchanges that both failed with empty replies would
    // count as equal.
    const bool same = want.ok && got.replyLength == want.replyLength && got.reply == want.reply;
    // The length is tested before byte 0 and expect, so an empty reply fails the check without
    // being looked into. Byte 0 of a reply repeats the command code of its request.
    Check(got.ok && got.replyLength > 0 && got.reply[0] == trip.request[0] &&
              trip.expect(got.reply, got.replyLength) && same,
          std::string("round trip: ") + trip.name + " (" + std::to_string(got.replyLength) +
              " reply bytes, " + std::to_string(Ms(got.took)) + " ms" +
              (same ? "" : ", differs from the firmware model") + ")");
  }
}

// A reply that comes after the read bound waits in the kernel's queue; the
// next exchange must get its own reply, not that one.
void TestNoLeak(HidPlatform& hid, HidHandle bridge, const std::string& path) {
  // 1 kHz: a 100-byte read takes about 0.9 s on the bus.
  Check(RunExchange(hid, bridge, SetClock(30000, 30000), 6, 6).ok, "leak: set clock 1 kHz");

  // A second open file gets its own copy of every input report from now on:
  // it shows when the late reply has arrived without taking it from the
  // bridge's handle.
  const int watcher = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  Check(watcher >= 0, "leak: open a second file on " + path);
  if (watcher < 0) return;
  ExchangeOptions shortBound;
  // One address byte and 100 data bytes take 101 * 9 + 2 = 911 clocks, 911 ms at 1 kHz, so 50 ms
  // runs out well before the reply is ready.
  shortBound.bound = 50ms;
  const GuestExchange late = RunExchange(hid, bridge, Read(0x40, 100), 4, 106, shortBound);
  Check(late.status == ExchangeStatus::TimedOut,
        "leak: a reply later than the bound is a timed-out exchange (" + std::to_string(Ms(late.took)) +
            " ms)");

  // Both reports of the late reply have arrived once its last one has.
  bool arrived = false;
  const auto deadline = Clock::now() + 10s;
  std::uint8_t raw[64];
  while (!arrived && Clock::now() < deadline) {
    pollfd pfd{watcher, POLLIN, 0};
    // hidraw gives reports without an ID as 64 bytes, here with the last-chunk flag first. The
    // 106-byte reply comes as 60 + 46 bytes; the flag is 0 in the first report and 1 in the
    // second, so the loop ends on the second.
    if (poll(&pfd, 1, 100) > 0 && read(watcher, raw, sizeof raw) == 64 && raw[0] == 1)
      arrived = true;
  }
  close(watcher);
  Check(arrived, "leak: the late reply arrives");

  const GuestExchange next = RunExchange(hid, bridge, GetClock(), 1, 6);
  // A leftover read reply would begin with 2, not 4. The count of 30000 is the one set at the
  // start of this test.
  Check(next.ok && next.replyLength > 0 && next.reply[0] == 4 && next.reply.U16(2) == 30000,
        "leak: the next exchange gets its own reply (" + Describe(next) + ")");
  Check(RunExchange(hid, bridge, SetClock(300, 300), 6, 6).ok, "leak: set clock back");
}

// Start returns right after the fork here, without waiting for the device, so callers wait with
// WaitForInterface. The destructor of other stops the device, so other must outlive the checks
// that need it.
void StartOtherDevice(SimProcess& other, const std::string& simPath) {
  other.Start(simPath, {"--vid", "1234", "--pid", "5678", "--name", "usbi2c other device"});
}

// Opens the first interface with the given IDs once it has appeared.
HidHandle WaitAndFind(HidPlatform& hid, std::uint16_t vendorId, std::uint16_t productId) {
  const std::string path = WaitForInterface(hid, vendorId, productId, StartBound);
  HidHandle handle = NoDevice;
  if (!path.empty()) FindDevice(hid, vendorId, productId, handle);
  return handle;
}

void TestSilent(HidPlatform& hid, const std::string& simPath) {
  // Its destructor sends SIGTERM on either way out of this function, so this bridge is gone before
  // the next test searches for the same IDs.
  SimProcess silent;
  silent.Start(simPath, {"--silent"});
  const HidHandle handle = WaitAndFind(hid, BridgeVendorId, BridgeProductId);
  if (!Check(handle != NoDevice, "silent: the search finds usbi2c-sim --silent")) return;
  ExchangeOptions bound;
  bound.bound = 300ms;
  const GuestExchange ex = RunExchange(hid, handle, GetClock(), 1, 6, bound);
  Check(ex.status == ExchangeStatus::TimedOut && ex.took >= 300ms && ex.took < 3s,
        "silent: a bridge that never answers times out within the bound (" +
            std::to_string(Ms(ex.took)) + " ms for a bound of 300 ms)");
  hid.Close(handle);
}

// The virtual device removed while Exchange waits for its reply.
void TestRemoval(HidPlatform& hid, const std::string& simPath, int signal, const char* how) {
  const std::string name = std::string("removal by ") + how + ": ";
  SimProcess sim;
  Check(sim.Start(simPath, {"--silent"}, SimProcess::Trace::Piped, StartBound),
        name + "usbi2c-sim --silent --verbose starts");
  const HidHandle handle = WaitAndFind(hid, BridgeVendorId, BridgeProductId);
  if (!Check(handle != NoDevice, name + "the search finds the bridge")) return;

  ExchangeOptions longBound;
  longBound.bound = 30s;
  GuestExchange ex;
  // The thread writes ex and this thread reads it only after the join, so no lock is needed.
  std::thread exchange([&] { ex = RunExchange(hid, handle, Read(0x40, 10), 4, 16, longBound); });
  // Removing the device before the request has arrived could fail the write, giving NotSent and
  // not the ReadFailed this test is after. The result is kept and checked once the thread has been
  // joined.
  const bool requestArrived = sim.WaitForLine("output", StartBound);
  sim.Stop(signal);
  exchange.join();
  Check(requestArrived, name + "the request reaches the device");
  // With a bound of 30 s, an end within 10 s shows that the removal ended the read, not the
  // timeout.
  Check(ex.status == ExchangeStatus::ReadFailed && ex.took < 10s,
        name + "the waiting read fails, no hang (" + std::to_string(Ms(ex.took)) + " ms)");
  const GuestExchange after = RunExchange(hid, handle, GetClock(), 1, 6);
  Check(after.status == ExchangeStatus::NotSent && after.messages.size() == 1,
        name + "the next write fails with the system's text \"" +
            (after.messages.empty() ? "" : after.messages[0]) + "\"");
  hid.Close(handle);
}

void RunCheckScripts(HidPlatform& hid, const std::string& simPath, const std::string& dir) {
  std::vector<std::string> scripts;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* entry = readdir(d))
      if (entry->d_name[0] != '.') scripts.emplace_back(entry->d_name);
    closedir(d);
  }
  if (scripts.empty()) return;
  std::sort(scripts.begin(), scripts.end());

  // The same scene as the search's: another device first, then the bridge.
  SimProcess other;
  SimProcess bridge;
  StartOtherDevice(other, simPath);
  WaitForInterface(hid, OtherVendorId, OtherProductId, StartBound);
  bridge.Start(simPath, {});
  const std::string path = WaitForInterface(hid, BridgeVendorId, BridgeProductId, StartBound);
  if (!Check(!path.empty(), "scripts: the bridge appears")) return;
  setenv("USBI2C_HIDRAW", path.c_str(), 1);
  setenv("USBI2C_SIM", simPath.c_str(), 1);
  for (const std::string& script : scripts) {
    std::fflush(stdout);
    const std::string file = dir + "/" + script;
    const pid_t pid = fork();
    if (pid == 0) {
      execl("/bin/sh", "sh", file.c_str(), static_cast<char*>(nullptr));
      // Reached only when execl fails. _exit skips the destructors and buffered output copied from
      // the parent, and status 127 makes the check fail.
      _exit(127);
    }
    // If fork fails, status stays -1, which WIFEXITED does not take as a normal exit, so the check
    // fails.
    int status = -1;
    if (pid > 0) waitpid(pid, &status, 0);
    Check(WIFEXITED(status) && WEXITSTATUS(status) == 0, "script " + script);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string simPath;
  std::string checksDir;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string arg = argv[i];
    if (arg == "--sim") simPath = argv[i + 1];
    else if (arg == "--checks") checksDir = argv[i + 1];
  }
  if (simPath.empty()) {
    std::fputs("usage: usbi2c_kernel_guest --sim PATH [--checks DIR]\n", stderr);
    return 2;
  }

  HidapiPlatform hid;
  {
    // The bridge among other HID devices: one with other IDs comes first.
    SimProcess other;
    // Both processes belong to this block, so neither device is left when the later tests start
    // their own.
    SimProcess bridge;
    StartOtherDevice(other, simPath);
    const std::string otherPath = WaitForInterface(hid, OtherVendorId, OtherProductId, StartBound);
    Check(!otherPath.empty(), "search: usbi2c-sim --vid 1234 --pid 5678 appears as " + otherPath);
    bridge.Start(simPath, {});
    const std::string bridgePath =
        WaitForInterface(hid, BridgeVendorId, BridgeProductId, StartBound);
    Check(!bridgePath.empty(), "search: usbi2c-sim appears as " + bridgePath);
    const std::vector<std::string> paths = hid.Enumerate();
    const auto at = [&](const std::string& p) { return std::find(paths.begin(), paths.end(), p); };
    Check(!otherPath.empty() && !bridgePath.empty() && at(otherPath) < at(bridgePath),
          "search: " + otherPath + " (1234:5678) is listed before " + bridgePath + " (19D1:000A)");

    HidHandle handle = NoDevice;
    const bool found = FindDevice(hid, BridgeVendorId, BridgeProductId, handle);
    std::uint16_t vendor = 0;
    std::uint16_t product = 0;
    Check(found && hid.GetAttributes(handle, vendor, product) && vendor == BridgeVendorId &&
              product == BridgeProductId,
          "search: FindDevice opens the bridge");
    HidHandle none = NoDevice;
    // The vendor ID fits and only the product ID does not, so a search that ignored the product
    // would open the bridge here.
    Check(!FindDevice(hid, BridgeVendorId, 0xFFFF, none) && none == NoDevice,
          "search: FindDevice finds nothing for IDs no device has");

    if (found) {
      // The round trips come first because they expect a bridge with untouched clock and
      // registers; both tests set the clock back to 300/300 at their end.
      TestRoundTrips(hid, handle);
      TestNoLeak(hid, handle, bridgePath);
      hid.Close(handle);
    }
    // Stop returns after the process has been reaped; the kernel has then closed its uhid file and
    // removed the device, so the search below needs no wait.
    Check(bridge.Stop(SIGTERM), "usbi2c-sim ends cleanly on SIGTERM");
    HidHandle gone = NoDevice;
    Check(!FindDevice(hid, BridgeVendorId, BridgeProductId, gone),
          "the bridge is gone once usbi2c-sim has ended");
  }
  TestSilent(hid, simPath);
  TestRemoval(hid, simPath, SIGKILL, "SIGKILL");
  TestRemoval(hid, simPath, SIGTERM, "SIGTERM");
  if (!checksDir.empty()) RunCheckScripts(hid, simPath, checksDir);

  std::printf("%d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}
