#pragma once
// A HID device made by this process through /dev/uhid: the kernel sees it as
// plugged in from Create until Destroy (or until the process ends).
#include <linux/uhid.h>

#include <cstdint>
#include <string>
#include <vector>

// Where the uhid node and the running kernel's modules are looked for.
struct UhidLocations {
  std::string node = "/dev/uhid";
  std::string modules;  // the kernel's module tree; empty: /lib/modules/RELEASE
};

// Whether the module tree holds uhid (uhid.ko, compressed or not), so that
// modprobe can load it.
bool UhidModuleInstalled(const std::string& modules);

struct UhidDeviceIds {
  std::uint16_t vendorId = 0;
  std::uint16_t productId = 0;
  std::string name;
};

class UhidDevice {
 public:
  explicit UhidDevice(UhidLocations where = {});
  ~UhidDevice();
  UhidDevice(const UhidDevice&) = delete;
  UhidDevice& operator=(const UhidDevice&) = delete;

  // Opens the uhid node and creates a USB device with the given report
  // descriptor. On false, ErrorText says what is wrong and what to do.
  bool Create(const UhidDeviceIds& ids, const std::vector<std::uint8_t>& descriptor);
  // Removes the device; also done by the destructor.
  void Destroy();

  // The descriptor to wait on for the next event.
  int Fd() const { return fd_; }
  // Reads one event; false on a read error (EINTR and EAGAIN included).
  bool ReadEvent(uhid_event& event);
  // Sends one input report, without report ID byte.
  bool SendInput(const std::uint8_t* data, std::size_t size);
  // Refuses a UHID_GET_REPORT or UHID_SET_REPORT request so that its caller
  // does not wait for the kernel's time-out.
  bool RefuseReportRequest(const uhid_event& request);

  const std::string& ErrorText() const { return error_; }

 private:
  bool Send(const uhid_event& event);
  std::string OpenFailureText(int error) const;

  UhidLocations where_;

  int fd_ = -1;
  bool created_ = false;
  std::string error_;
};
