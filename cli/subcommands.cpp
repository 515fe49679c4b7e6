/*
 * Holds the subcommands, the table that describes them and the context that gives them a bridge. A
 * run function first reads its operands, then asks the context for the bridge, and prints only
 * after that. The bridge is opened at the first request and kept, so the lines of a script share
 * one session. Scripts depend on that order: in their check pass the request for the bridge throws
 * instead, which ends the line with its operands read and nothing sent or printed.
 */
#include "subcommands.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <limits>
#include <utility>

#include "cli_format.h"
#include "cli_numbers.h"
#include "command_set.h"
#include "exchange_ticker.h"

namespace {

// Rows times row length must equal the 256 entries of DumpBytes, since RunDump copies each row to
// its offset there.
constexpr std::size_t DumpRows = 16;
constexpr std::size_t DumpRowLength = 16;

std::uint16_t CountArg(const std::string& text) {
  return static_cast<std::uint16_t>(NumberArg("count", text, 1, MaxDataCount));
}

// The range is tested before the cast, so no value is cut: 0x100 is an error, not 0x00.
std::uint8_t ByteArg(const std::string& what, const std::string& text) {
  return static_cast<std::uint8_t>(NumberArg(what, text, 0, 0xFF, true));
}

// The bytes of operands [from, end), at most limit of them.
std::vector<std::uint8_t> ByteArgs(const std::vector<std::string>& operands,
                                   std::size_t from, std::size_t limit) {
  // The subtraction is unsigned, so from must not exceed the number of operands. The table's
  // minimum counts see to that: write needs 2 and starts at 1, set needs 3 and starts at 2.
  const std::size_t count = operands.size() - from;
  if (count > limit) {
    throw UsageError(std::to_string(count) + " bytes are more than " +
                     std::to_string(limit) +
                     ", the most one exchange carries; split the data");
  }
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = from; i < operands.size(); ++i) {
    bytes.push_back(ByteArg("byte", operands[i]));
  }
  return bytes;
}

// Runs one exchange; when standard error is a terminal, what the exchange
// reports is shown once it takes long. Nothing else is sent for it, so the
// bus traffic is the same in a pipe.
template <typename Exchange>
auto WithProgress(SubcommandContext& context, const std::string& label,
                  Exchange exchange) {
  if (!context.progress.enabled()) return exchange();
  // Fetched before the ticker starts, so the time spent opening the bridge is not counted as
  // exchange time, and in a script's check pass the exception leaves before a thread exists.
  BridgeSession& session = context.Session();
  ExchangeTicker ticker(context.progress, label);
  // Removes the observer on return and on an exception alike. It is declared after the ticker and
  // so destroyed before it; in the other order the session would keep a callback into a dead
  // ticker.
  struct Observed {
    BridgeSession& session;
    ~Observed() { session.SetObserver({}); }
  } observed{session};
  session.SetObserver(ticker.Observer());
  return exchange();
}

ExitStatus RunList(const CliArguments&, SubcommandContext& context) {
  bool usable = false;
  const std::vector<BridgeInterface> bridges =
      SurveyBridges(context.Hid(), context.ids);
  for (const BridgeInterface& bridge : bridges) {
    context.out << bridge.path << '\t';
    if (bridge.opened) {
      context.out << "ready\n";
      usable = true;
    } else {
      context.out << "cannot be opened: " << bridge.reason << "; "
                  << AccessAdvice(bridge) << '\n';
    }
  }
  if (bridges.empty()) throw NoBridgeError(NoBridgeFound());
  // By now each bridge has its line on the output; the exception adds the error line and exit
  // status 3.
  if (!usable) {
    throw NoBridgeError("none of the bridges listed can be opened; follow the "
                        "advice on its line");
  }
  return ExitOk;
}

