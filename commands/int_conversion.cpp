/*
 * Parses text into a signed 32-bit integer without throwing, then wraps that in two forms for
 * callers. TryStrToInt picks the base from the prefix and passes the remaining text to ReadDigits
 * with the limit for that base and sign. StrToInt turns an empty result into ConversionError,
 * StrToIntDef into the fallback.
 */
#include "int_conversion.h"

#include <cstddef>

ConversionError::ConversionError(const std::string& text)
    : std::runtime_error("'" + text + "' is not a valid integer value") {}

namespace {

// Gives -1 for a character that is no hex digit. Letters pass here even in a decimal number;
// ReadDigits refuses them by comparing with the base.
int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads digits of the given base from text[at] to the end. Leading zeros are
// free; the value may not exceed limit. Fails on no digits or any other
// character.
std::optional<std::uint64_t> ReadDigits(const std::string& text,
                                        std::size_t at, int base,
                                        std::uint64_t limit) {
  if (at >= text.size()) return std::nullopt;
  std::uint64_t value = 0;
  for (; at < text.size(); ++at) {
    int digit = HexDigitValue(text[at]);
    if (digit < 0 || digit >= base) return std::nullopt;
    value = value * base + digit;
    // limit is below 2^32, so value never gets near overflow.
    if (value > limit) return std::nullopt;
  }
  return value;
}

}  // namespace

std::optional<std::int32_t> TryStrToInt(const std::string& text) {
  std::size_t at = 0;
  while (at < text.size() && text[at] == ' ') ++at;
  if (at >= text.size()) return std::nullopt;

  // 0 means no hex prefix, since a prefix puts the first digit at index 1 or later.
  std::size_t hexAt = 0;
  if (text[at] == '$' || text[at] == 'x' || text[at] == 'X') {
    hexAt = at + 1;
  } else if (text[at] == '0' && at + 1 < text.size() &&
             (text[at + 1] == 'x' || text[at + 1] == 'X')) {
    hexAt = at + 2;
  }
  if (hexAt != 0) {
    auto value = ReadDigits(text, hexAt, 16, 0xFFFFFFFFu);
    if (!value) return std::nullopt;
    // The bit pattern is kept, so "$FFFFFFFF" gives -1.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(*value));
  }

  bool negative = false;
  if (text[at] == '+' || text[at] == '-') {
    negative = text[at] == '-';
    ++at;
  }
  // The negative range reaches one further: "-2147483648" passes, "2147483648" does not. That
  // magnitude has no positive 32-bit form, so the sign is applied in 64 bits.
  auto magnitude = ReadDigits(text, at, 10, negative ? 2147483648u : 2147483647u);
  if (!magnitude) return std::nullopt;
  std::int64_t value = negative ? -static_cast<std::int64_t>(*magnitude)
                                : static_cast<std::int64_t>(*magnitude);
  return static_cast<std::int32_t>(value);
}

std::int32_t StrToInt(const std::string& text) {
  auto value = TryStrToInt(text);
  if (!value) throw ConversionError(text);
  return *value;
}

std::int32_t StrToIntDef(const std::string& text, std::int32_t fallback) {
  return TryStrToInt(text).value_or(fallback);
}
