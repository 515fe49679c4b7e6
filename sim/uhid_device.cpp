/*
 * Drives a virtual HID device by exchanging uhid_event structs over one file descriptor. Create
 * opens the node and registers the device, and must succeed before events are read or sent;
 * Destroy undoes both steps. Outgoing events start zeroed and pass through Send, which leaves
 * errno set on failure so that callers can print the reason.
 */
#include "uhid_device.h"

#include <fcntl.h>
#include <linux/input.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>

namespace {

std::string KernelRelease() {
  utsname name{};
  return uname(&name) == 0 ? name.release : "";
}

}  // namespace

bool UhidModuleInstalled(const std::string& modules) {
  namespace fs = std::filesystem;
  std::error_code error;
  // With the error_code overload a missing tree throws nothing: it sets error, the loop does not
  // run and the answer is false.
  for (fs::recursive_directory_iterator it(modules, fs::directory_options::skip_permission_denied,
                                           error), end;
       !error && it != end; it.increment(error)) {
    const std::string file = it->path().filename().string();
    // The trailing dot admits compressed modules such as uhid.ko.xz but not other names that
    // merely begin alike.
    if (file == "uhid.ko" || file.rfind("uhid.ko.", 0) == 0) return true;
  }
  return false;
}

UhidDevice::UhidDevice(UhidLocations where) : where_(std::move(where)) {
  if (where_.modules.empty()) where_.modules = "/lib/modules/" + KernelRelease();
}

UhidDevice::~UhidDevice() { Destroy(); }

// No node: either the module is there and not loaded, or this kernel has no
// uhid at all and nothing done here can make a virtual bridge.
std::string UhidDevice::OpenFailureText(int error) const {
  std::string text = "cannot open " + where_.node + ": " + std::strerror(error);
  if (error == ENOENT || error == ENODEV || error == ENXIO) {
    if (UhidModuleInstalled(where_.modules)) {
      text += "; the uhid module is not loaded; load it: sudo modprobe uhid";
    } else {
      text += "; this kernel (" + KernelRelease() +
              ") has no uhid, so no virtual bridge can be made on it; use usbi2c-demo (the "
              "window on a built-in simulated bridge) or usbi2c-cli --sim instead";
    }
  } else if (error == EACCES || error == EPERM) {
    text += "; run as root or add a udev rule for " + where_.node;
  }
  return text;
}

bool UhidDevice::Create(const UhidDeviceIds& ids,
                        const std::vector<std::uint8_t>& descriptor) {
  fd_ = open(where_.node.c_str(), O_RDWR | O_CLOEXEC);
  if (fd_ < 0) {
    error_ = OpenFailureText(errno);
    return false;
  }
  uhid_event event{};
  event.type = UHID_CREATE2;
  auto& create = event.u.create2;
  // The event is zeroed and the last byte of the field is left out of the copy, so a name that is
  // cut still ends in a null.
  std::strncpy(reinterpret_cast<char*>(create.name), ids.name.c_str(),
               sizeof create.name - 1);
  create.rd_size = static_cast<std::uint16_t>(
      std::min(descriptor.size(), sizeof create.rd_data));
  std::copy_n(descriptor.begin(), create.rd_size, create.rd_data);
  create.bus = BUS_USB;
  create.vendor = ids.vendorId;
  create.product = ids.productId;
  if (!Send(event)) {
    // The text is built before close, which may overwrite errno.
    error_ = "cannot create the device through " + where_.node + ": " + std::strerror(errno);
    close(fd_);
    fd_ = -1;
    return false;
  }
  created_ = true;
  return true;
}

void UhidDevice::Destroy() {
  // UHID_DESTROY goes out only for a device that was created. Resetting created_ and fd_ makes a
  // second call, such as the destructor's, do nothing.
  if (created_) {
    uhid_event event{};
    event.type = UHID_DESTROY;
    Send(event);
    created_ = false;
  }
  if (fd_ >= 0) {
    close(fd_);
    fd_ = -1;
  }
}

bool UhidDevice::ReadEvent(uhid_event& event) {
  return read(fd_, &event, sizeof event) > 0;
}

bool UhidDevice::SendInput(const std::uint8_t* data, std::size_t size) {
  uhid_event event{};
  event.type = UHID_INPUT2;
  event.u.input2.size = static_cast<std::uint16_t>(std::min<std::size_t>(size, UHID_DATA_MAX));
  std::copy_n(data, event.u.input2.size, event.u.input2.data);
  return Send(event);
}

bool UhidDevice::RefuseReportRequest(const uhid_event& request) {
  uhid_event reply{};
  if (request.type == UHID_GET_REPORT) {
    reply.type = UHID_GET_REPORT_REPLY;
    // The kernel matches a reply to the waiting request by this id, so it must be copied back
    // unchanged.
    reply.u.get_report_reply.id = request.u.get_report.id;
    reply.u.get_report_reply.err = EIO;
  } else {
    reply.type = UHID_SET_REPORT_REPLY;
    reply.u.set_report_reply.id = request.u.set_report.id;
    reply.u.set_report_reply.err = EIO;
  }
  return Send(reply);
}

bool UhidDevice::Send(const uhid_event& event) {
  for (;;) {
    const ssize_t n = write(fd_, &event, sizeof event);
    if (n == static_cast<ssize_t>(sizeof event)) return true;
    // Interrupted by a signal before anything was written, so the same event can be sent again.
    if (n < 0 && errno == EINTR) continue;
    // A short write sets no errno, so one is supplied for the callers' messages.
    if (n >= 0) errno = EIO;
    return false;
  }
}
