/*
 * Reaches HID interfaces through the Windows setup services and overlapped file I/O, with the file
 * HANDLE cast to a HidHandle. Enumerate yields paths, Open turns one into a handle, and Read and
 * Write each start an I/O with an event of its own and stay until that I/O has ended, since the
 * system uses the buffer and OVERLAPPED record up to then. Failing calls go through Fail, which
 * stores the error text that LastErrorText returns.
 */
#include "hid_win32.h"

#include <windows.h>
#include <setupapi.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

// mingw's header declares these without C linkage.
extern "C" {
#include <hidsdi.h>
}

// The records as the setup services and the HID class driver define them:
// the 32-bit sizes in the 32-bit build, the platform's own in the 64-bit one.
#ifdef _WIN64
static_assert(sizeof(SP_DEVICE_INTERFACE_DATA) == 32);
static_assert(sizeof(SP_DEVINFO_DATA) == 32);
static_assert(sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A) == 8);
#else
static_assert(sizeof(SP_DEVICE_INTERFACE_DATA) == 28);
static_assert(sizeof(SP_DEVINFO_DATA) == 28);
static_assert(sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A) == 5);
#endif
// Enumerate relies on this offset to work out how many bytes of the record can hold the path.
static_assert(offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath) == 4);
static_assert(sizeof(HIDD_ATTRIBUTES) == 12);
// A HANDLE must survive the cast to HidHandle and back without losing bits.
static_assert(sizeof(HANDLE) <= sizeof(HidHandle));

namespace {

HANDLE FileOf(HidHandle handle) { return reinterpret_cast<HANDLE>(handle); }

// One I/O's own completion event, so that a call waits for its I/O alone.
class OwnIo {
 public:
  // Manual reset and initially unsignaled: a wait that sees the event set leaves it set for
  // GetOverlappedResult.
  OwnIo() { overlapped.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr); }
  ~OwnIo() {
    if (overlapped.hEvent != nullptr) CloseHandle(overlapped.hEvent);
  }
  // A copy would close the same event twice, and a running I/O is tied to the address of its
  // OVERLAPPED record.
  OwnIo(const OwnIo&) = delete;
  OwnIo& operator=(const OwnIo&) = delete;

  bool ready() const { return overlapped.hEvent != nullptr; }
  OVERLAPPED overlapped{};
};

}  // namespace

std::string Win32HidPlatform::ErrorText(unsigned long code) {
  char* text = nullptr;
  // With ALLOCATE_BUFFER the system allocates the text and stores its address in the pointer,
  // hence the cast and the LocalFree below. IGNORE_INSERTS keeps placeholders such as %1 as they
  // are, since no arguments are given.
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
          FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  if (length == 0 || text == nullptr) return {};
  std::string message(text, length);
  LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r'))
    message.pop_back();
  return message;
}

bool Win32HidPlatform::Fail() {
  // Has to run straight after the failed call, before another system call can replace the error
  // code.
  lastError_ = ErrorText(GetLastError());
  return false;
}

std::vector<std::string> Win32HidPlatform::Enumerate() {
  std::vector<std::string> paths;
  GUID hidGuid;
  HidD_GetHidGuid(&hidGuid);
  const HDEVINFO list = SetupDiGetClassDevsA(&hidGuid, nullptr, nullptr,
                                             DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
  if (list == INVALID_HANDLE_VALUE) {
    Fail();
    return paths;
  }
  for (DWORD index = 0;; ++index) {
    SP_DEVICE_INTERFACE_DATA interfaceData{};
    interfaceData.cbSize = sizeof interfaceData;
    if (!SetupDiEnumDeviceInterfaces(list, nullptr, &hidGuid, index, &interfaceData))
      break;

    DWORD required = 0;
    SP_DEVINFO_DATA deviceData{};
    deviceData.cbSize = sizeof deviceData;
    // Asks only for the size: with no buffer this call is expected to fail with
    // ERROR_INSUFFICIENT_BUFFER and set required. Another result skips this interface and the
    // search goes on.
    SetupDiGetDeviceInterfaceDetailA(list, &interfaceData, nullptr, 0, &required,
                                     &deviceData);
    if (required == 0 || GetLastError() != ERROR_INSUFFICIENT_BUFFER) continue;

    // Never smaller than the record's fixed part, which is written here.
    std::vector<std::uint8_t> record(
        std::max<std::size_t>(required, sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A)));
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(record.data());
    // The size of the fixed part, not of the whole record; the setup services reject another
    // value.
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
    if (!SetupDiGetDeviceInterfaceDetailA(list, &interfaceData, detail, required,
                                          &required, &deviceData))
      continue;
    // The bytes from DevicePath to the end of the record: with a record of 104 bytes, 100. They
    // bound the search for the terminating zero.
    const std::size_t room =
        record.size() - offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath);
    paths.emplace_back(detail->DevicePath, strnlen(detail->DevicePath, room));
  }
  SetupDiDestroyDeviceInfoList(list);
  return paths;
}

