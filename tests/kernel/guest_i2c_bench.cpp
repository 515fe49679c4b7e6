// Runs inside the test guest: the same bus operations through the bridge's
// kernel driver (/dev/i2c-N, as i2cget and i2ctransfer make them) and through
// usbi2c-cli's own code on the hidraw node (BridgeSession over hidapi), side
// by side in one run, on a bridge that answers at once (usbi2c-sim
// --instant), so that the bus time does not hide the path's cost.
//   usbi2c_kernel_i2c_bench --sim PATH [--rounds N]
// Rounds alternate the two paths so that drift in the emulator hits both.
// Only one of them has the bridge open at a time; the driver stays bound.
#include <dirent.h>
#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bridge_session.h"
#include "connection.h"
#include "guest_exchange.h"
#include "hid_hidapi.h"
#include "sim_process.h"

namespace {

using Clock = std::chrono::steady_clock;
using Micros = std::chrono::duration<double, std::micro>;

constexpr int OperationsPerRound = 20;
constexpr std::uint8_t RegisterFile = 0x20;
constexpr std::uint8_t Register = 0x05;
constexpr std::uint8_t Eeprom = 0x50;
constexpr std::uint16_t LongCount = 2047;

// The bus number of the adapter on this hidraw node, or -1.
int AdapterFor(const std::string& hidrawPath) {
  const std::string name = "usbi2c bridge on " + hidrawPath.substr(hidrawPath.rfind('/') + 1);
  int bus = -1;
  if (DIR* d = opendir("/sys/bus/i2c/devices")) {
    while (dirent* entry = readdir(d)) {
      const std::string dev = entry->d_name;
      if (dev.rfind("i2c-", 0) != 0) continue;
      std::ifstream file("/sys/bus/i2c/devices/" + dev + "/name");
      std::string line;
      if (std::getline(file, line) && line == name) bus = std::stoi(dev.substr(4));
    }
    closedir(d);
  }
  return bus;
}

// i2cget's register read: SMBus read byte data, a command write and a read.
bool KernelRegisterRead(int fd) {
  i2c_smbus_data data{};
  i2c_smbus_ioctl_data args{I2C_SMBUS_READ, Register, I2C_SMBUS_BYTE_DATA, &data};
  return ioctl(fd, I2C_SLAVE, RegisterFile) == 0 && ioctl(fd, I2C_SMBUS, &args) == 0;
}

// i2ctransfer's r2047: one read message.
bool KernelLongRead(int fd) {
  std::uint8_t buffer[LongCount];
  i2c_msg msg{Eeprom, I2C_M_RD, LongCount, buffer};
  i2c_rdwr_ioctl_data args{&msg, 1};
  return ioctl(fd, I2C_RDWR, &args) == 1;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

struct Timing {
  std::vector<double> kernel;
  std::vector<double> hidraw;
};

void Time(std::vector<double>& into, int& failures, const std::function<bool()>& operation) {
  for (int i = 0; i <= OperationsPerRound; ++i) {
    const auto start = Clock::now();
    bool ok = false;
    try {
      ok = operation();
    } catch (const std::exception&) {  // BridgeSession raises on a refusal
    }
    failures += ok ? 0 : 1;
    if (i > 0) into.push_back(Micros(Clock::now() - start).count());  // the first one warms up
  }
}

void Print(const char* what, const Timing& t) {
  const double kernel = Median(t.kernel);
  const double hidraw = Median(t.hidraw);
  std::printf("i2c bench: %s: kernel driver %.0f us, hidraw %.0f us, ratio %.3f (target <= 1.10)\n",
              what, kernel, hidraw, hidraw > 0 ? kernel / hidraw : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
  std::string simPath;
  int rounds = 10;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string arg = argv[i];
    if (arg == "--sim") simPath = argv[i + 1];
    else if (arg == "--rounds") rounds = std::max(1, std::stoi(argv[i + 1]));
  }
  if (simPath.empty()) {
    std::fputs("usage: usbi2c_kernel_i2c_bench --sim PATH [--rounds N]\n", stderr);
    return 2;
  }

  HidapiPlatform hid;
  SimProcess sim;
  if (!sim.Start(simPath, {"--instant"})) {
    std::puts("i2c bench: usbi2c-sim cannot be run");
    return 1;
  }
  const std::string path =
      WaitForInterface(hid, BridgeVendorId, BridgeProductId, std::chrono::seconds(10));
  int bus = -1;
  for (int i = 0; i < 100 && bus < 0 && !path.empty(); ++i) {
    bus = AdapterFor(path);
    if (bus < 0) usleep(100000);
  }
  if (bus < 0) {
    std::puts("i2c bench: the bridge or its I2C adapter did not appear");
    return 1;
  }
  const std::string device = "/dev/i2c-" + std::to_string(bus);

  Timing registerRead;
  Timing longRead;
  int failures = 0;
  for (int round = 0; round < rounds; ++round) {
    const int fd = open(device.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
      ++failures;
      continue;
    }
    Time(registerRead.kernel, failures, [&] { return KernelRegisterRead(fd); });
    Time(longRead.kernel, failures, [&] { return KernelLongRead(fd); });
    close(fd);

    HidHandle handle = NoDevice;
    if (!FindDevice(hid, BridgeVendorId, BridgeProductId, handle)) {
      ++failures;
      continue;
    }
    BridgeSession session(hid, handle);  // closes the handle
    // usbi2c-cli get 0x20 0x05: the register write, then the read.
    Time(registerRead.hidraw, failures, [&] {
      session.Write(RegisterFile, {Register});
      return session.Read(RegisterFile, 1).size() == 1;
    });
    Time(longRead.hidraw, failures,
         [&] { return session.Read(Eeprom, LongCount).size() == LongCount; });
  }

  std::printf("i2c bench: medians of %zu operations each, usbi2c-sim --instant, %s against %s\n",
              registerRead.kernel.size(), device.c_str(), path.c_str());
  Print("register read (write 1 byte, stop, read 1 byte: 2 exchanges)", registerRead);
  Print("2047-byte read (1 exchange, 35 reports in)", longRead);
  if (failures != 0) std::printf("i2c bench: %d operations failed\n", failures);
  return failures == 0 ? 0 : 1;
}
