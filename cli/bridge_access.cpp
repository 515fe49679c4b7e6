/*
 * Finds HID interfaces that carry the bridge's IDs and yields either an open handle or an error
 * that says why there is none. OpenBridge is the way in: with a path it checks, opens and verifies
 * that one interface; without one it takes FindDevice's result and turns to SurveyBridges only to
 * explain a failed search. The IDs come from the attributes of an opened interface, or, when
 * opening fails, from a lookup such as SysfsInterfaceIds or DevicePathIds. A handle that is not
 * returned is closed before its function ends.
 */
#include "bridge_access.h"

#ifdef __linux__
#include <sys/stat.h>
#include <sys/sysmacros.h>
#endif

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "cli_errors.h"
#include "connection.h"
#include "platform.h"

namespace {

const char* const HidrawPrefix = "/dev/hidraw";
const char* const ListHint = "'usbi2c-cli list' shows the bridges";

std::string IdsText(std::uint16_t vendorId, std::uint16_t productId) {
  // Four digits, a colon, four digits and the terminator take 10 of the 16 bytes; 0x19D1 and
  // 0x000A give "19d1:000a".
  char text[16];
  std::snprintf(text, sizeof text, "%04x:%04x", vendorId, productId);
  return text;
}

bool IsBridge(std::uint16_t vendorId, std::uint16_t productId) {
  return vendorId == BridgeVendorId && productId == BridgeProductId;
}

BridgeInterface Unopened(const std::string& path, const std::string& text) {
  const OpenRefusal refusal = RefusalFromText(text);
  return {path, false, refusal.reason, refusal.permissionDenied};
}

}  // namespace

std::optional<HidIds> SysfsInterfaceIds(const std::string& sysfsRoot,
                                        const std::string& path) {
  if (!path.starts_with(HidrawPrefix)) return std::nullopt;
  const std::string node = path.substr(std::strlen("/dev/"));
  // A uevent file that cannot be opened makes the first getline fail, so it ends in nullopt just
  // like a file without a HID_ID line.
  std::ifstream uevent(sysfsRoot + "/class/hidraw/" + node + "/device/uevent");
  std::string line;
  while (std::getline(uevent, line)) {
    // HID_ID=BBBB:VVVVVVVV:PPPPPPPP, bus, vendor and product in hexadecimal.
    unsigned bus = 0;
    unsigned vendor = 0;
    unsigned product = 0;
    // All three fields must convert, which passes over the other lines of the file.
    // HID_ID=0003:000019D1:0000000A gives vendor 0x19D1 and product 0x000A; the casts keep the low
    // 16 bits of the eight-digit fields.
    if (std::sscanf(line.c_str(), "HID_ID=%x:%x:%x", &bus, &vendor, &product) == 3) {
      return HidIds{static_cast<std::uint16_t>(vendor),
                    static_cast<std::uint16_t>(product)};
    }
  }
  return std::nullopt;
}

std::optional<std::string> NotHidrawReason(const std::string& sysfsRoot,
                                           const std::string& path) {
#ifdef __linux__
  // stat follows symbolic links, so a link to a hidraw node is judged by the node it points to.
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) {
    return "cannot open " + path + " (" + std::strerror(errno) + ")";
  }
  const auto notHidraw = [&path](const std::string& kind) {
    return path + " is " + kind + ", not a hidraw device";
  };
  // Only a character device gets past this switch; st_rdev below has a meaning for device nodes,
  // not for the other kinds.
  switch (status.st_mode & S_IFMT) {
    case S_IFCHR:
      break;
    case S_IFDIR:
      return notHidraw("a directory");
    case S_IFREG:
      return notHidraw("a regular file");
    case S_IFIFO:
      return notHidraw("a FIFO");
    case S_IFBLK:
      return notHidraw("a block device");
    case S_IFSOCK:
      return notHidraw("a socket");
    default:
      return path + " is not a hidraw device";
  }
  // st_rdev is the number of the device the node stands for, not of the file system holding it.
  // Major 240 and minor 3 give "240:3", the name of the entry under dev/char.
  const std::string number = std::to_string(major(status.st_rdev)) + ":" +
                             std::to_string(minor(status.st_rdev));
  std::error_code error;
  // The link is read, not followed, and the last part of its target names the class: a target
  // ending in "class/hidraw" passes, while /dev/null (1:3) is reported as "a mem character device
  // (1:3)". The error_code overload turns a missing link into a reason instead of an exception.
  const std::filesystem::path subsystem = std::filesystem::read_symlink(
      std::filesystem::path(sysfsRoot) / "dev/char" / number / "subsystem", error);
  if (error) return notHidraw("a character device (" + number + ") of no known class");
  const std::string kind = subsystem.filename().string();
  if (kind == "hidraw") return std::nullopt;
  return notHidraw("a " + kind + " character device (" + number + ")");
#else
  (void)sysfsRoot;
  (void)path;
  return std::nullopt;
