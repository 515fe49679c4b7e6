#pragma once
// What the subcommands print, laid out as i2c-tools lays it out.
#include <array>
#include <bitset>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

// One bit per 7-bit address: set where a slave answered.
using AddressSet = std::bitset<128>;

// The addresses first to last.
AddressSet AddressRange(std::uint8_t first, std::uint8_t last);

// The i2cdetect grid: rows of 16 addresses, the address where a slave
// answered, "--" where one was probed and nothing answered, blank where
// nothing was probed.
std::string DetectGrid(const AddressSet& answered, const AddressSet& probed);
// One answering address a line, for scripts; only probed ones, as the grid.
std::string DetectList(const AddressSet& answered, const AddressSet& probed);

// Flushes out; the error line's text when some of the output could not be
// written (a full disk, a closed pipe), with the system's words when the
// flush is what failed.
std::optional<std::string> OutputFailure(std::ostream& out);

// "0x01 0x02 0xff" and a line break, as i2ctransfer prints a read.
std::string ByteValues(const std::vector<std::uint8_t>& bytes);

// The i2cdump table: 16 rows of 16 bytes ("XX" where a byte could not be
// read) and the ASCII column.
using DumpBytes = std::array<std::optional<std::uint8_t>, 256>;
std::string DumpTable(const DumpBytes& bytes);
