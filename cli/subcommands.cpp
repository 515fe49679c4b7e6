#include "subcommands.h"

#include <algorithm>
#include <limits>

#include "cli_format.h"
#include "cli_numbers.h"
#include "command_set.h"
#include "exchange_ticker.h"

namespace {

constexpr std::size_t DumpRows = 16;
constexpr std::size_t DumpRowLength = 16;

std::uint16_t CountArg(const std::string& text) {
  return static_cast<std::uint16_t>(NumberArg("count", text, 1, MaxDataCount));
}

std::uint8_t ByteArg(const std::string& what, const std::string& text) {
  return static_cast<std::uint8_t>(NumberArg(what, text, 0, 0xFF, true));
}

// The bytes of operands [from, end), at most limit of them.
std::vector<std::uint8_t> ByteArgs(const std::vector<std::string>& operands,
                                   std::size_t from, std::size_t limit) {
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
  BridgeSession& session = context.Session();
  ExchangeTicker ticker(context.progress, label);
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
  if (!usable) {
    throw NoBridgeError("none of the bridges listed can be opened; follow the "
                        "advice on its line");
  }
  return ExitOk;
}

ExitStatus RunDetect(const CliArguments& args, SubcommandContext& context) {
  const AddressSet answered = context.Session().Scan();
  context.out << (args.list ? DetectList(answered, args.allAddresses)
                            : DetectGrid(answered, args.allAddresses));
  return ExitOk;
}

ExitStatus RunCheck(const CliArguments& args, SubcommandContext& context) {
  const std::uint8_t address = AddressArg(args.operands[0], args.allAddresses);
  const bool acknowledged = context.Session().Check(address);
  context.out << Hex2(address)
              << (acknowledged ? " acknowledged\n" : " did not acknowledge\n");
  return acknowledged ? ExitOk : ExitRefused;
}

ExitStatus RunRead(const CliArguments& args, SubcommandContext& context) {
  const std::uint8_t address = AddressArg(args.operands[0], args.allAddresses);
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
  BridgeSession& session = context.Session();
  DumpBytes bytes{};
  std::size_t rowsRead = 0;
  std::string firstRefusal;
  for (std::size_t row = 0; row < DumpRows; ++row) {
    context.progress.Show(label + ": row " + std::to_string(row + 1) + " of " +
                          std::to_string(DumpRows));
    const auto first = static_cast<std::uint8_t>(row * DumpRowLength);
    try {
      session.Write(address, {first});
      const auto data = session.Read(address, DumpRowLength);
      std::copy(data.begin(), data.end(), bytes.begin() + first);
      ++rowsRead;
    } catch (const NotAcknowledgedError& refusal) {
      // A register the slave does not have; the row shows "XX".
      if (firstRefusal.empty()) firstRefusal = refusal.what();
    }
  }
  context.progress.Clear();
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
  context.out << context.Session().SetClock(static_cast<std::uint16_t>(halfPeriod))
              << " Hz\n";
  return ExitOk;
}

constexpr std::size_t Unbounded = std::numeric_limits<std::size_t>::max();

const Subcommand Table[] = {
    {"list", "", "the bridges present, and those that cannot be opened",
     "Lists every HID interface with the bridge's IDs (USB 19d1:000a): its path\n"
     "and \"ready\", or why it cannot be opened and what to do. A path goes to\n"
     "--device. Exit status 3 when no bridge can be opened.\n",
     0, 0, false, false, RunList},
    {"detect", "[--list]", "scan the bus; the grid of answering addresses",
     "Has the bridge scan the bus and prints the 7-bit addresses in rows of 16:\n"
     "\"--\" where nothing answered, the address where a slave did. Addresses\n"
     "outside 0x03 to 0x77 stay blank unless -a is given.\n"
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
};

const char* const CommonHelp =
    "\n"
    "Options:\n"
    "  --device PATH  the bridge at PATH (from 'usbi2c-cli list'); without it\n"
    "                 the first bridge found\n"
    "  --sim          the built-in simulated bridge: a register file at 0x20,\n"
    "                 a temperature sensor at 0x48, an EEPROM at 0x50\n"
    "  -a             allow every 7-bit address, 0x00 to 0x7f\n"
    "  -h, --help     this help; 'usbi2c-cli SUBCOMMAND --help' for one\n"
    "  --version      the version\n"
    "\n"
    "ADDR is a 7-bit address, 0x03 to 0x77. Numbers are hexadecimal after 0x,\n"
    "otherwise decimal; a leading zero does not make them octal.\n"
    "Exit status: 0 success, 1 the bus or the bridge said no, 2 usage error,\n"
    "3 no bridge found or not permitted to open it.\n";

}  // namespace

HidPlatform& SubcommandContext::Hid() {
  if (hid_ == nullptr) hid_ = &hidSource_();
  return *hid_;
}

BridgeSession& SubcommandContext::Session() {
  if (!session_) {
    HidPlatform& hid = Hid();
    session_.emplace(hid, OpenBridge(hid, devicePath_, ids), exchange_);
  }
  return *session_;
}

std::span<const Subcommand> Subcommands() { return Table; }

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
    synopsis.resize(std::max<std::size_t>(synopsis.size() + 1, 24), ' ');
    help += "  " + synopsis + subcommand.summary + "\n";
  }
  return help + CommonHelp;
}

std::string SubcommandHelp(const Subcommand& subcommand) {
  std::string help = "Usage: usbi2c-cli [--device PATH | --sim] ";
  help += subcommand.name;
  if (subcommand.takesAddress) help += " [-a]";
  if (*subcommand.operands != '\0') help += std::string(" ") + subcommand.operands;
  return help + "\n" + subcommand.details + CommonHelp;
}
