// The Win32 backend against what Wine (or Windows) really provides: its file
// part on a named pipe that stands in for the bridge, its enumeration on the
// HID devices the system presents. Error texts are compared with the
// system's text for the error code, never with a literal: Wine's words
// differ from Windows'.
#include "hid_win32.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "connection.h"
#include "exchange.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The system's text for code, as FormatMessageA gives it into a buffer of
// the caller's, line break removed.
std::string SystemText(DWORD code) {
  char buffer[1024];
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                nullptr, code, 0, buffer, sizeof buffer, nullptr);
  while (length > 0 && (buffer[length - 1] == '\r' || buffer[length - 1] == '\n')) --length;
  return std::string(buffer, length);
}

// The text is the system's for one of codes.
testing::AssertionResult IsTextOfOneOf(const std::string& text,
                                       std::initializer_list<DWORD> codes) {
  for (const DWORD code : codes) {
    if (!SystemText(code).empty() && text == SystemText(code))
      return testing::AssertionSuccess();
  }
  return testing::AssertionFailure() << "'" << text << "' is none of the codes' texts";
}

// A pipe whose far end has gone, as Windows and Wine report it.
const std::initializer_list<DWORD> PipeGone = {ERROR_NO_DATA, ERROR_BROKEN_PIPE,
                                               ERROR_PIPE_NOT_CONNECTED};

Report Numbered(std::uint8_t number) {
  Report report{};
  for (std::size_t i = 0; i < report.size(); ++i)
    report[i] = static_cast<std::uint8_t>(number + i);
  return report;
}

// The far end of a message pipe: what it sends, the backend reads as input
// reports; what the backend writes, it receives.
class PipeBridge {
 public:
  PipeBridge() {
    static std::atomic<int> serial{0};
    name_ = "\\\\.\\pipe\\usbi2c-test-" + std::to_string(GetCurrentProcessId()) + "-" +
            std::to_string(serial++);
    server_ = CreateNamedPipeA(name_.c_str(), PIPE_ACCESS_DUPLEX,
                               PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 1,
                               4096, 4096, 0, nullptr);
  }
  ~PipeBridge() { Hangup(); }

  bool ready() const { return server_ != INVALID_HANDLE_VALUE; }
  const std::string& path() const { return name_; }

  bool Send(const std::uint8_t* bytes, std::size_t count) {
    DWORD written = 0;
    return WriteFile(server_, bytes, static_cast<DWORD>(count), &written, nullptr) &&
           written == count;
  }
  bool Send(const Report& report) { return Send(report.data(), report.size()); }

  // One message as the backend wrote it.
  std::vector<std::uint8_t> Receive() {
    std::vector<std::uint8_t> bytes(4096);
    DWORD got = 0;
    if (!ReadFile(server_, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr))
      return {};
    bytes.resize(got);
    return bytes;
  }

  void Hangup() {
    if (server_ == INVALID_HANDLE_VALUE) return;
    CloseHandle(server_);
    server_ = INVALID_HANDLE_VALUE;
  }

 private:
  std::string name_;
  HANDLE server_ = INVALID_HANDLE_VALUE;
};

class Win32FileTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(bridge_.ready()) << SystemText(GetLastError());
    handle_ = hid_.Open(bridge_.path());
    ASSERT_NE(handle_, NoDevice) << hid_.LastErrorText();
  }
  void TearDown() override { hid_.Close(handle_); }

  Win32HidPlatform hid_;
  PipeBridge bridge_;
  HidHandle handle_ = NoDevice;
};

TEST_F(Win32FileTest, WritesOneWholeReport) {
  const Report report = Numbered(0x40);
  ASSERT_TRUE(hid_.Write(handle_, report)) << hid_.LastErrorText();
  const std::vector<std::uint8_t> received = bridge_.Receive();
  EXPECT_EQ(received, std::vector<std::uint8_t>(report.begin(), report.end()));
}

TEST_F(Win32FileTest, ALimitOfZeroTakesOnlyWhatIsThere) {
  Report report{};
  const auto start = Clock::now();
  EXPECT_EQ(hid_.Read(handle_, report, 0), ReadResult::TimedOut);
  EXPECT_EQ(report, Report{});

  ASSERT_TRUE(bridge_.Send(Numbered(7)));
  ASSERT_EQ(hid_.Read(handle_, report, 0), ReadResult::Ok) << hid_.LastErrorText();
  EXPECT_EQ(report, Numbered(7));
  EXPECT_EQ(hid_.Read(handle_, report, 0), ReadResult::TimedOut);
  EXPECT_LT(Clock::now() - start, 2s);  // nothing waited for a report
}

