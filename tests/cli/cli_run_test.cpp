// The program run in-process: refusals that must send nothing, the bridge's
// failures and access problems, sequences on one simulated bridge, progress.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "hid_memory.h"
#include "run_cli.h"
#include "sim_hid.h"

namespace {

using namespace std::chrono_literals;

std::vector<std::string> Repeated(std::vector<std::string> head, std::size_t count,
                                  const std::string& item) {
  head.insert(head.end(), count, item);
  return head;
}

class CliRunTest : public ::testing::Test {
 protected:
  int Run(const std::vector<std::string>& args, bool terminal = false) {
    out_.str("");
    err_.str("");
    CliEnvironment env(out_, err_);
    env.errIsTerminal = terminal;
    env.hid = [this](bool) -> HidPlatform& { return *hid_; };
    env.ids = [this](const std::string& path) -> std::optional<HidIds> {
      auto it = ids_.find(path);
      if (it == ids_.end()) return std::nullopt;
      return it->second;
    };
    env.transfer.readBound = 50ms;
    return RunCli(args, env);
  }

  // A bridge in memory whose every request is answered with reply.
  MemoryHid& UseMemoryBridge(const std::vector<std::uint8_t>& reply) {
    FakeInterface bridge;
    bridge.path = "/dev/hidraw1";
    bridge.vendorId = 0x19D1;
    bridge.productId = 0x000A;
    for (int i = 0; i < 4; ++i) bridge.answers.push_back(ReplyReports(reply));
    auto memory = std::make_unique<MemoryHid>(std::vector<FakeInterface>{bridge});
    MemoryHid& ref = *memory;
    hid_ = std::move(memory);
    return ref;
  }

  SimulatedHid& UseSimulatedBridge() {
    auto sim = std::make_unique<SimulatedHid>(false);
    SimulatedHid& ref = *sim;
    hid_ = std::move(sim);
    return ref;
  }

  // Exactly one line on standard error, with the program's name in front.
  void ExpectOneErrorLine(const std::string& mustContain) {
    const std::string err = err_.str();
    EXPECT_EQ(err.rfind("usbi2c-cli: ", 0), 0u) << err;
    ASSERT_FALSE(err.empty());
    EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
    EXPECT_NE(err.find(mustContain), std::string::npos) << err;
  }

  std::unique_ptr<HidPlatform> hid_;
  std::map<std::string, HidIds> ids_;
  std::ostringstream out_;
  std::ostringstream err_;
};

TEST_F(CliRunTest, BadInputIsRefusedBeforeTheBridgeIsOpened) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const Case cases[] = {
      {{"read", "0x78", "1"}, "address 0x78 is outside 0x03 to 0x77"},
      {{"read", "0x02", "1"}, "-a allows 0x00 to 0x7f"},
      {{"-a", "read", "0x80", "1"}, "address 0x80 is outside 0x00 to 0x7f"},
      {{"read", "0x50", "0"}, "count 0 is outside 1 to 2047"},
      {{"read", "0x50", "2048"}, "count 2048 is outside 1 to 2047"},
      {{"read", "0x50", "ten"}, "count 'ten' is not a number"},
      {{"write", "0x50", "1", "0x100"}, "byte 0x100 is outside 0x00 to 0xff"},
      {{"write", "0x50", "256"}, "byte 256 is outside"},
      {Repeated({"write", "0x50"}, 2048, "0"), "2048 bytes are more than 2047"},
      {Repeated({"set", "0x50", "0"}, 2047, "0"), "2047 bytes are more than 2046"},
      {{"get", "0x50", "0x100"}, "register 0x100 is outside 0x00 to 0xff"},
      {{"get", "0x50", "0", "0"}, "count 0 is outside"},
      {{"dump", "0x50x"}, "address '0x50x' is not a number"},
      {{"check", "0x50", "0x51"}, "'0x51' is one operand too many"},
      {{"check"}, "missing operands; it takes ADDR"},
      {{"write", "0x50"}, "missing operands; it takes ADDR BYTE..."},
      {{"set", "0x50", "0"}, "missing operands"},
      {{"clock", "0"}, "0 Hz is outside 500 to 1008403 Hz"},
      {{"clock", "499"}, "499 Hz is outside 500 to 1008403 Hz"},
      {{"clock", "1008404"}, "1008404 Hz is outside"},
      {{"clock", "4294967295"}, "is outside"},
      {{"clock", "1e6"}, "frequency '1e6' is not a number"},
      {{"-a", "clock"}, "-a does not apply"},
      {{"--list", "check", "0x50"}, "--list belongs to detect"},
      {{"frob"}, "unknown subcommand 'frob'"},
      {{}, "no subcommand given"},
      {{"--bogus", "detect"}, "unknown option '--bogus'"},
  };
  for (const Case& c : cases) {
    MemoryHid& memory = UseMemoryBridge({0x01, 0, 0, 0, 1, 0});
    SCOPED_TRACE(c.message);
    EXPECT_EQ(Run(c.args), 2);
    ExpectOneErrorLine(c.message);
    EXPECT_EQ(out_.str(), "");
    EXPECT_EQ(memory.at(0).opens, 0);
    EXPECT_TRUE(memory.at(0).written.empty());
  }
}

