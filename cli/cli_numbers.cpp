/*
 * Turns typed text into bounded integers. ParseNumber does the reading and reports bad text as an
 * empty optional; NumberArg and AddressArg build on it, add the range and raise a UsageError that
 * quotes the text as typed. Signs, blanks and trailing characters make the text no number.
 */
#include "cli_numbers.h"

#include <cstdio>

#include "cli_errors.h"

std::optional<std::uint32_t> ParseNumber(std::string_view text) {
  unsigned base = 10;
  // A bare "0x" is not longer than two characters, so it stays decimal and fails at the 'x'.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    unsigned digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
    value = value * base + digit;
    // Tested after each digit: the value carried over is at most UINT32_MAX, so the next
    // multiplication by 16 cannot overflow 64 bits.
    if (value > UINT32_MAX) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

std::string Hex2(std::uint32_t value) {
  char text[16];
  // Two digits are the minimum, not a limit: 0x100 prints as "0x100".
  std::snprintf(text, sizeof text, "0x%02x", value);
  return text;
}

std::uint32_t NumberArg(const std::string& what, const std::string& text,
                        std::uint32_t min, std::uint32_t max, bool hexRange) {
  const std::optional<std::uint32_t> value = ParseNumber(text);
  if (!value) {
    throw UsageError(what + " '" + text +
                     "' is not a number; type 0x and hexadecimal digits, or "
                     "decimal digits");
  }
  if (*value < min || *value > max) {
    const auto show = [hexRange](std::uint32_t v) {
      return hexRange ? Hex2(v) : std::to_string(v);
    };
    throw UsageError(what + " " + text + " is outside " + show(min) + " to " +
                     show(max));
  }
  return *value;
}

std::uint8_t AddressArg(const std::string& text, bool allAddresses) {
  const std::optional<std::uint32_t> value = ParseNumber(text);
  if (!value) {
    throw UsageError("address '" + text +
                     "' is not a number; type a 7-bit address such as 0x50");
  }
  const std::uint32_t first = allAddresses ? 0 : FirstUsualAddress;
  const std::uint32_t last = allAddresses ? LastAddress : LastUsualAddress;
  if (*value < first || *value > last) {
    std::string message = "address " + text + " is outside " + Hex2(first) +
                          " to " + Hex2(last) + " (7-bit addresses";
    // Data sheets often give the 8-bit form, the address shifted left with
    // the read/write bit below it.
    const std::uint32_t half = *value / 2;
    // For 0xa0 or 0xa1 the half is 0x50, which is in range and is offered as the hint. 0x100
    // halves to 0x80, beyond the last address, and gets the plain range message.
    if (*value > LastAddress && half >= first && half <= last) {
      throw UsageError(message + "); an 8-bit address? the 7-bit address is " +
                       Hex2(half));
    }
    message += allAddresses ? ")" : "; -a allows 0x00 to 0x7f)";
    throw UsageError(message);
  }
  return static_cast<std::uint8_t>(*value);
}
