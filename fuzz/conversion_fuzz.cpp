// The integer conversion in both forms, and the readers built on it: the
// slave address byte, and the address, data and count texts of "Write" and
// "Read" through a recording host. Each is checked against a model of the
// rule written here: blanks (code 32) only at the start, a sign only before
// decimal digits, "$", "x", "X", "0x" and "0X" before hexadecimal digits, the
// 32-bit limits with hexadecimal taken as a bit pattern, nothing after the
// digits.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "actions.h"
#include "data_array.h"
#include "fuzz_check.h"
#include "fuzz_input.h"
#include "int_conversion.h"

namespace {

constexpr std::string_view DecimalDigits = "0123456789";
constexpr std::string_view HexDigits = "0123456789abcdefABCDEF";
constexpr std::size_t MaxCount = 2047;
const std::string LengthRefusal = "INVAILD MSG LENGTH";

bool AllOf(std::string_view digits, std::string_view allowed) {
  if (digits.empty()) return false;
  for (char c : digits) {
    if (allowed.find(c) == std::string_view::npos) return false;
  }
  return true;
}

// Digits without their leading zeros ("0" for zero), so that a limit is a
// comparison of texts: fewer digits, or as many and not above it.
std::string_view Significant(std::string_view digits) {
  const std::size_t first = digits.find_first_not_of('0');
  return first == std::string_view::npos ? digits.substr(digits.size() - 1)
                                         : digits.substr(first);
}

bool NotAbove(std::string_view digits, std::string_view limit) {
  return digits.size() < limit.size() ||
         (digits.size() == limit.size() && digits <= limit);
}

std::uint64_t ValueOf(std::string_view digits, unsigned base) {
  std::uint64_t value = 0;
  for (char c : digits) {
    const std::size_t d = HexDigits.find(c);
    value = value * base + (d < 16 ? d : d - 6);
  }
  return value;
}

std::optional<std::int32_t> Model(const std::string& text) {
  std::string_view rest = text;
  const std::size_t first = rest.find_first_not_of(' ');
  if (first == std::string_view::npos) return std::nullopt;
  rest.remove_prefix(first);

  for (std::string_view prefix : {"0x", "0X", "$", "x", "X"}) {
    if (!rest.starts_with(prefix)) continue;
    const std::string_view digits = rest.substr(prefix.size());
    if (!AllOf(digits, HexDigits)) return std::nullopt;
    const std::string_view significant = Significant(digits);
    if (significant.size() > 8) return std::nullopt;
    const auto pattern = static_cast<std::uint32_t>(ValueOf(significant, 16));
    return pattern <= 0x7FFFFFFFu
               ? static_cast<std::int32_t>(pattern)
               : static_cast<std::int32_t>(static_cast<std::int64_t>(pattern) - 0x100000000);
  }

  const bool negative = rest.starts_with('-');
  if (negative || rest.starts_with('+')) rest.remove_prefix(1);
  if (!AllOf(rest, DecimalDigits)) return std::nullopt;
  const std::string_view significant = Significant(rest);
  if (!NotAbove(significant, negative ? "2147483648" : "2147483647")) return std::nullopt;
  const auto magnitude = static_cast<std::int64_t>(ValueOf(significant, 10));
  return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

// As an exception's what() carries it: a C string, so a NUL in the text
// ends it there.
std::string Message(const std::string& text) {
  return std::string(("'" + text + "' is not a valid integer value").c_str());
}

// Runs a call that may raise the conversion error; returns its message, or
// nullopt when nothing was raised. Any other exception escapes and crashes.
template <typename Call>
std::optional<std::string> Raised(Call call) {
  try {
    call();
  } catch (const ConversionError& error) {
    return std::string(error.what());
  }
  return std::nullopt;
}

void CheckConversion(const std::string& text) {
  const std::optional<std::int32_t> expected = Model(text);
  FUZZ_CHECK(TryStrToInt(text) == expected, "the conversion follows the rule");
  std::int32_t value = 0;
  const auto raised = Raised([&] { value = StrToInt(text); });
  if (expected) {
    FUZZ_CHECK(!raised && value == *expected, "the raising form yields the value");
  } else {
    FUZZ_CHECK(raised == Message(text), "the raising form names the whole text");
  }
  for (std::int32_t fallback : {0, 100000, -1}) {
    FUZZ_CHECK(StrToIntDef(text, fallback) == expected.value_or(fallback),
               "the form with a default yields it for what cannot be read");
  }
}

void CheckAddress(const std::string& text) {
  const std::optional<std::int32_t> expected = Model("$" + text);
  std::uint8_t address = 0;
  const auto raised = Raised([&] { address = SlaveAddressByte(text); });
  if (expected) {
    FUZZ_CHECK(!raised && address == (static_cast<std::uint32_t>(*expected) & 0xFE),
               "the address byte is the low 8 bits with bit 0 clear");
  } else {
    FUZZ_CHECK(raised == Message("$" + text), "a bad address names \"$\" and the text");
  }
}

struct Sent {
  std::vector<std::uint8_t> request;
  std::uint32_t requestLength;
  std::size_t capacity;
  bool zeroFilled;
};

// Records what an action sends and shows; answers every exchange as the
// input says, keeping to the exchange's contract (a reply within the buffer,
// the buffer untouched on failure).
class RecordingHost : public ActionHost {
 public:
  RecordingHost(bool transferred, std::vector<std::uint8_t> reply)
      : transferred_(transferred), reply_(std::move(reply)) {}

  std::vector<Sent> sent;
  std::vector<std::string> shown;  // every output, in order, by kind

  bool Transfer(const TDataArray& request, std::uint32_t requestLength,
                TDataArray& reply, std::uint32_t& replyLength) override {
    bool zero = true;
    for (std::size_t i = 0; i < reply.size(); ++i) zero = zero && reply[i] == 0;
    sent.push_back({request.bytes(), requestLength, reply.size(), zero});
    if (!transferred_) {
      replyLength = 0xDEAD;  // callers use it only after success
      return false;
    }
    const std::size_t length = std::min(reply_.size(), reply.size());
    for (std::size_t i = 0; i < length; ++i) reply[i] = reply_[i];
    replyLength = static_cast<std::uint32_t>(length);
    return true;
  }
  void SetFrequencyCaption(const std::string& text) override { shown.push_back("freq " + text); }
  void SetCheckCaption(const std::string& text) override { shown.push_back("check " + text); }
  void AppendLogLine(const std::string& text) override { shown.push_back("log " + text); }
  void ShowMessage(const std::string& text) override { shown.push_back("box " + text); }

  // The reply buffer of capacity bytes as the action sees it afterwards.
  std::vector<std::uint8_t> ReplyAsSeen(std::size_t capacity) const {
    std::vector<std::uint8_t> buffer(capacity, 0);
    for (std::size_t i = 0; i < reply_.size() && i < capacity; ++i) buffer[i] = reply_[i];
    return buffer;
  }
  bool Accepted(std::uint8_t code) const {
    return transferred_ && !reply_.empty() && reply_[0] == code;
  }

 private:
  bool transferred_;
  std::vector<std::uint8_t> reply_;
};

std::uint16_t U16At(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

std::string ListLine(const std::vector<std::uint8_t>& bytes, std::size_t from,
                     std::size_t count) {
  std::string line;
  for (std::size_t i = 0; i < count; ++i) {
    char entry[8];
    std::snprintf(entry, sizeof entry, "[0x%02X] ", bytes[from + i]);
    line += entry;
  }
  return line;
}

// The text cut into characters as typed: a byte 0x80..0xBF continues the
// character before it (UTF-8); each character is its own string.
std::vector<std::string> Characters(const std::string& text) {
  std::vector<std::string> characters;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const bool continues = byte >= 0x80 && byte <= 0xBF;
    if (continues && i > 0) {
      characters.back() += text[i];
    } else {
      characters.push_back(text.substr(i, 1));
    }
  }
  return characters;
}

void CheckNothingSent(const RecordingHost& host, const char* why) {
  FUZZ_CHECK(host.sent.empty(), why);
}

void CheckWrite(const std::string& addressText, const std::string& dataText,
                bool transferred, const std::vector<std::uint8_t>& replyBytes) {
  RecordingHost host(transferred, replyBytes);
  const auto raised = Raised([&] { WriteAction(host, addressText, dataText); });

  const std::optional<std::int32_t> address = Model("$" + addressText);
  if (!address) {
    FUZZ_CHECK(raised == Message("$" + addressText), "Write: the address is read first");
    FUZZ_CHECK(host.shown.empty(), "Write: a bad address shows nothing else");
    return CheckNothingSent(host, "Write: nothing is sent for a bad address");
  }
  const std::vector<std::string> characters = Characters(dataText);
  const std::size_t count = characters.size() / 2;
  if (count == 0 || count > MaxCount) {
    FUZZ_CHECK(!raised && host.shown == std::vector<std::string>{"box " + LengthRefusal},
               "Write: a length outside 1 to 2047 pairs is refused");
    return CheckNothingSent(host, "Write: nothing is sent for a bad length");
  }
  std::vector<std::uint8_t> request = {1, static_cast<std::uint8_t>(*address & 0xFE),
                                       static_cast<std::uint8_t>(count),
                                       static_cast<std::uint8_t>(count >> 8)};
  for (std::size_t i = 0; i < count; ++i) {
    const std::string pair = "$" + characters[2 * i] + characters[2 * i + 1];
    const std::optional<std::int32_t> value = Model(pair);
    if (!value) {
      FUZZ_CHECK(raised == Message(pair), "Write: the first bad pair is named");
      FUZZ_CHECK(host.shown.empty(), "Write: a bad pair shows nothing else");
      return CheckNothingSent(host, "Write: nothing is sent for a bad pair");
    }
    FUZZ_CHECK(*value >= 0 && *value <= 0xFF, "two hexadecimal digits make a byte");
    request.push_back(static_cast<std::uint8_t>(*value));
  }
  FUZZ_CHECK(!raised, "Write: nothing is raised for good input");
  FUZZ_CHECK(host.sent.size() == 1, "Write: one exchange");
  const Sent& sent = host.sent.front();
  FUZZ_CHECK(sent.request == request && sent.requestLength == request.size(),
             "Write: the request is code, address, count and the pairs' bytes");
  FUZZ_CHECK(sent.capacity == 6 && sent.zeroFilled, "Write: a zero-filled 6-byte reply buffer");
  const std::string line =
      host.Accepted(1) ? std::to_string(U16At(host.ReplyAsSeen(6), 4)) + " BYTES WRITTEN"
                       : "UNABLE TO WRITE";
  FUZZ_CHECK(host.shown == std::vector<std::string>{"log " + line}, "Write: the one log line");
}

void CheckRead(const std::string& addressText, const std::string& countText,
               bool transferred, const std::vector<std::uint8_t>& replyBytes) {
  RecordingHost host(transferred, replyBytes);
  const auto raised = Raised([&] { ReadAction(host, addressText, countText); });

  const std::optional<std::int32_t> address = Model("$" + addressText);
  if (!address) {
    FUZZ_CHECK(raised == Message("$" + addressText), "Read: the address is read first");
    FUZZ_CHECK(host.shown.empty(), "Read: a bad address shows nothing else");
    return CheckNothingSent(host, "Read: nothing is sent for a bad address");
  }
  const std::optional<std::int32_t> count = Model(countText);
  if (!count) {
    FUZZ_CHECK(raised == Message(countText), "Read: a bad count names the text as typed");
    FUZZ_CHECK(host.shown.empty(), "Read: a bad count shows nothing else");
    return CheckNothingSent(host, "Read: nothing is sent for a bad count");
  }
  FUZZ_CHECK(!raised, "Read: nothing is raised for readable input");
  if (*count < 1 || *count > static_cast<std::int32_t>(MaxCount)) {
    FUZZ_CHECK(host.shown == std::vector<std::string>{"box " + LengthRefusal},
               "Read: a count outside 1 to 2047 is refused");
    return CheckNothingSent(host, "Read: nothing is sent for a bad count");
  }
  const auto c = static_cast<std::size_t>(*count);
  const std::vector<std::uint8_t> request = {2, static_cast<std::uint8_t>(*address & 0xFE),
                                             static_cast<std::uint8_t>(c),
                                             static_cast<std::uint8_t>(c >> 8)};
  FUZZ_CHECK(host.sent.size() == 1, "Read: one exchange");
  const Sent& sent = host.sent.front();
  FUZZ_CHECK(sent.request == request && sent.requestLength == 4,
             "Read: the request is code, address and count");
  FUZZ_CHECK(sent.capacity == c + 6 && sent.zeroFilled,
             "Read: a zero-filled reply buffer of count + 6 bytes");
  const std::vector<std::uint8_t> seen = host.ReplyAsSeen(c + 6);
  const std::size_t got = U16At(seen, 4);
  std::vector<std::string> lines;
  // More bytes named than the buffer holds is taken as no answer.
  if (!host.Accepted(2) || got > c) {
    lines.push_back("log UNABLE TO READ");
  } else {
    lines.push_back("log " + std::to_string(got) + " BYTES READ:");
    if (got != 0) lines.push_back("log " + ListLine(seen, 6, got));
  }
  FUZZ_CHECK(host.shown == lines, "Read: the count line and the data line");
}

}  // namespace

// The input as one text for the conversion and the address; split at NUL
// bytes into the address text, the data or count text, and the answer to the
// exchange (first byte odd: the exchange succeeds; the rest: the reply).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string whole(reinterpret_cast<const char*>(data), size);
  CheckConversion(whole);
  CheckAddress(whole);

  FuzzInput in(data, size);
  const std::string addressText = in.TextUntil('\0');
  const std::string secondText = in.TextUntil('\0');
  const bool transferred = (in.Byte() & 1) != 0;
  const std::string reply = in.Rest();
  const std::vector<std::uint8_t> replyBytes(reply.begin(), reply.end());
  CheckConversion(secondText);
  CheckWrite(addressText, secondText, transferred, replyBytes);
  CheckRead(addressText, secondText, transferred, replyBytes);
  return 0;
}