// The bridge scans FirstScannedAddress to LastScannedAddress; the rest of
// the grid's range is checked one address at a time, so that every "--"
// stands for an address that was probed.
ExitStatus RunDetect(const CliArguments& args, SubcommandContext& context) {
  const AddressSet grid =
      args.allAddresses ? AddressRange(0, LastAddress)
                        : AddressRange(FirstUsualAddress, LastUsualAddress);
  BridgeSession& session = context.Session();
  // The mask drops answers outside the grid, so the two sets stay comparable.
  AddressSet answered = session.Scan() & grid;
  AddressSet probed =
      AddressRange(FirstScannedAddress, LastScannedAddress) & grid;
  // Without -a this asks 0x03 to 0x07; with -a it asks 0x00 to 0x07 and 0x78 to 0x7f. The 8-bit
  // counter can pass 0x7f, so the loop ends.
  for (std::uint8_t address = 0; address <= LastAddress; ++address) {
    if (!grid[address] || probed[address]) continue;
    if (session.Check(address)) answered.set(address);
    probed.set(address);
  }
  context.out << (args.list ? DetectList(answered, probed)
                            : DetectGrid(answered, probed));
  return ExitOk;
}

ExitStatus RunCheck(const CliArguments& args, SubcommandContext& context) {
  const std::uint8_t address = AddressArg(args.operands[0], args.allAddresses);
  const bool acknowledged = context.Session().Check(address);
  context.out << Hex2(address)
              << (acknowledged ? " acknowledged\n" : " did not acknowledge\n");
  // Silence is an answer here, not an exception: the line is printed either way, and only the
  // status differs. Within a script that status still stops the run.
  return acknowledged ? ExitOk : ExitRefused;
}

ExitStatus RunRead(const CliArguments& args, SubcommandContext& context) {
  const std::uint8_t address = AddressArg(args.operands[0], args.allAddresses);
  // Both operands are read before the lambda asks for the session; an operand read later would
  // escape a script's check pass.
  const std::uint16_t count = CountArg(args.operands[1]);
  const auto bytes =
      WithProgress(context, "read " + Hex2(address),
                   [&] { return context.Session().Read(address, count); });
  context.out << ByteValues(bytes);
  return ExitOk;
}

ExitStatus RunWrite(const CliArguments& args, SubcommandContext& context) {
  const std::uint8_t address = AddressArg(args.operands[0], args.allAddresses);
  const auto bytes = ByteArgs(args.operands, 1, MaxDataCount);
  WithProgress(context, "write " + Hex2(address), [&] {
    context.Session().Write(address, bytes);
  });
  return ExitOk;
}

ExitStatus RunGet(const CliArguments& args, SubcommandContext& context) {
  const std::uint8_t address = AddressArg(args.operands[0], args.allAddresses);
  const std::uint8_t reg = ByteArg("register", args.operands[1]);
  const std::uint16_t count =
      args.operands.size() > 2 ? CountArg(args.operands[2]) : 1;
  // Only the read below shows progress. A refused register write throws here, so no read follows
  // it.
  context.Session().Write(address, {reg});
  const auto bytes =
      WithProgress(context, "read " + Hex2(address),
                   [&] { return context.Session().Read(address, count); });
  context.out << ByteValues(bytes);
  return ExitOk;
}

ExitStatus RunSet(const CliArguments& args, SubcommandContext& context) {
  const std::uint8_t address = AddressArg(args.operands[0], args.allAddresses);
  const std::uint8_t reg = ByteArg("register", args.operands[1]);
  // One byte less than the limit, because the register number goes in front and travels in the
  // same exchange.
  std::vector<std::uint8_t> bytes = ByteArgs(args.operands, 2, MaxDataCount - 1);
  bytes.insert(bytes.begin(), reg);
  WithProgress(context, "write " + Hex2(address), [&] {
    context.Session().Write(address, bytes);
  });
  return ExitOk;
}

