/*
 * Builds the printed text as whole strings from address sets and byte arrays and leaves the
 * writing to the caller. The grid and the dump share one column header, so their row labels and
 * cells must keep its spacing: four characters of label, then three for each column. OutputFailure
 * stands apart and asks afterwards whether the stream took the text.
 */
#include "cli_format.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli_numbers.h"

namespace {

const char* const ColumnHeader =
    "     0  1  2  3  4  5  6  7  8  9  a  b  c  d  e  f";

std::string RowLabel(std::size_t row) {
  char label[8];
  std::snprintf(label, sizeof label, "%02zx: ", row);
  return label;
}

std::string Cell(unsigned value) {
  char cell[8];
  std::snprintf(cell, sizeof cell, "%02x ", value);
  return cell;
}

char AsciiOf(std::optional<std::uint8_t> byte) {
  if (!byte) return 'X';
  // These two are tested before the range check below, which would otherwise show both as '?'.
  if (*byte == 0x00 || *byte == 0xFF) return '.';
  if (*byte < 0x20 || *byte > 0x7E) return '?';
  return static_cast<char>(*byte);
}

}  // namespace

AddressSet AddressRange(std::uint8_t first, std::uint8_t last) {
  AddressSet range;
  // The bitset throws std::out_of_range for an address above 127; first greater than last gives an
  // empty set.
  for (unsigned address = first; address <= last; ++address) range.set(address);
  return range;
}

std::string DetectGrid(const AddressSet& answered, const AddressSet& probed) {
  std::string text = ColumnHeader;
  text += '\n';
  for (std::size_t row = 0; row < answered.size(); row += 16) {
    text += RowLabel(row);
    for (std::size_t address = row; address < row + 16; ++address) {
      // Being probed is tested first, so an answer outside the probed set stays blank.
      if (!probed[address]) {
        text += "   ";
      } else if (answered[address]) {
        text += Cell(static_cast<unsigned>(address));
      } else {
        text += "-- ";
      }
    }
    text += '\n';
  }
  return text;
}

std::string DetectList(const AddressSet& answered, const AddressSet& probed) {
  std::string text;
  for (std::size_t address = 0; address < answered.size(); ++address) {
    if (answered[address] && probed[address]) {
      text += Hex2(static_cast<std::uint32_t>(address)) + '\n';
    }
  }
  return text;
}

std::string ByteValues(const std::vector<std::uint8_t>& bytes) {
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i != 0) text += ' ';
    text += Hex2(bytes[i]);
  }
  return text + '\n';
}

std::string DumpTable(const DumpBytes& bytes) {
  std::string text = ColumnHeader;
  text += "    0123456789abcdef\n";
  for (std::size_t row = 0; row < bytes.size(); row += 16) {
    text += RowLabel(row);
    for (std::size_t i = row; i < row + 16; ++i) {
      text += bytes[i] ? Cell(*bytes[i]) : "XX ";
    }
    text += "   ";
    for (std::size_t i = row; i < row + 16; ++i) text += AsciiOf(bytes[i]);
    text += '\n';
  }
  return text;
}

std::optional<std::string> OutputFailure(std::ostream& out) {
  const char* const what = "write error on standard output";
  // A stream that had failed before this call gets the plain message, because errno may have
  // changed since then.
  if (!out) return what;
  // Cleared so that a value left by an earlier call is not reported as the reason for this flush;
  // still zero after a failure means no reason is known.
  errno = 0;
  out.flush();
  if (out) return std::nullopt;
  if (errno == 0) return what;
  return std::string(what) + ": " + std::strerror(errno);
}
