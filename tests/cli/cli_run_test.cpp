// The program run in-process: refusals that must send nothing, the bridge's
// failures and access problems, sequences on one simulated bridge, progress.
#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <sstream>

#include "cli_numbers.h"
#include "hid_memory.h"
#include "register_file.h"
#include "run_cli.h"
#include "sim_hid.h"

namespace {

using namespace std::chrono_literals;

// Calls RunCli inside the test process and checks status, text and, with a bridge in memory, the
// reports that were sent. A test installs a backend with one of the Use functions and then calls
// Run, which builds a CliEnvironment from the fixture's members and captures both streams. The
// backend stays in hid_ between runs, so a later command sees what an earlier one wrote, while the
// streams hold the last run alone. MemoryHid plays back prepared replies, including broken ones;
// SimulatedHid answers like a bus with slaves. Repeated builds the long command lines for the byte
// limits.
std::vector<std::string> Repeated(std::vector<std::string> head, std::size_t count,
                                  const std::string& item) {
  head.insert(head.end(), count, item);
  return head;
}

class CliRunTest : public ::testing::Test {
 protected:
  // Runs one command line and returns its exit status. A command that gets as far as the bridge
  // needs a backend installed first, since hid_ starts out null. input stands in for standard
  // input, which 'run -' reads.
  int Run(const std::vector<std::string>& args, bool terminal = false,
          const std::string& input = "") {
    out_.str("");
    err_.str("");
    std::istringstream in(input);
    CliEnvironment env(out_, err_);
    env.in = &in;
    // An empty function unless a test sets one, so the device paths used here need not exist on
    // the machine.
    env.pathCheck = pathCheck_;
    env.errIsTerminal = terminal;
    // The flag is ignored: with or without --sim the command gets the backend that the test
    // installed.
    env.hid = [this](bool) -> HidPlatform& { return *hid_; };
    env.ids = [this](const std::string& path) -> std::optional<HidIds> {
      auto it = ids_.find(path);
      if (it == ids_.end()) return std::nullopt;
      return it->second;
    };
    // 50 ms keeps the tests of a silent bridge short. The value shows up in the expected messages
    // as "within 50 ms", so the two must change together.
    env.exchange.bound = bound_;
    return RunCli(args, env);
  }

  // A bridge in memory whose every request (up to count) is answered with
  // reply.
  MemoryHid& UseMemoryBridge(const std::vector<std::uint8_t>& reply, int count = 4) {
    // One entry answers one request and holds the reports of a whole reply. A command that sends
    // more than count requests needs a larger count or its own list of answers.
    return UseMemoryBridgeAnswering(
        std::vector<std::vector<ReadStep>>(count, ReplyReports(reply)));
  }

  // A bridge in memory that answers the requests with these reports in turn.
  MemoryHid& UseMemoryBridgeAnswering(const std::vector<std::vector<ReadStep>>& answers) {
    FakeInterface bridge;
    // The device path test names this path to select the bridge, so the two must agree.
    bridge.path = "/dev/hidraw1";
    bridge.vendorId = 0x19D1;
    bridge.productId = 0x000A;
    bridge.answers.assign(answers.begin(), answers.end());
    auto memory = std::make_unique<MemoryHid>(std::vector<FakeInterface>{bridge});
    // Taken before the move, and still good after it because moving the pointer leaves the object
    // in place. The reference ends with the next Use call, which replaces hid_ and destroys this
    // bridge; tests that install one per row therefore take a new reference each time.
    MemoryHid& ref = *memory;
    hid_ = std::move(memory);
    return ref;
  }

  // With busTiming an exchange lasts as long as its bytes would take on the bus at the set clock.
  // The test of progress during a slow read needs that; the other tests leave it off and run fast.
  SimulatedHid& UseSimulatedBridge(bool busTiming = false) {
    auto sim = std::make_unique<SimulatedHid>(busTiming);
    SimulatedHid& ref = *sim;
    hid_ = std::move(sim);
    return ref;
  }

