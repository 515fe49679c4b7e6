#pragma once
// Numbers and addresses as typed on the command line: "0x" or "0X" before
// hexadecimal digits, or decimal digits; a leading zero is just a zero, never
// octal. Out-of-range values are usage errors, raised before anything is sent.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

constexpr std::uint8_t FirstUsualAddress = 0x03;
constexpr std::uint8_t LastUsualAddress = 0x77;
constexpr std::uint8_t LastAddress = 0x7F;
// The addresses the bridge's own scan probes; detect checks the others of
// its grid one by one.
constexpr std::uint8_t FirstScannedAddress = 0x08;
constexpr std::uint8_t LastScannedAddress = 0x77;

std::optional<std::uint32_t> ParseNumber(std::string_view text);

// "0x4b" (two lower-case digits, as i2c-tools writes them).
std::string Hex2(std::uint32_t value);

// The number in [min, max]; otherwise a usage error naming what it is, with
// the range in hexadecimal for bytes and registers.
std::uint32_t NumberArg(const std::string& what, const std::string& text,
                        std::uint32_t min, std::uint32_t max,
                        bool hexRange = false);

// A 7-bit address (0x03..0x77, or 0x00..0x7f with allAddresses). An 8-bit
// form (0xa0) is refused with the 7-bit address it stands for.
std::uint8_t AddressArg(const std::string& text, bool allAddresses);

// The bridge's 8-bit form: the address in bits 7..1, bit 0 clear.
constexpr std::uint8_t AddressByte(std::uint8_t address) {
  return static_cast<std::uint8_t>(address << 1);
}