HidHandle Win32HidPlatform::Open(const std::string& path) {
  const HANDLE file =
      CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                  FILE_FLAG_OVERLAPPED, nullptr);
  // CreateFileA signals failure with INVALID_HANDLE_VALUE, which is not 0, so it has to be
  // translated into NoDevice.
  if (file == INVALID_HANDLE_VALUE) {
    Fail();
    return NoDevice;
  }
  return reinterpret_cast<HidHandle>(file);
}

bool Win32HidPlatform::GetAttributes(HidHandle handle, std::uint16_t& vendorId,
                                     std::uint16_t& productId) {
  HIDD_ATTRIBUTES attributes{};
  // The caller must fill in Size before the call.
  attributes.Size = sizeof attributes;
  if (!HidD_GetAttributes(FileOf(handle), &attributes)) return Fail();
  vendorId = attributes.VendorID;
  productId = attributes.ProductID;
  return true;
}

bool Win32HidPlatform::Write(HidHandle handle, const Report& report) {
  const HANDLE file = FileOf(handle);
  OwnIo io;
  if (!io.ready()) return Fail();
  // On an overlapped handle a false return with ERROR_IO_PENDING means the write is under way;
  // other errors are real failures.
  if (!WriteFile(file, report.data(), ReportSize, nullptr, &io.overlapped) &&
      GetLastError() != ERROR_IO_PENDING)
    return Fail();
  DWORD written = 0;
  // TRUE waits until the write has ended, so the report and io outlive it. There is no time limit
  // here.
  if (!GetOverlappedResult(file, &io.overlapped, &written, TRUE)) return Fail();
  return true;
}

ReadResult Win32HidPlatform::Read(HidHandle handle, Report& report,
                                  int timeoutMs) {
  const HANDLE file = FileOf(handle);
  OwnIo io;
  if (!io.ready()) {
    Fail();
    return ReadResult::Failed;
  }
  // Read into a local buffer, so a timeout or failure leaves the caller's report untouched and a
  // short read replaces only the bytes that came.
  Report received{};
  if (!ReadFile(file, received.data(), ReportSize, nullptr, &io.overlapped)) {
    if (GetLastError() != ERROR_IO_PENDING) {
      Fail();
      return ReadResult::Failed;
    }
    const DWORD limit = timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs);
    // With a limit of 0 this only tests whether the read has already completed.
    if (WaitForSingleObject(io.overlapped.hEvent, limit) != WAIT_OBJECT_0) {
      // The read must be over before its buffer and record go; a report
      // that arrives meanwhile completes it instead of the cancel.
      CancelIo(file);
      DWORD count = 0;
      if (GetOverlappedResult(file, &io.overlapped, &count, TRUE)) {
        std::copy_n(received.begin(), std::min<DWORD>(count, ReportSize),
                    report.begin());
        return ReadResult::Ok;
      }
      // The cancel took effect before a report came, which is an ordinary timeout and leaves
      // lastError_ alone.
      if (GetLastError() == ERROR_OPERATION_ABORTED) return ReadResult::TimedOut;
      Fail();
      return ReadResult::Failed;
    }
  }
  DWORD count = 0;
  // The read has ended by now, at once or during the wait, so FALSE is enough to fetch its count.
  if (!GetOverlappedResult(file, &io.overlapped, &count, FALSE)) {
    Fail();
    return ReadResult::Failed;
  }
  std::copy_n(received.begin(), std::min<DWORD>(count, ReportSize), report.begin());
  return ReadResult::Ok;
}

void Win32HidPlatform::Close(HidHandle handle) {
  if (handle != NoDevice) CloseHandle(FileOf(handle));
}

std::string Win32HidPlatform::LastErrorText() { return lastError_; }