  // Exactly one line on standard error, with the program's name in front.
  void ExpectOneErrorLine(const std::string& mustContain) {
    const std::string err = err_.str();
    EXPECT_EQ(err.rfind("usbi2c-cli: ", 0), 0u) << err;
    // Must come before the newline check, which an empty string would pass: find gives npos, and
    // size() - 1 wraps round to the same value. ASSERT leaves this helper, not the test that
    // called it.
    ASSERT_FALSE(err.empty());
    EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
    EXPECT_NE(err.find(mustContain), std::string::npos) << err;
  }

  std::optional<std::chrono::milliseconds> bound_ = 50ms;  // empty: the real one
  std::unique_ptr<HidPlatform> hid_;
  std::map<std::string, HidIds> ids_;
  DevicePathCheck pathCheck_;
  std::ostringstream out_;
  std::ostringstream err_;
};

TEST_F(CliRunTest, BadInputIsRefusedBeforeTheBridgeIsOpened) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  // -a widens the address range to 0x7f but does not remove it, so 0x80 stays refused. set takes
  // one byte less than write because the register byte travels in the same message: 1 + 2046 =
  // 2047. 4294967295 is the largest 32-bit value and must be refused as too large, not cut to
  // something smaller.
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
    // A new bridge for each row starts the open count at 0. It has answers ready, so a refusal
    // cannot be mistaken for the failure of a silent bridge.
    MemoryHid& memory = UseMemoryBridge({0x01, 0, 0, 0, 1, 0});
    SCOPED_TRACE(c.message);
    EXPECT_EQ(Run(c.args), 2);
    ExpectOneErrorLine(c.message);
    EXPECT_EQ(out_.str(), "");
    // The exit status alone would not tell when the refusal came; zero opens shows that the device
    // was not touched.
    EXPECT_EQ(memory.at(0).opens, 0);
    EXPECT_TRUE(memory.at(0).written.empty());
  }
}

TEST_F(CliRunTest, ValuesAtTheLimitsAreSent) {
  // Bytes 4 and 5 of the reply are the count written, low byte first: 0xFF + 7 * 256 = 2047. The
  // program goes by them, as the zeros in bytes 2 and 3 do not spoil the success.
  MemoryHid& memory = UseMemoryBridge({0x01, 0, 0, 0, 0xFF, 0x07});  // 2047 written
  EXPECT_EQ(Run(Repeated({"write", "0x50"}, 2047, "0xff")), 0) << err_.str();
  // 2051 bytes of request: 34 full reports and one of 11.
  ASSERT_EQ(memory.at(0).written.size(), 35u);
  // The message starts at index 5 of a report, so this is the request's code and the next byte its
  // address.
  EXPECT_EQ(memory.at(0).written.front()[5], 0x01);
  EXPECT_EQ(memory.at(0).written.front()[6], 0xA0);  // 0x50 in the 8-bit form
  // Index 2 tells how many message bytes a report carries. With 60 in a full one, 2051 - 34 * 60
  // leaves 11.
  EXPECT_EQ(memory.at(0).written.back()[2], 11);
  EXPECT_EQ(memory.at(0).closes, memory.at(0).opens);
}

TEST_F(CliRunTest, ClockSendsTheWindowsHalfPeriod) {
  struct Case {
    const char* hz;
    std::uint16_t halfPeriod;
  };
  // The ticks fit a clock of 60000000 / (2 * ticks): 300 give exactly 100000 Hz, while 85 give
  // 352941 Hz for the 350000 asked. 500 Hz needs 60000 ticks, which still fits the 16-bit field.
  // The last row is 400000 written in hexadecimal.
  const Case cases[] = {{"100000", 300}, {"400000", 75},  {"350000", 85},
                        {"960000", 31},  {"1008403", 30}, {"500", 60000},
                        {"0x61a80", 75}};
  for (const Case& c : cases) {
    // 0x2C + 1 * 256 is 300 ticks, so the bridge reports 100000 Hz in every row, whatever was
    // asked.
    MemoryHid& memory = UseMemoryBridge({0x03, 0, 0x2C, 0x01, 0x2C, 0x01});
    ASSERT_EQ(Run({"clock", c.hz}), 0) << c.hz << ": " << err_.str();
    ASSERT_EQ(memory.at(0).written.size(), 1u);
    const Report& sent = memory.at(0).written[0];
    EXPECT_EQ(sent[5], 0x03) << c.hz;
    // Both halves of the period go out low byte first and must be equal.
    EXPECT_EQ(sent[7] | (sent[8] << 8), c.halfPeriod) << c.hz;
    EXPECT_EQ(sent[9] | (sent[10] << 8), c.halfPeriod) << c.hz;
    // Shown is what the bridge reported, not what was asked.
    EXPECT_EQ(out_.str(), "100000 Hz\n") << c.hz;
  }
}