TEST_F(CliRunTest, ValuesAtTheLimitsAreSent) {
  MemoryHid& memory = UseMemoryBridge({0x01, 0, 0, 0, 0xFF, 0x07});  // 2047 written
  EXPECT_EQ(Run(Repeated({"write", "0x50"}, 2047, "0xff")), 0) << err_.str();
  // 2051 bytes of request: 34 full reports and one of 11.
  ASSERT_EQ(memory.at(0).written.size(), 35u);
  EXPECT_EQ(memory.at(0).written.front()[5], 0x01);
  EXPECT_EQ(memory.at(0).written.front()[6], 0xA0);  // 0x50 in the 8-bit form
  EXPECT_EQ(memory.at(0).written.back()[2], 11);
  EXPECT_EQ(memory.at(0).closes, memory.at(0).opens);
}

TEST_F(CliRunTest, ClockSendsTheWindowsHalfPeriod) {
  struct Case {
    const char* hz;
    std::uint16_t halfPeriod;
  };
  const Case cases[] = {{"100000", 300}, {"400000", 75},  {"350000", 85},
                        {"960000", 31},  {"1008403", 30}, {"500", 60000},
                        {"0x61a80", 75}};
  for (const Case& c : cases) {
    MemoryHid& memory = UseMemoryBridge({0x03, 0, 0x2C, 0x01, 0x2C, 0x01});
    ASSERT_EQ(Run({"clock", c.hz}), 0) << c.hz << ": " << err_.str();
    ASSERT_EQ(memory.at(0).written.size(), 1u);
    const Report& sent = memory.at(0).written[0];
    EXPECT_EQ(sent[5], 0x03) << c.hz;
    EXPECT_EQ(sent[7] | (sent[8] << 8), c.halfPeriod) << c.hz;
    EXPECT_EQ(sent[9] | (sent[10] << 8), c.halfPeriod) << c.hz;
    // Shown is what the bridge reported, not what was asked.
    EXPECT_EQ(out_.str(), "100000 Hz\n") << c.hz;
  }
}