#endif
}

std::optional<HidIds> DevicePathIds(const std::string& path) {
  // \\?\hid#vid_19d1&pid_000a#..., in either case.
  std::string lower = path;
  // The cast to unsigned char is needed because tolower is undefined for negative values, which a
  // plain char above 0x7F can have.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Takes exactly four hexadecimal digits. Each is checked first because strtoul alone would also
  // accept a sign or leading blanks and would stop quietly at a bad character.
  const auto hex4 = [&lower](std::size_t at) -> std::optional<std::uint16_t> {
    if (at + 4 > lower.size()) return std::nullopt;
    for (std::size_t i = at; i < at + 4; ++i) {
      if (!std::isxdigit(static_cast<unsigned char>(lower[i]))) return std::nullopt;
    }
    return static_cast<std::uint16_t>(
        std::strtoul(lower.substr(at, 4).c_str(), nullptr, 16));
  };
  for (std::size_t at = lower.find("vid_"); at != std::string::npos;
       at = lower.find("vid_", at + 1)) {
    const auto vendor = hex4(at + 4);
    // In "vid_19d1&pid_000a" the vendor digits start at +4, "&pid_" at +8 and the product digits
    // at +13. The vendor test must come first: it proves that at + 8 is within the string, and
    // compare throws beyond the end. A failed match goes on to the next "vid_".
    if (!vendor || lower.compare(at + 8, 5, "&pid_") != 0) continue;
    if (const auto product = hex4(at + 13)) return HidIds{*vendor, *product};
  }
  return std::nullopt;
}

std::vector<BridgeInterface> SurveyBridges(HidPlatform& hid,
                                           const InterfaceIdLookup& lookup) {
  std::vector<BridgeInterface> bridges;
  for (const std::string& path : hid.Enumerate()) {
    const HidHandle handle = OpenDevicePath(hid, path);
    if (handle == NoDevice) {
      // The text is fetched before the lookup runs, so that it still belongs to the failed open.
      const std::string text = hid.LastErrorText();
      // With an empty lookup, or one that knows nothing, the interface is left out, since nothing
      // then shows it to be a bridge.
      const std::optional<HidIds> ids = lookup ? lookup(path) : std::nullopt;
      if (ids && IsBridge(ids->vendorId, ids->productId)) {
        bridges.push_back(Unopened(path, text));
      }
      continue;
    }
    std::uint16_t vendor = 0;
    std::uint16_t product = 0;
    if (hid.GetAttributes(handle, vendor, product) && IsBridge(vendor, product)) {
      bridges.push_back({path, true, "", false});
    }
    // Closed whether it matched or not: the survey hands out descriptions, and a caller that wants
    // the bridge must open it again.
    hid.Close(handle);
  }
  return bridges;
}

std::string NoBridgeFound() {
  return "no bridge found (USB " + IdsText(BridgeVendorId, BridgeProductId) +
         "); plug it in";
}

HidHandle OpenBridge(HidPlatform& hid, const std::optional<std::string>& path,
                     const InterfaceIdLookup& lookup,
                     const DevicePathCheck& pathCheck) {
  // A given path is final: each failure below throws, and none falls back to searching for another
  // bridge.
  if (path) {
    if (pathCheck) {
      if (const std::optional<std::string> reason = pathCheck(*path)) {
        throw NoBridgeError(*reason + "; " + ListHint);
      }
    }
    const HidHandle handle = OpenDevicePath(hid, *path);
    if (handle == NoDevice) {
      const BridgeInterface bridge = Unopened(*path, hid.LastErrorText());
      throw NoBridgeError("cannot open " + *path + " (" + bridge.reason +
                          "); " + AccessAdvice(bridge));
    }
    std::uint16_t vendor = 0;
    std::uint16_t product = 0;
    if (!hid.GetAttributes(handle, vendor, product) || !IsBridge(vendor, product)) {
      // The handle has no other owner yet, so it must be closed before the throw or it would leak.
      hid.Close(handle);
      throw NoBridgeError(*path + " is not a bridge (" + IdsText(vendor, product) +
                          ", not " + IdsText(BridgeVendorId, BridgeProductId) +
                          "); " + ListHint);
    }
    // From here the caller owns the handle and has to close it.
    return handle;
  }
  HidHandle handle = NoDevice;
  if (FindDevice(hid, BridgeVendorId, BridgeProductId, handle)) return handle;
  // Reached only when the search found nothing it could use. The first bridge in enumeration order
  // that refused to open supplies the error, which tells the user more than "no bridge found"
  // would.
  for (const BridgeInterface& bridge : SurveyBridges(hid, lookup)) {
    if (!bridge.opened) {
      throw NoBridgeError("the bridge at " + bridge.path + " cannot be opened (" +
                          bridge.reason + "); " + AccessAdvice(bridge));
    }
  }
  throw NoBridgeError(NoBridgeFound() + ", or see 'usbi2c-cli list'");
}