ExitStatus RunDump(const CliArguments& args, SubcommandContext& context) {
  const std::uint8_t address = AddressArg(args.operands[0], args.allAddresses);
  const std::string label = "dump " + Hex2(address);
  // Asked for before the first progress line, so a script's check pass draws nothing.
  BridgeSession& session = context.Session();
  DumpBytes bytes{};
  std::size_t rowsRead = 0;
  std::string firstRefusal;
  for (std::size_t row = 0; row < DumpRows; ++row) {
    context.progress.Show(label + ": row " + std::to_string(row + 1) + " of " +
                          std::to_string(DumpRows));
    // The last row starts at 15 * 16 = 240 (0xf0), so the offset fits the one register byte.
    const auto first = static_cast<std::uint8_t>(row * DumpRowLength);
    try {
      session.Write(address, {first});
      const auto data = session.Read(address, DumpRowLength);
      // Reached only when both exchanges succeeded. A refused row leaves its 16 entries empty, and
      // DumpTable shows those as "XX".
      std::copy(data.begin(), data.end(), bytes.begin() + first);
      ++rowsRead;
    } catch (const NotAcknowledgedError& refusal) {
      // A register the slave does not have; the row shows "XX".
      if (firstRefusal.empty()) firstRefusal = refusal.what();
    }
  }
  context.progress.Clear();
  // With no row read, a table of nothing but "XX" would look like a success, so the first refusal
  // is raised again as the failure.
  if (rowsRead == 0) throw NotAcknowledgedError(firstRefusal);
  context.out << DumpTable(bytes);
  return ExitOk;
}

ExitStatus RunClock(const CliArguments& args, SubcommandContext& context) {
  if (args.operands.empty()) {
    context.out << context.Session().Clock() << " Hz\n";
    return ExitOk;
  }
  const std::string& text = args.operands[0];
  const std::optional<std::uint32_t> frequency = ParseNumber(text);
  if (!frequency) {
    throw UsageError("frequency '" + text +
                     "' is not a number; type hertz in decimal, or 0x and "
                     "hexadecimal digits");
  }
  // Rounded as the window rounds; the period's odd tick is dropped.
  const std::uint32_t halfPeriod = *frequency == 0 ? 0 : HalfPeriodFor(*frequency);
  if (!HalfPeriodAccepted(halfPeriod)) {
    throw UsageError(text + " Hz is outside " + std::to_string(LowestSclFrequency) +
                     " to " + std::to_string(HighestSclFrequency) + " Hz");
  }
  // Prints what SetClock returns rather than the frequency typed, since the two can differ by
  // rounding.
  context.out << context.Session().SetClock(static_cast<std::uint16_t>(halfPeriod))
              << " Hz\n";
  return ExitOk;
}

// Thrown by the context while a script is only checked, once a line's
// subcommand has read its operands and asks for the bridge.
struct OperandsAccepted {};

struct ScriptLine {
  // Counts skipped lines too, so that messages name the line as an editor numbers it.
  std::size_t number;  // from 1
  std::vector<std::string> words;
};

// The lines that hold a subcommand: not blank, not a '#' comment.
std::vector<ScriptLine> ReadScript(std::istream& input) {
  std::vector<ScriptLine> lines;
  std::string text;
  for (std::size_t number = 1; std::getline(input, text); ++number) {
    std::vector<std::string> words;
    // A carriage return is a blank, so that scripts saved with CRLF work.
    const char* const blanks = " \t\r";
    // For "get 0x50" the first pass takes 0 to 3 and the second starts at 4 with no blank after
    // it. The end is then npos, substr takes the rest, and the next search finds nothing and
    // leaves the loop. There is no quoting, so a word cannot hold a blank.
    for (std::size_t end = 0;;) {
      const std::size_t begin = text.find_first_not_of(blanks, end);
      if (begin == std::string::npos) break;
      end = text.find_first_of(blanks, begin);
      words.push_back(text.substr(begin, end - begin));
    }
    // A '#' counts only at the start of the first word; later in a line it is an operand like
    // others.
    if (words.empty() || words.front().starts_with('#')) continue;
    lines.push_back({number, std::move(words)});
  }
  return lines;
}

std::string Joined(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& word : words) text += (text.empty() ? "" : " ") + word;
  return text;
}