TEST_F(Win32FileTest, ReadGivesUpAfterItsLimit) {
  Report report{};
  const auto start = Clock::now();
  EXPECT_EQ(hid_.Read(handle_, report, 100), ReadResult::TimedOut);
  // Waited for the report rather than failing at once (a little slack for a
  // clock of whole milliseconds).
  EXPECT_GE(Clock::now() - start, 98ms);
}

TEST_F(Win32FileTest, AReportThatArrivesDuringTheWaitEndsIt) {
  std::thread late([this] {
    std::this_thread::sleep_for(50ms);
    bridge_.Send(Numbered(3));
  });
  Report report{};
  const auto start = Clock::now();
  const ReadResult result = hid_.Read(handle_, report, 30'000);
  const auto waited = Clock::now() - start;
  late.join();
  ASSERT_EQ(result, ReadResult::Ok) << hid_.LastErrorText();
  EXPECT_EQ(report, Numbered(3));
  EXPECT_LT(waited, 10s);
}

TEST_F(Win32FileTest, AReportAfterAGivenUpReadIsTheNextReadsWhole) {
  Report report{};
  ASSERT_EQ(hid_.Read(handle_, report, 20), ReadResult::TimedOut);
  ASSERT_TRUE(bridge_.Send(Numbered(9)));
  ASSERT_EQ(hid_.Read(handle_, report, 5000), ReadResult::Ok) << hid_.LastErrorText();
  EXPECT_EQ(report, Numbered(9));
}

// Reports that arrive while reads keep giving up around them, some during
// the cancel itself: each is read once, whole, in order.
TEST_F(Win32FileTest, NoReportIsLostOrDoubledAroundGivenUpReads) {
  constexpr int Count = 100;
  std::thread sender([this] {
    for (int i = 0; i < Count; ++i) {
      // Now and then long enough for reads of 1 ms to give up.
      std::this_thread::sleep_for(i % 10 == 0 ? std::chrono::microseconds(5000)
                                              : std::chrono::microseconds(300 * (i % 7)));
      bridge_.Send(Numbered(static_cast<std::uint8_t>(i)));
    }
  });
  std::vector<int> received;
  int givenUp = 0;
  const auto deadline = Clock::now() + 60s;
  while (received.size() < Count && Clock::now() < deadline) {
    Report report{};
    const ReadResult result = hid_.Read(handle_, report, 1);
    if (result == ReadResult::TimedOut) {
      ++givenUp;
      continue;
    }
    ASSERT_EQ(result, ReadResult::Ok) << hid_.LastErrorText();
    ASSERT_EQ(report, Numbered(report[0])) << "a report arrived in pieces";
    received.push_back(report[0]);
  }
  sender.join();
  std::vector<int> expected;
  for (int i = 0; i < Count; ++i) expected.push_back(i);
  EXPECT_EQ(received, expected);
  EXPECT_GT(givenUp, 0);
  Report extra{};
  EXPECT_EQ(hid_.Read(handle_, extra, 0), ReadResult::TimedOut);
}

TEST_F(Win32FileTest, AShortReadLeavesTheRestAsTheCallerSetIt) {
  const std::uint8_t bytes[] = {0, 1, 10, 0, 0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5};
  ASSERT_TRUE(bridge_.Send(bytes, sizeof bytes));
  Report report;
  report.fill(0xEE);
  ASSERT_EQ(hid_.Read(handle_, report, 1000), ReadResult::Ok) << hid_.LastErrorText();
  for (std::size_t i = 0; i < report.size(); ++i) {
    EXPECT_EQ(report[i], i < sizeof bytes ? bytes[i] : 0xEE) << "byte " << i;
  }
}

TEST_F(Win32FileTest, FailedWriteAndReadGiveTheSystemsText) {
  bridge_.Hangup();
  EXPECT_FALSE(hid_.Write(handle_, Numbered(1)));
  EXPECT_TRUE(IsTextOfOneOf(hid_.LastErrorText(), PipeGone));

  Report report{};
  EXPECT_EQ(hid_.Read(handle_, report, 1000), ReadResult::Failed);
  EXPECT_TRUE(IsTextOfOneOf(hid_.LastErrorText(), PipeGone));
}

TEST_F(Win32FileTest, ExchangeOverThePipeTellsAFailedWrite) {
  bridge_.Hangup();
  TDataArray reply(6);
  const ExchangeOutcome outcome = Exchange(hid_, handle_, TDataArray{0x04}, 1, reply);
  EXPECT_EQ(outcome.status, ExchangeStatus::NotSent);
  EXPECT_FALSE(outcome.systemText.empty());
  EXPECT_TRUE(IsTextOfOneOf(outcome.systemText, PipeGone)) << outcome.systemText;
  EXPECT_EQ(outcome.replyLength, 0u);
  EXPECT_EQ(outcome.reportsReceived, 0u);
}

TEST(Win32HidPlatform, NoDeviceIsAnInvalidHandle) {
  Win32HidPlatform hid;
  const std::string invalid = SystemText(ERROR_INVALID_HANDLE);
  ASSERT_FALSE(invalid.empty());
  Report report{};
  std::uint16_t vendor = 0;
  std::uint16_t product = 0;

  EXPECT_FALSE(hid.Write(NoDevice, report));
  EXPECT_EQ(hid.LastErrorText(), invalid);
  EXPECT_EQ(hid.Read(NoDevice, report, 0), ReadResult::Failed);
  EXPECT_EQ(hid.LastErrorText(), invalid);
  EXPECT_FALSE(hid.GetAttributes(NoDevice, vendor, product));
  hid.Close(NoDevice);  // ignored

  // A command after "CloseDevice": its first write fails with that text,
  // and nothing is read.
  TDataArray reply(6);
  const ExchangeOutcome outcome = Exchange(hid, NoDevice, TDataArray{0x04}, 1, reply);
  EXPECT_EQ(outcome.status, ExchangeStatus::NotSent);
  EXPECT_EQ(outcome.systemText, invalid);
  EXPECT_EQ(outcome.reportsReceived, 0u);
}

TEST(Win32HidPlatform, OpenOfAMissingPathGivesNoDeviceAndTheSystemsText) {
  Win32HidPlatform hid;
  for (const char* path : {"\\\\.\\pipe\\usbi2c-no-such-pipe",
                           "\\\\?\\hid#vid_19d1&pid_000a#0&0&0&0#{4d1e55b2-f16f-11cf-88cb-001111000030}"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(hid.Open(path), NoDevice);
    EXPECT_TRUE(IsTextOfOneOf(hid.LastErrorText(),
                              {ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND}));
  }
}

TEST(Win32HidPlatform, APipeHasNoHidAttributes) {
  PipeBridge bridge;
  ASSERT_TRUE(bridge.ready());
  Win32HidPlatform hid;
  const HidHandle handle = hid.Open(bridge.path());
  ASSERT_NE(handle, NoDevice);
  std::uint16_t vendor = 0x1111;
  std::uint16_t product = 0x2222;
  EXPECT_FALSE(hid.GetAttributes(handle, vendor, product));
  EXPECT_EQ(vendor, 0x1111);
  EXPECT_EQ(product, 0x2222);
  hid.Close(handle);
}

TEST(Win32HidPlatform, ErrorTextIsTheSystemsWithoutTheLineBreak) {
  for (const DWORD code : {DWORD{ERROR_INVALID_HANDLE}, DWORD{ERROR_ACCESS_DENIED},
                           DWORD{ERROR_SHARING_VIOLATION}, DWORD{ERROR_FILE_NOT_FOUND}}) {
    SCOPED_TRACE(code);
    const std::string text = Win32HidPlatform::ErrorText(code);
    EXPECT_EQ(text, SystemText(code));
    EXPECT_FALSE(text.empty());
    EXPECT_NE(text.back(), '\n');
  }
  // A code the system has no text for gives an empty message.
  EXPECT_EQ(Win32HidPlatform::ErrorText(0x2000FFFF), "");
}

// Wine presents the host's HID devices it can reach, often none: either way
// the search ends, finds no bridge and leaves no handle open.
TEST(Win32HidPlatform, EnumerationOfThePresentDevices) {
  Win32HidPlatform hid;
  const std::vector<std::string> paths = hid.Enumerate();
  EXPECT_EQ(hid.Enumerate(), paths);  // stable order
  for (const std::string& path : paths) EXPECT_EQ(path.rfind("\\\\?\\", 0), 0u) << path;

  DWORD before = 0;
  ASSERT_TRUE(GetProcessHandleCount(GetCurrentProcess(), &before));
  for (int i = 0; i < 3; ++i) {
    HidHandle handle = 12345;
    EXPECT_FALSE(FindDevice(hid, BridgeVendorId, BridgeProductId, handle));
    EXPECT_EQ(handle, NoDevice);
  }
  DWORD after = 0;
  ASSERT_TRUE(GetProcessHandleCount(GetCurrentProcess(), &after));
  EXPECT_EQ(after, before);
}

}  // namespace