TEST_F(CliRunTest, BridgeFailuresAreOneLineWithExitStatusOne) {
  struct Case {
    std::vector<std::uint8_t> reply;  // empty: the bridge stays silent
    int failWrite;
    std::vector<std::string> args;
    const char* message;
  };
  const Case cases[] = {
      {{0x07, 0, 1}, 0, {"check", "0x50"}, "sending to the bridge failed (Input/output error)"},
      {{}, -1, {"detect"}, "no complete reply from the bridge in time"},
      {{0x04, 0, 0x2C, 0x01, 0x2C, 0x01}, -1, {"clock", "400000"}, "reply was not understood"},
      {{0x04, 0, 0, 0, 0, 0}, -1, {"clock"}, "clock period of 0 ticks"},
      {{0x02, 1, 0, 0, 0, 0}, -1, {"read", "0x50", "2"}, "read 0x50: not acknowledged"},
      {{0x02, 0, 0, 0, 1, 0, 0xAA}, -1, {"read", "0x50", "2"}, "returned 1 of 2 bytes"},
      {{0x01, 2, 0, 0, 1, 0}, -1, {"write", "0x48", "0", "1"}, "acknowledged 1 of 2 bytes"},
      {{0x05, 200}, -1, {"detect"}, "reported 200 slaves"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    MemoryHid& memory = UseMemoryBridge(c.reply);
    if (c.reply.empty()) memory.at(0).answers.clear();
    memory.at(0).failWriteNumber = c.failWrite;
    EXPECT_EQ(Run(c.args), 1);
    ExpectOneErrorLine(c.message);
    EXPECT_EQ(out_.str(), "");
    EXPECT_EQ(memory.OpenHandles(), 0u);
  }
}

TEST_F(CliRunTest, WritesAreReadBackFromTheSameSimulatedBridge) {
  UseSimulatedBridge();
  ASSERT_EQ(Run({"set", "0x50", "0x10", "1", "0x02", "0xfe"}), 0) << err_.str();
  EXPECT_EQ(out_.str(), "");
  ASSERT_EQ(Run({"get", "0x50", "0x10", "3"}), 0) << err_.str();
  EXPECT_EQ(out_.str(), "0x01 0x02 0xfe\n");

  // Raw write of the pointer, then a raw read: the same as get.
  ASSERT_EQ(Run({"write", "0x50", "0x11"}), 0);
  ASSERT_EQ(Run({"read", "0x50", "2"}), 0);
  EXPECT_EQ(out_.str(), "0x02 0xfe\n");

  ASSERT_EQ(Run({"set", "0x20", "0", "0x41", "0x42"}), 0);
  ASSERT_EQ(Run({"dump", "0x20"}), 0);
  EXPECT_NE(out_.str().find("00: 41 42 00 00"), std::string::npos) << out_.str();
  EXPECT_NE(out_.str().find("    AB.............."), std::string::npos) << out_.str();

  ASSERT_EQ(Run({"clock", "350000"}), 0);
  EXPECT_EQ(out_.str(), "352941 Hz\n");
  ASSERT_EQ(Run({"clock"}), 0);
  EXPECT_EQ(out_.str(), "352941 Hz\n");
  EXPECT_EQ(static_cast<SimulatedHid&>(*hid_).OpenHandles(), 0u);
}

TEST_F(CliRunTest, ProgressOnlyWhenStandardErrorIsATerminal) {
  UseSimulatedBridge();
  ASSERT_EQ(Run({"dump", "0x50"}, false), 0);
  EXPECT_EQ(err_.str(), "");

  ASSERT_EQ(Run({"dump", "0x50"}, true), 0);
  const std::string err = err_.str();
  EXPECT_NE(err.find("dump 0x50: row 1 of 16"), std::string::npos) << err;
  EXPECT_NE(err.find("dump 0x50: row 16 of 16"), std::string::npos) << err;
  // The line is erased at the end, so the shell prompt starts clean.
  EXPECT_EQ(err.substr(err.size() - 4), "\r\033[K");
  EXPECT_EQ(out_.str().find('\r'), std::string::npos);

  // A long read at the slowest clock: the time against the bus's estimate.
  ASSERT_EQ(Run({"clock", "500"}), 0);
  ASSERT_EQ(Run({"read", "0x50", "2047"}, true), 0);
  EXPECT_NE(err_.str().find("read 0x50: 0 s of about 37 s"), std::string::npos)
      << err_.str();
  ASSERT_EQ(Run({"read", "0x50", "2047"}, false), 0);
  EXPECT_EQ(err_.str(), "");
  // Short at a fast clock: no progress even on a terminal.
  ASSERT_EQ(Run({"clock", "400000"}), 0);
  ASSERT_EQ(Run({"read", "0x50", "2047"}, true), 0);
  EXPECT_EQ(err_.str(), "");
}

}  // namespace
