#pragma once
// What the subcommands print, laid out as i2c-tools lays it out.
#include <array>
#include <bitset>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// One bit per 7-bit address: set where a slave answered.
using AddressSet = std::bitset<128>;

// The i2cdetect grid: rows of 16 addresses, "--" where nothing answered, the
// address where a slave did, blank outside the range scanned.
std::string DetectGrid(const AddressSet& answered, bool allAddresses);
// One answering address a line, for scripts.
std::string DetectList(const AddressSet& answered, bool allAddresses);

// "0x01 0x02 0xff" and a line break, as i2ctransfer prints a read.
std::string ByteValues(const std::vector<std::uint8_t>& bytes);

// The i2cdump table: 16 rows of 16 bytes ("XX" where a byte could not be
// read) and the ASCII column.
using DumpBytes = std::array<std::optional<std::uint8_t>, 256>;
std::string DumpTable(const DumpBytes& bytes);
