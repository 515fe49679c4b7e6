#pragma once
// Text to signed 32-bit integer. Skips leading blanks (code 32 only); then
// either a decimal number with an optional sign directly before the digits,
// or a hexadecimal one after "$", "x", "X", "0x" or "0X" (up to FFFFFFFF,
// taken as a 32-bit pattern). Nothing may follow the digits.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

// Raised by StrToInt; its message is "'<text>' is not a valid integer value".
class ConversionError : public std::runtime_error {
 public:
  explicit ConversionError(const std::string& text);
};

std::optional<std::int32_t> TryStrToInt(const std::string& text);
// Raising form.
std::int32_t StrToInt(const std::string& text);
// Form with a default; raises nothing.
std::int32_t StrToIntDef(const std::string& text, std::int32_t fallback);