// The line's arguments and subcommand, or a usage error without the line's
// number.
std::pair<CliArguments, const Subcommand*> ScriptCommand(
    const std::vector<std::string>& words) {
  // Each line is parsed on its own, so -a or --list holds for its line only and is not inherited
  // from the command line.
  CliArguments args = ParseArguments(words);
  if (args.sim || args.devicePath) {
    throw UsageError("--device and --sim belong on the command line, before "
                     "'run', not in the script");
  }
  if (args.help || args.version) {
    throw UsageError("help and version options belong on the command line, "
                     "not in the script");
  }
  if (args.subcommand.empty()) throw UsageError("no subcommand given");
  const Subcommand* subcommand = FindSubcommand(args.subcommand);
  if (subcommand == nullptr) {
    throw UsageError("unknown subcommand '" + args.subcommand +
                     "'; see 'usbi2c-cli --help'");
  }
  // Refusing run here keeps a script from starting itself again without end.
  if (std::string(subcommand->name) == "run") {
    throw UsageError("run cannot stand in a script; put the lines of that "
                     "script here");
  }
  try {
    CheckShape(*subcommand, args);
  } catch (const UsageError& error) {
    throw UsageError(args.subcommand + ": " + error.what());
  }
  return {std::move(args), subcommand};
}

// Runs one line; a failure comes out as a CliError of the line's exit
// status whose text starts with the line's number.
void RunScriptLine(const ScriptLine& line, SubcommandContext& context) {
  const std::string where = "line " + std::to_string(line.number) + ": ";
  ExitStatus status = ExitOk;
  try {
    const auto [args, subcommand] = ScriptCommand(line.words);
    try {
      status = subcommand->run(args, context);
    } catch (const UsageError& error) {
      throw UsageError(args.subcommand + ": " + error.what());
    }
  } catch (const OperandsAccepted&) {
    return;
  } catch (const CliError& error) {
    // Thrown as a plain CliError even for a usage error: the status is kept, but RunArguments then
    // does not put "run: " in front of the line number.
    throw CliError(error.status(), where + error.what());
  }
  // Flushed after each line, so results appear as the script goes, and lost output stops it before
  // the next line reaches the bus.
  if (const std::optional<std::string> failure = OutputFailure(context.out)) {
    throw CliError(ExitRefused, where + *failure);
  }
  // Covers subcommands that return a failure instead of throwing it, such as check.
  if (status != ExitOk) {
    throw CliError(status, where + Joined(line.words) + " ended with exit status " +
                               std::to_string(status) + "; the script stops there");
  }
}

// Every line is checked before the first one runs, so a mistyped line sends
// nothing at all; then the lines run in order on the one open bridge.
ExitStatus RunScript(const CliArguments& args, SubcommandContext& context) {
  const std::string& name = args.operands[0];
  std::ifstream file;
  if (name != "-") {
    file.open(name);
    if (!file) {
      throw UsageError("cannot open " + name + " (" + std::strerror(errno) + ")");
    }
  } else if (context.in == nullptr) {
    throw UsageError("no standard input to read the script from");
  }
  std::istream& input = name == "-" ? *context.in : file;
  // The whole script is read before the first line is checked, so a read error is found while the
  // bus is still untouched.
  const std::vector<ScriptLine> lines = ReadScript(input);
  // Tests bad and not fail, because reaching the end of the input sets the fail bit as well.
  if (input.bad()) {
    throw UsageError("reading " + name + " failed (" + std::strerror(errno) + ")");
  }
  context.checkOnly = true;
  // Runs the same functions as the real pass, so the checks cannot drift from the execution. It
  // relies on each of them asking for the bridge before it sends or prints.
  for (const ScriptLine& line : lines) RunScriptLine(line, context);
  context.checkOnly = false;
  for (const ScriptLine& line : lines) RunScriptLine(line, context);
  return ExitOk;
}

// Lifts the limit on the operand count; ByteArgs then sets the real limit for write and set.
constexpr std::size_t Unbounded = std::numeric_limits<std::size_t>::max();