TEST_F(CliRunTest, BridgeFailuresAreOneLineWithExitStatusOne) {
  struct Case {
    std::vector<std::uint8_t> reply;  // empty: the bridge stays silent
    // Number of the write that fails, counted from 0; -1 lets them through.
    int failWrite;
    std::vector<std::string> args;
    const char* message;
  };
  // Byte 0 of a reply repeats the request's code, so a 0x04 reply to a 0x03 request is not taken
  // for the new clock. Bytes 4 and 5 tell how many bytes were transferred, and too few are an
  // error even where byte 1 is 0, as in the row that returns 1 of 2. 200 slaves are more than the
  // 128 addresses that 7 bits can name.
  const Case cases[] = {
      {{0x07, 0, 1}, 0, {"check", "0x50"}, "sending to the bridge failed (Input/output error)"},
      {{}, -1, {"detect"}, "detect: no reply from the bridge within 50 ms; replug it"},
      {{0x04, 0, 0x2C, 0x01, 0x2C, 0x01}, -1, {"clock", "400000"},
       "reply was not understood (code 0x04, not 0x03)"},
      {{0x04, 0, 0, 0, 0, 0}, -1, {"clock"}, "clock period of 0 ticks"},
      {{0x02, 1, 0, 0, 0, 0}, -1, {"read", "0x50", "2"}, "read 0x50: not acknowledged"},
      {{0x02, 0, 0, 0, 1, 0, 0xAA}, -1, {"read", "0x50", "2"}, "returned 1 of 2 bytes"},
      {{0x01, 2, 0, 0, 1, 0}, -1, {"write", "0x48", "0", "1"}, "acknowledged 1 of 2 bytes"},
      {{0x05, 200}, -1, {"detect"}, "reported 200 slaves"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    MemoryHid& memory = UseMemoryBridge(c.reply);
    // Silence means that no report arrives at all. A report with an empty message is a different
    // failure with its own text, tested further down.
    if (c.reply.empty()) memory.at(0).answers.clear();
    memory.at(0).failWriteNumber = c.failWrite;
    EXPECT_EQ(Run(c.args), 1);
    ExpectOneErrorLine(c.message);
    EXPECT_EQ(out_.str(), "");
    // A command that fails must still close the device on its way out.
    EXPECT_EQ(memory.OpenHandles(), 0u);
  }
}

TEST_F(CliRunTest, EachWayAnExchangeFailsHasItsOwnMessage) {
  using S = ReadStep;
  struct Case {
    const char* name;
    std::vector<ReadStep> reply;
    int failWriteErrno;  // 0: the write goes through
    // Reports that are already queued before the command sends its request.
    std::size_t staleReports;
    const char* message;
  };
  // MakeReport takes a mark for the last report, a length, an offset and the bytes. A reply to
  // check has 3 bytes, so a message of 4 is too long. Offset 5 leaves a gap while nothing has
  // arrived yet. A report without the last mark promises more, and as nothing follows, the wait
  // runs into its bound.
  const Case cases[] = {
      {"unplugged", {}, ENODEV, 0,
       "check 0x50: sending to the bridge failed (No such device); check that it is plugged in"},
      {"read failed", {S::Fail()}, 0, 0,
       "check 0x50: reading the bridge's reply failed (Input/output error); check that it is "
       "still plugged in"},
      {"silent", {}, 0, 0, "check 0x50: no reply from the bridge within 50 ms; replug it"},
      {"part of a reply", {S::Deliver(MakeReport(0, 2, 0, {7, 0}))}, 0, 0,
       "check 0x50: the bridge's reply was not complete within 50 ms; replug it"},
      {"chunk too long", {S::Deliver(MakeReport(1, 61, 0, {7, 0, 1}))}, 0, 0,
       "check 0x50: the bridge's reply was malformed (a chunk longer than 60 bytes); replug it"},
      {"chunk outside", {S::Deliver(MakeReport(1, 3, 5, {7, 0, 1}))}, 0, 0,
       "the bridge's reply was malformed (a chunk placed beyond the message so far)"},
      {"too long", {S::Deliver(MakeReport(1, 4, 0, {7, 0, 1, 0}))}, 0, 0,
       "the bridge's reply was malformed (a message longer than the longest expected)"},
      {"empty", {S::Deliver(MakeReport(1, 0, 0, {}))}, 0, 0,
       "check 0x50: the bridge's reply was empty; replug it"},
      {"streaming", ReplyReports({7, 0, 1}), 0, 300,
       "check 0x50: the bridge sends reports without end, so nothing was sent; replug it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryHid& memory = UseMemoryBridgeAnswering({c.reply});
    if (c.failWriteErrno != 0) {
      memory.at(0).failWriteNumber = 0;
      memory.at(0).failWriteErrno = c.failWriteErrno;
    }
    // Rows with 0 leave the queue empty. With 300 reports waiting, the command gives up on
    // clearing the queue before it sends its request.
    memory.at(0).waiting.assign(c.staleReports, S::Deliver(MakeReport(0, 0, 0, {})));
    EXPECT_EQ(Run({"check", "0x50"}), 1);
    ExpectOneErrorLine(c.message);
    EXPECT_EQ(out_.str(), "");
  }
}

TEST_F(CliRunTest, AReplyTooShortForItsFieldsIsAFailureNeverZeros) {
  struct Case {
    std::vector<std::uint8_t> reply;
    std::vector<std::string> args;
    const char* message;
  };
  // Read and write replies have 6 bytes before any data and a scan reply has 2. Four data bytes
  // thus need a reply of 10, so those of 6 and 9 fall short, and three addresses need 5. Filling
  // in zeros would mislead: a check reply with a zero in its third byte means that the slave did
  // not acknowledge.
  const Case cases[] = {
      {{0x02, 0, 4, 0, 4, 0}, {"read", "0x50", "4"},
       "read 0x50: the bridge's reply was 6 bytes, too short for 4 data bytes; replug it"},
      {{0x02, 0, 4, 0, 4, 0, 0xAA, 0xBB, 0xCC}, {"read", "0x50", "4"},
       "reply was 9 bytes, too short for 4 data bytes"},
      {{0x02, 0, 1, 0}, {"read", "0x50", "1"}, "reply was 4 bytes, too short for the count read"},
      {{0x05, 3, 0xA0}, {"-a", "detect", "--list"},
       "detect: the bridge's reply was 3 bytes, too short for 3 addresses"},
      {{0x05}, {"detect"}, "reply was 1 byte, too short for the count of slaves"},
      {{0x07, 0}, {"check", "0x50"}, "check 0x50: the bridge's reply was 2 bytes, too short for "
                                     "the acknowledge byte"},
      {{0x01, 0, 2, 0, 2}, {"write", "0x50", "1", "2"},
       "write 0x50: the bridge's reply was 5 bytes, too short for the count written"},
      {{0x04, 0, 0x2C, 0x01}, {"clock"},
       "clock: the bridge's reply was 4 bytes, too short for the two period counts"},
      {{0x03, 0, 0x2C, 0x01, 0x2C}, {"clock", "100000"}, "too short for the two period counts"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    UseMemoryBridge(c.reply);
    EXPECT_EQ(Run(c.args), 1);
    ExpectOneErrorLine(c.message);
    // Partial data is held back as well: the 9-byte reply carries three bytes of data, and none of
    // them may be printed.
    EXPECT_EQ(out_.str(), "");
  }
}

TEST_F(CliRunTest, TheBusTrafficIsTheSameOnATerminalAndInAPipe) {
  const std::vector<std::uint8_t> data(100, 0x5A);
  std::vector<std::uint8_t> readReply = {0x02, 0, 100, 0, 100, 0};
  readReply.insert(readReply.end(), data.begin(), data.end());
  const std::vector<std::uint8_t> writeReply = {0x01, 0, 100, 0, 100, 0};
  const std::vector<std::uint8_t> pointerReply = {0x01, 0, 1, 0, 1, 0};
  // 101 because the register byte counts as written along with the 100 data bytes.
  const std::vector<std::uint8_t> setReply = {0x01, 0, 101, 0, 101, 0};
  struct Case {
    std::vector<std::string> args;
    std::vector<std::vector<std::uint8_t>> replies;
    std::size_t reports;  // written for the command
  };
  // A report carries 60 message bytes. Writing 100 bytes makes a request of 4 + 100 = 104 and
  // takes two reports, and set with 105 takes two as well. A read request fits in one, and get
  // sends two requests: the pointer write and the read.
  const Case cases[] = {
      {{"read", "0x50", "100"}, {readReply}, 1},
      {Repeated({"write", "0x50"}, 100, "0x5a"), {writeReply}, 2},
      {{"get", "0x50", "0", "100"}, {pointerReply, readReply}, 2},
      {Repeated({"set", "0x50", "0"}, 100, "0x5a"), {setReply}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    std::vector<std::vector<Report>> written;
    for (const bool terminal : {false, true}) {
      std::vector<std::vector<ReadStep>> answers;
      for (const auto& reply : c.replies) answers.push_back(ReplyReports(reply));
      MemoryHid& memory = UseMemoryBridgeAnswering(answers);
      EXPECT_EQ(Run(c.args, terminal), 0) << err_.str();
      // Copied out because the next round replaces the bridge. The pipe comes first and the
      // terminal second, which gives the two entries compared below.
      written.push_back(memory.at(0).written);
    }
    EXPECT_EQ(written[0].size(), c.reports);
    // Showing progress must not split a transfer, add a request or change a byte of it.
    EXPECT_EQ(written[0], written[1]);
  }
}

TEST_F(CliRunTest, DevicePathIsCheckedBeforeTheBackendSeesIt) {
  MemoryHid& memory = UseMemoryBridge({0x07, 0, 1});
  std::vector<std::string> checked;
  // Records its calls, so the test sees whether the check was asked and not just what it answered.
  // An empty result lets the path through; a text is the reason for refusing it.
  pathCheck_ = [&checked](const std::string& path) -> std::optional<std::string> {
    checked.push_back(path);
    if (path == "/dev/hidraw1") return std::nullopt;
    return path + " is a regular file, not a hidraw device";
  };
  EXPECT_EQ(Run({"--device", "/tmp/x", "check", "0x50"}), 3);
  ExpectOneErrorLine("/tmp/x is a regular file, not a hidraw device; "
                     "'usbi2c-cli list' shows the bridges");
  EXPECT_EQ(memory.at(0).opens, 0);

  EXPECT_EQ(Run({"--device", "/dev/hidraw1", "check", "0x50"}), 0) << err_.str();
  // The bridge is still the one from the refused run, so a count of 1 also confirms that the
  // refusal opened nothing.
  EXPECT_EQ(memory.at(0).opens, 1);
  // Bad operands are still refused first, as usage errors; the search without
  // --device has no path to check.
  EXPECT_EQ(Run({"--device", "/tmp/x", "check", "0x78"}), 2);
  EXPECT_EQ(Run({"check", "0x50"}), 0) << err_.str();
  // Four runs leave two entries, in the order of the runs that reached the check.
  EXPECT_EQ(checked, (std::vector<std::string>{"/tmp/x", "/dev/hidraw1"}));
}

// detect sends single checks for the addresses that the bridge's scan leaves out. If the program's
// range and the firmware's drifted apart, addresses would be asked twice or not at all, so a
// mismatch stops the build.
static_assert(FirstScannedAddress == BridgeFirmware::ScanFirst &&
              LastScannedAddress == BridgeFirmware::ScanLast);

TEST_F(CliRunTest, DetectAsksTheAddressesOutsideTheBridgesScanOneByOne) {
  SimulatedHid& sim = UseSimulatedBridge();
  // Slaves that the bridge's scan (0x08 to 0x77) cannot see.
  for (std::uint8_t address : {0x01, 0x05, 0x7A}) {
    // AddressByte gives the 8-bit form of an address, as 0xA0 for 0x50. A fresh RegisterFile is
    // enough here, since the slave has just to acknowledge.
    sim.firmware().Attach(AddressByte(address), std::make_unique<RegisterFile>());
  }
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> parts;  // whole lines of the output
  };
  // Without -a the range is 0x03 to 0x77, so of the three added slaves 0x05 alone is found; with
  // -a they all are. In the list rows the addresses found one by one must be sorted in with those
  // from the scan.
  const Case cases[] = {
      {{"detect"},
       {"00:          -- -- 05 -- -- -- -- -- -- -- -- -- -- \n",
        "70: -- -- -- -- -- -- -- --                         \n"}},
      {{"-a", "detect"},
       {"00: -- 01 -- -- -- 05 -- -- -- -- -- -- -- -- -- -- \n",
        "70: -- -- -- -- -- -- -- -- -- -- 7a -- -- -- -- -- \n"}},
      {{"detect", "--list"}, {"0x05\n0x20\n0x48\n0x50\n"}},
      {{"-a", "detect", "--list"}, {"0x01\n0x05\n0x20\n0x48\n0x50\n0x7a\n"}},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Run(c.args), 0) << err_.str();
    for (const std::string& part : c.parts) {
      EXPECT_NE(out_.str().find(part), std::string::npos) << out_.str();
    }
  }
  // out_ still holds the last row's run. Comparing it whole shows that no address is listed twice
  // and that no other text surrounds the list.
  EXPECT_EQ(out_.str(), "0x01\n0x05\n0x20\n0x48\n0x50\n0x7a\n");
}

TEST_F(CliRunTest, DetectSendsOneScanAndOneCheckPerAddressOutsideIt) {
  // Scan: nothing; each check: not acknowledged.
  MemoryHid& memory = UseMemoryBridge({0x05, 0});
  // Keeps one answer for the scan; the single checks get theirs below, in the order in which they
  // are sent.
  memory.at(0).answers.resize(1);
  for (int i = 0; i < 5; ++i) memory.at(0).answers.push_back(ReplyReports({0x07, 0, 0}));
  ASSERT_EQ(Run({"detect"}), 0) << err_.str();
  const std::vector<Report>& sent = memory.at(0).written;
  // One scan and five checks, for 0x03 to 0x07. The addresses from 0x08 to 0x77 are left to the
  // scan and must not be asked again.
  ASSERT_EQ(sent.size(), 6u);
  EXPECT_EQ(sent[0][5], 0x05);
  for (std::size_t i = 1; i < sent.size(); ++i) {
    EXPECT_EQ(sent[i][5], 0x07);
    EXPECT_EQ(sent[i][6], AddressByte(static_cast<std::uint8_t>(0x02 + i)));  // 0x03..0x07
  }
}

TEST_F(CliRunTest, ScriptRunsItsLinesOnOneSimulatedBridge) {
  struct Case {
    const char* name;
    std::string script;
    int status;
    std::string out;
    const char* err;  // a part of the one error line; empty: none
  };
  const Case cases[] = {
      {"state kept, comments and blanks skipped",
       "# fill the EEPROM\n\n \t\nset 0x50 0x10 1 2 0xfe\r\n  get\t0x50 0x10 3\n"
       "write 0x20 0 0x41\nwrite 0x20 0\nread 0x20 1\n",
       0, "0x01 0x02 0xfe\n0x41\n", ""},
      {"per-line options", "detect --list\n-y read 0x50 1\n-a check 0x7f\nread 0x50 1\n", 1,
       "0x20\n0x48\n0x50\n0xff\n0x7f did not acknowledge\n",
       "line 3: -a check 0x7f ended with exit status 1; the script stops there"},
      {"stops at the first failure", "check 0x50\nwrite 0x33 0\ncheck 0x48\n", 1,
       "0x50 acknowledged\n", "line 2: write 0x33: not acknowledged"},
      {"empty script", "# nothing\n", 0, "", ""},
      {"no lines at all", "", 0, "", ""},
      {"global option on a line", "check 0x50\n--sim detect\n", 2, "",
       "line 2: --device and --sim belong on the command line"},
      {"device on a line", "--device /dev/hidraw0 detect\n", 2, "",
       "line 1: --device and --sim belong"},
      {"help on a line", "check 0x50 --help\n", 2, "",
       "line 1: help and version options belong on the command line"},
      {"run inside a script", "run other\n", 2, "", "line 1: run cannot stand in a script"},
      {"unknown subcommand", "check 0x50\n\nfrob 1\n", 2, "",
       "line 3: unknown subcommand 'frob'"},
      {"options only", "-a\n", 2, "", "line 1: no subcommand given"},
      {"bad shape", "check 0x50\nread 0x50\n", 2, "",
       "line 2: read: missing operands; it takes ADDR COUNT"},
      {"bad operand after good lines", "set 0x50 0 0xaa\nread 0xa0 1\n", 2, "",
       "line 2: read: address 0xa0 is outside 0x03 to 0x77 (7-bit addresses); an "
       "8-bit address? the 7-bit address is 0x50"},
      {"unknown option", "read 0x50 -3\n", 2, "", "line 1: unknown option '-3'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new bridge for each script keeps the writes of one row out of the next.
    UseSimulatedBridge();
    EXPECT_EQ(Run({"run", "-"}, false, c.script), c.status);
    EXPECT_EQ(out_.str(), c.out);
    if (*c.err == '\0') {
      EXPECT_EQ(err_.str(), "");
    } else {
      // A check without an acknowledge prints its result on standard output and no error when run
      // by itself. In a script, stopping there adds the error line that names the line and its
      // status.
      ExpectOneErrorLine(c.err);
    }
    // The cast is valid because UseSimulatedBridge installed the backend at the top of this loop.
    EXPECT_EQ(static_cast<SimulatedHid&>(*hid_).OpenHandles(), 0u);
  }
}

TEST_F(CliRunTest, ScriptOpensTheBridgeOnceAndSendsNothingWhenALineIsBad) {
  MemoryHid& memory = UseMemoryBridge({0x07, 0, 1}, 3);
  ASSERT_EQ(Run({"run", "-"}, false, "check 0x50\ncheck 0x51\ncheck 0x52\n"), 0)
      << err_.str();
  // Three commands share one open and one close, yet each still sends its own request.
  EXPECT_EQ(memory.at(0).opens, 1);
  EXPECT_EQ(memory.at(0).closes, 1);
  EXPECT_EQ(memory.at(0).written.size(), 3u);

  // This call destroys the bridge that memory refers to, so the checks from here on use fresh.
  MemoryHid& fresh = UseMemoryBridge({0x07, 0, 1}, 3);
  // The first two lines are good and could have been sent; the bad third one must hold them back
  // too.
  EXPECT_EQ(Run({"run", "-"}, false, "check 0x50\ncheck 0x51\ncheck 0x78\n"), 2);
  EXPECT_EQ(fresh.at(0).opens, 0);
  EXPECT_TRUE(fresh.at(0).written.empty());
  ExpectOneErrorLine("line 3: check: address 0x78 is outside");
}

TEST_F(CliRunTest, ScriptFileThatCannotBeReadIsAUsageError) {
  UseSimulatedBridge();
  EXPECT_EQ(Run({"run", "/nonexistent/script"}), 2);
  ExpectOneErrorLine("run: cannot open /nonexistent/script (No such file or directory)");
  // On Linux a directory can be opened for reading and the first read fails, which leads to a
  // different message from that for a missing file.
  EXPECT_EQ(Run({"run", "/"}), 2);
#ifdef _WIN32
  // Windows refuses to open a directory as a file at all.
  ExpectOneErrorLine("run: cannot open / (");
#else
  ExpectOneErrorLine("run: reading / failed");
#endif
  // run itself takes no -a; a script line that needs it carries its own, such as '-a check 0x7f'.
  EXPECT_EQ(Run({"-a", "run", "-"}), 2);
  ExpectOneErrorLine("run: -a does not apply");
}

TEST_F(CliRunTest, WritesAreReadBackFromTheSameSimulatedBridge) {
  UseSimulatedBridge();
  ASSERT_EQ(Run({"set", "0x50", "0x10", "1", "0x02", "0xfe"}), 0) << err_.str();
  EXPECT_EQ(out_.str(), "");
  ASSERT_EQ(Run({"get", "0x50", "0x10", "3"}), 0) << err_.str();
  EXPECT_EQ(out_.str(), "0x01 0x02 0xfe\n");

  // Raw write of the pointer, then a raw read: the same as get.
  ASSERT_EQ(Run({"write", "0x50", "0x11"}), 0);
  // Register 0x11 holds the second byte set above. The read starts there with 0x02 and moves on to
  // 0x12, which holds 0xfe.
  ASSERT_EQ(Run({"read", "0x50", "2"}), 0);
  EXPECT_EQ(out_.str(), "0x02 0xfe\n");

  ASSERT_EQ(Run({"set", "0x20", "0", "0x41", "0x42"}), 0);
  ASSERT_EQ(Run({"dump", "0x20"}), 0);
  // 0x41 and 0x42 are the letters A and B in the text column; the untouched registers after them
  // are zero and show as dots.
  EXPECT_NE(out_.str().find("00: 41 42 00 00"), std::string::npos) << out_.str();
  EXPECT_NE(out_.str().find("    AB.............."), std::string::npos) << out_.str();

  ASSERT_EQ(Run({"clock", "350000"}), 0);
  EXPECT_EQ(out_.str(), "352941 Hz\n");
  // A separate run asks the bridge again and gets the clock really in use, not the 350000 that was
  // requested.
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
  // The captured text keeps what a terminal would have overwritten, so the first and the last row
  // can both be found in it.
  EXPECT_NE(err.find("dump 0x50: row 16 of 16"), std::string::npos) << err;
  // The line is erased at the end, so the shell prompt starts clean.
  EXPECT_EQ(err.substr(err.size() - 4), "\r\033[K");
  // A carriage return here would mean that progress had slipped into the dump itself.
  EXPECT_EQ(out_.str().find('\r'), std::string::npos);

  // A read that takes the bus 1.3 s (2047 bytes at 14 kHz): once it has
  // taken a second, what the exchange reports against its bound.
  UseSimulatedBridge(true);
  // The fixture's 50 ms would cut this read off long before its end. Left empty, the bound is the
  // program's own, seen below as 40 s.
  bound_.reset();
  ASSERT_EQ(Run({"clock", "14000"}), 0);
  // At 9 clocks a byte, 2047 bytes take 18423 clocks. That is about 1.3 s at 14000 Hz but about 46
  // ms at 400000 Hz, which is why the same read further down shows no progress.
  ASSERT_EQ(Run({"read", "0x50", "2047"}, true), 0);
  EXPECT_NE(err_.str().find("read 0x50: 1 s of at most 40 s, 1 of 1 reports sent, 0 received"),
            std::string::npos)
      << err_.str();
  // The four characters are a carriage return and the sequence ESC [ K, which clears from the
  // cursor to the end of the line.
  EXPECT_EQ(err_.str().substr(err_.str().size() - 4), "\r\033[K");
  // Equally slow, but without a terminal: the duration alone must not bring up progress.
  ASSERT_EQ(Run({"read", "0x50", "2047"}, false), 0);
  EXPECT_EQ(err_.str(), "");
  // Short at a fast clock: no progress even on a terminal.
  ASSERT_EQ(Run({"clock", "400000"}), 0);
  ASSERT_EQ(Run({"read", "0x50", "2047"}, true), 0);
  EXPECT_EQ(err_.str(), "");
}

}  // namespace
