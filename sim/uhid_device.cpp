#include "uhid_device.h"

#include <fcntl.h>
#include <linux/input.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

constexpr const char* UhidPath = "/dev/uhid";

std::string OpenFailureText(int error) {
  std::string text = std::string("cannot open ") + UhidPath + ": " + std::strerror(error);
  if (error == ENOENT || error == ENODEV || error == ENXIO)
    text += "; load the uhid module: modprobe uhid";
  else if (error == EACCES || error == EPERM)
    text += "; run as root or add a udev rule for /dev/uhid";
  return text;
}

}  // namespace

UhidDevice::~UhidDevice() { Destroy(); }

bool UhidDevice::Create(const UhidDeviceIds& ids,
                        const std::vector<std::uint8_t>& descriptor) {
  fd_ = open(UhidPath, O_RDWR | O_CLOEXEC);
  if (fd_ < 0) {
    error_ = OpenFailureText(errno);
    return false;
  }
  uhid_event event{};
  event.type = UHID_CREATE2;
  auto& create = event.u.create2;
  std::strncpy(reinterpret_cast<char*>(create.name), ids.name.c_str(),
               sizeof create.name - 1);
  create.rd_size = static_cast<std::uint16_t>(
      std::min(descriptor.size(), sizeof create.rd_data));
  std::copy_n(descriptor.begin(), create.rd_size, create.rd_data);
  create.bus = BUS_USB;
  create.vendor = ids.vendorId;
  create.product = ids.productId;
  if (!Send(event)) {
    error_ = std::string("cannot create the device through ") + UhidPath + ": " +
             std::strerror(errno);
    close(fd_);
    fd_ = -1;
    return false;
  }
  created_ = true;
  return true;
}

void UhidDevice::Destroy() {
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
    if (n < 0 && errno == EINTR) continue;
    if (n >= 0) errno = EIO;
    return false;
  }
}