// The single source for lookup, shape checks and both help texts, so a new row is enough to make a
// subcommand reachable. The two numbers are the least and most operands; the flags after them
// allow -a and --list. detect allows -a although it has no ADDR, because the option widens its
// grid.
const Subcommand Table[] = {
    {"list", "", "the bridges present, and those that cannot be opened",
     "Lists every HID interface with the bridge's IDs (USB 19d1:000a): its path\n"
     "and \"ready\", or why it cannot be opened and what to do. A path goes to\n"
     "--device. Exit status 3 when no bridge can be opened.\n",
     0, 0, false, false, RunList},
    {"detect", "[--list]", "scan the bus; the grid of answering addresses",
     "Has the bridge scan the bus and prints the 7-bit addresses in rows of 16:\n"
     "\"--\" where nothing answered, the address where a slave did. The grid\n"
     "holds 0x03 to 0x77, with -a 0x00 to 0x7f; the bridge scans 0x08 to 0x77,\n"
     "and the other addresses of the grid are asked one by one, as check does.\n"
     "  --list  one answering address a line, for scripts\n",
     0, 0, true, true, RunDetect},
    {"check", "ADDR", "exit status 0 when ADDR acknowledges, 1 when not",
     "Asks whether the slave at ADDR acknowledges its address. Prints the\n"
     "answer; the exit status is 0 when it acknowledged, 1 when not.\n",
     1, 1, true, false, RunCheck},
    {"read", "ADDR COUNT", "read COUNT bytes (1 to 2047)",
     "One read exchange of COUNT bytes (1 to 2047) from ADDR; prints them as\n"
     "0x.. values on one line.\n",
     2, 2, true, false, RunRead},
    {"write", "ADDR BYTE...", "write the bytes (1 to 2047)",
     "One write exchange of the bytes (1 to 2047, each 0x00 to 0xff) to ADDR.\n"
     "Prints nothing; exit status 1 when a byte was not acknowledged.\n",
     2, Unbounded, true, false, RunWrite},
    {"get", "ADDR REG [COUNT]", "write REG, stop, read COUNT bytes (default 1)",
     "A register read: writes the register number REG to ADDR, then reads\n"
     "COUNT bytes (default 1, at most 2047) and prints them as 0x.. values.\n"
     "The bridge has no combined write-then-read, so a stop condition, not a\n"
     "repeated start, falls between the two exchanges; a slave that needs the\n"
     "repeated start cannot be read this way.\n",
     2, 3, true, false, RunGet},
    {"set", "ADDR REG BYTE...", "write the bytes from register REG on",
     "A register write: one write exchange of REG followed by the bytes (1 to\n"
     "2046, each 0x00 to 0xff) to ADDR.\n",
     3, Unbounded, true, false, RunSet},
    {"dump", "ADDR", "the 256 bytes behind the register pointer, as a table",
     "Reads 256 bytes through the register pointer, 16 rows of one register\n"
     "write and a 16-byte read each, and prints them in 16 columns with an\n"
     "ASCII column (\".\" for 0x00 and 0xff, \"?\" for other unprintables).\n"
     "A row the slave does not acknowledge shows \"XX\".\n",
     1, 1, true, false, RunDump},
    {"clock", "[HZ]", "show the bus clock, or set it (500 to 1008403 Hz)",
     "Without HZ: shows the bus clock the bridge runs at. With HZ (500 to\n"
     "1008403): sets the clock to the nearest the bridge can make (half-periods\n"
     "of whole 1/60 MHz ticks) and shows the clock it reports back.\n",
     0, 1, false, false, RunClock},
    {"run", "FILE", "the subcommands in FILE, one a line, on one open bridge",
     "Runs the subcommands written in FILE ('-' for standard input), one a\n"
     "line with its operands and options (-a, --list), on the bridge opened\n"
     "once; --sim keeps its EEPROM and registers from line to line. Words are\n"
     "split on blanks; blank lines and lines starting with '#' are skipped.\n"
     "--device and --sim go on the command line, before run. The subcommand\n"
     "and operands of every line are checked before the first line runs, so\n"
     "a mistyped line sends nothing. The script stops at the first line that\n"
     "fails, names it (\"line 3: write 0x50: ...\") and exits with its status.\n"
     "A script of two lines:\n"
     "  set 0x50 0x00 0xde 0xad\n"
     "  get 0x50 0x00 2\n",
     1, 1, false, false, RunScript},
};

