/*
 * Carries out the HidPlatform calls with hidapi, using the hid_device pointer itself as the
 * handle. Open records each handle in open_, and the calls that take one look it up there before
 * the pointer reaches hidapi. Failures in Open, GetAttributes, Write and Read leave their text in
 * lastError_, where it stays until the next failure replaces it.
 */
#include "hid_hidapi.h"

#include <hidapi.h>

#include <cerrno>
#include <cstring>
#include <cwchar>

namespace {

hid_device* Device(HidHandle handle) {
  return reinterpret_cast<hid_device*>(handle);
}

// hidapi reports its errors as wide strings.
std::string ToUtf8(const wchar_t* text) {
  // Picks one to four bytes by the size of the code point: U+00E9 is below 0x800 and becomes 0xC3
  // 0xA9.
  std::string out;
  for (; *text != L'\0'; ++text) {
    auto c = static_cast<std::uint32_t>(*text);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | ((c >> 18) & 0x07));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// hidapi's own text for the failure of the call just made on dev (nullptr for
// calls without a device); errno's text where hidapi has none to give.
std::string FailureText(hid_device* dev, int savedErrno) {
  const wchar_t* text = hid_error(dev);
  // hidapi can answer "Success" even after a failed call, so that text counts as none and errno
  // decides, with EIO when errno is 0 too.
  if (text != nullptr && *text != L'\0' && std::wcscmp(text, L"Success") != 0)
    return ToUtf8(text);
  return std::strerror(savedErrno != 0 ? savedErrno : EIO);
}

}  // namespace

HidapiPlatform::HidapiPlatform() { hid_init(); }

HidapiPlatform::~HidapiPlatform() {
  // Handles the caller left open are closed here, since hid_exit must come after the last
  // hid_close.
  for (HidHandle handle : open_) hid_close(Device(handle));
  hid_exit();
}

std::vector<std::string> HidapiPlatform::Enumerate() {
  std::vector<std::string> paths;
  std::set<std::string> seen;
  // Zero for both IDs matches every vendor and product; the list is null when nothing is found,
  // and the loop then yields no paths.
  hid_device_info* list = hid_enumerate(0, 0);
  // One entry per usage of an interface; the path is what is opened, once.
  for (hid_device_info* info = list; info != nullptr; info = info->next) {
    if (info->path != nullptr && seen.insert(info->path).second)
      paths.emplace_back(info->path);
  }
  hid_free_enumeration(list);
  return paths;
}

HidHandle HidapiPlatform::Open(const std::string& path) {
  // Cleared first, so that a value left by some earlier call is not reported as the reason for
  // this failure.
  errno = 0;
  hid_device* dev = hid_open_path(path.c_str());
  if (dev == nullptr) {
    lastError_ = FailureText(nullptr, errno);
    return NoDevice;
  }
  hid_set_nonblocking(dev, 0);
  const auto handle = reinterpret_cast<HidHandle>(dev);
  open_.insert(handle);
  return handle;
}

bool HidapiPlatform::GetAttributes(HidHandle handle, std::uint16_t& vendorId,
                                   std::uint16_t& productId) {
  // A closed or unknown handle would be a dangling pointer to hidapi, so it is refused before the
  // cast value is used.
  if (!open_.contains(handle)) {
    lastError_ = std::strerror(EBADF);
    return false;
  }
  errno = 0;
  hid_device_info* info = hid_get_device_info(Device(handle));
  if (info == nullptr) {
    lastError_ = FailureText(Device(handle), errno);
    return false;
  }
  vendorId = info->vendor_id;
  productId = info->product_id;
  return true;
}

bool HidapiPlatform::Write(HidHandle handle, const Report& report) {
  if (!open_.contains(handle)) {
    lastError_ = std::strerror(EBADF);
    return false;
  }
  errno = 0;
  // hidapi takes the first byte as the report ID, so the whole 65-byte form goes out unchanged.
  if (hid_write(Device(handle), report.data(), report.size()) < 0) {
    lastError_ = FailureText(Device(handle), errno);
    return false;
  }
  return true;
}

ReadResult HidapiPlatform::Read(HidHandle handle, Report& report,
                                int timeoutMs) {
  if (!open_.contains(handle)) {
    lastError_ = std::strerror(EBADF);
    return ReadResult::Failed;
  }
  // The device has no numbered reports: hidapi gives the 64 report bytes
  // alone, so they go behind the report ID byte.
  report[0] = 0;
  errno = 0;
  const int got =
      hid_read_timeout(Device(handle), report.data() + 1, ReportSize - 1, timeoutMs);
  if (got < 0) {
    lastError_ = FailureText(Device(handle), errno);
    return ReadResult::Failed;
  }
  // Zero bytes means the wait ran out; a shorter report still counts as Ok, and its missing bytes
  // keep the caller's values.
  return got == 0 ? ReadResult::TimedOut : ReadResult::Ok;
}

void HidapiPlatform::Close(HidHandle handle) {
  // Erasing first makes a second Close, or one on NoDevice, do nothing.
  if (open_.erase(handle) != 0) hid_close(Device(handle));
}

std::string HidapiPlatform::LastErrorText() { return lastError_; }