const char* const CommonHelp =
    "\n"
    "Options:\n"
    "  --device PATH  the bridge at the hidraw node PATH (from 'usbi2c-cli\n"
    "                 list'); without it the first bridge found\n"
    "  --sim          the built-in simulated bridge, in place of --device: a\n"
    "                 register file at 0x20, a temperature sensor at 0x48, an\n"
    "                 EEPROM at 0x50\n"
    "  -a             allow every 7-bit address, 0x00 to 0x7f\n"
    "  -y             accepted and ignored, as in i2c-tools: nothing is asked\n"
    "  -h, --help     this help; 'usbi2c-cli SUBCOMMAND --help' for one\n"
    "  -V, --version  the version\n"
    "\n"
    "ADDR is a 7-bit address, 0x03 to 0x77 (an 8-bit one such as 0xa0 is\n"
    "refused with its 7-bit address). Numbers are hexadecimal after 0x,\n"
    "otherwise decimal; a leading zero does not make them octal.\n"
    "Exit status: 0 success, 1 the bus or the bridge said no, 2 usage error,\n"
    "3 no bridge found or not permitted to open it.\n";

}  // namespace

HidPlatform& SubcommandContext::Hid() {
  if (checkOnly) throw OperandsAccepted{};
  // The source is called once and its result kept, since another call could replace the backend
  // that an open session uses.
  if (hid_ == nullptr) hid_ = &hidSource_();
  return *hid_;
}

BridgeSession& SubcommandContext::Session() {
  if (checkOnly) throw OperandsAccepted{};
  // If opening throws, the session stays empty and nothing half-opened is kept.
  if (!session_) {
    HidPlatform& hid = Hid();
    session_.emplace(hid, OpenBridge(hid, devicePath_, ids, pathCheck), exchange_);
  }
  return *session_;
}

// Tests only what the table can tell: option use and operand count. Operand values are left to the
// run functions.
void CheckShape(const Subcommand& subcommand, const CliArguments& args) {
  const std::string name = subcommand.name;
  const std::string help = "; see 'usbi2c-cli " + name + " --help'";
  if (args.allAddresses && !subcommand.takesAddress) {
    throw UsageError("-a does not apply, " + name + " takes no address" + help);
  }
  if (args.list && !subcommand.takesList) {
    throw UsageError("--list belongs to detect" + help);
  }
  const std::size_t given = args.operands.size();
  if (given < subcommand.minOperands) {
    throw UsageError("missing operands; it takes " +
                     std::string(subcommand.operands) + help);
  }
  if (given > subcommand.maxOperands) {
    // maxOperands is also the index of the first surplus operand: read takes 2, so with three
    // given operands[2] is named. The test above ensures that it exists.
    throw UsageError("'" + args.operands[subcommand.maxOperands] +
                     "' is one operand too many" + help);
  }
}


std::span<const Subcommand> Subcommands() { return Table; }

// The match is exact, without abbreviations. The pointer leads into the static table and stays
// valid for the whole run.
const Subcommand* FindSubcommand(const std::string& name) {
  for (const Subcommand& subcommand : Table) {
    if (name == subcommand.name) return &subcommand;
  }
  return nullptr;
}

std::string ProgramHelp() {
  std::string help =
      "Usage: usbi2c-cli [--device PATH | --sim] SUBCOMMAND [-a] OPERANDS...\n"
      "Drives the USB-to-I2C bridge (USB 19d1:000a) from the command line.\n"
      "\n"
      "Subcommands:\n";
  for (const Subcommand& subcommand : Table) {
    std::string synopsis = std::string(subcommand.name) + " " + subcommand.operands;
    // Pads to 24 columns so that the summaries line up; a synopsis of 24 characters or more still
    // gets one blank after it.
    synopsis.resize(std::max<std::size_t>(synopsis.size() + 1, 24), ' ');
    help += "  " + synopsis + subcommand.summary + "\n";
  }
  return help + CommonHelp;
}

std::string SubcommandHelp(const Subcommand& subcommand) {
  std::string help = "Usage: usbi2c-cli [--device PATH | --sim] ";
  help += subcommand.name;
  if (subcommand.takesAddress) help += " [-a]";
  // Skipped for subcommands without operands, which would otherwise leave a trailing blank.
  if (*subcommand.operands != '\0') help += std::string(" ") + subcommand.operands;
  return help + "\n" + subcommand.details + CommonHelp;
}
