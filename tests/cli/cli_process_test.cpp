// usbi2c-cli run as a process against the simulated bridge: what every
// subcommand prints, its exit status, and the refusals of bad input.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Starts the built program as a child process, feeds its standard input and compares exit status,
// standard output and standard error with expected text. RunProgram does this for the whole file:
// it wires the three streams, drains both outputs until they end, then reaps the child and fills
// an Outcome. The rows of Case go through one parameterised test body, while the CliProgramTest
// tests call RunProgram themselves, some with a Launch that changes the streams. The simulated
// bridge lives and dies with its process, so state carries over between the lines of one script
// but not from one RunProgram call to the next.
struct Outcome {
  // Stays -1 when a pipe or terminal cannot be set up, and is also -1 when a signal ended the
  // child, so a crash cannot pass for an exit status.
  int status = -1;
  std::string out;
  std::string err;
};

// The defaults give the plain case: empty input, which the child sees as an immediate end of file,
// and a pipe for each output.
struct Launch {
  bool errOnTerminal = false;  // standard error on a pseudo-terminal, not a pipe
  std::string input;           // standard input (at most a pipe's buffer)
  const char* outFile = nullptr;  // standard output to this file, not a pipe
};

// Runs the program with args; standard input is launch.input, standard
// output and error go to pipes unless launch says otherwise.
Outcome RunProgram(const std::vector<std::string>& args, const Launch& launch = {}) {
  int outPipe[2];
  int errFds[2];  // [0] read side, [1] the child's standard error
  int inPipe[2];
  if (pipe(outPipe) != 0 || pipe(inPipe) != 0) return {};
  if (launch.errOnTerminal) {
    // Index 0 is the side the test reads and index 1 the terminal the child writes to, the same
    // order that pipe() gives, so the code below treats both alike.
    if (openpty(&errFds[0], &errFds[1], nullptr, nullptr, nullptr) != 0) return {};
  } else if (pipe(errFds) != 0) {
    return {};
  }
  // Written before the fork, while nobody reads yet: input larger than the pipe's buffer would
  // block here for ever.
  if (write(inPipe[1], launch.input.data(), launch.input.size()) !=
      static_cast<ssize_t>(launch.input.size())) {
    return {};
  }
  // Closed before the fork so that the child does not inherit a write end of its own standard
  // input. Otherwise it would never see end of file, and 'run -' would wait for ever.
  close(inPipe[1]);
  const pid_t pid = fork();
  if (pid == 0) {
    if (launch.outFile != nullptr) {
      // Opened without O_CREAT, so the file must already exist. Nothing reaches the output pipe in
      // this case and Outcome::out stays empty.
      dup2(open(launch.outFile, O_WRONLY), STDOUT_FILENO);
    } else {
      dup2(outPipe[1], STDOUT_FILENO);
    }
    dup2(errFds[1], STDERR_FILENO);
    dup2(inPipe[0], STDIN_FILENO);
    close(outPipe[0]);
    close(errFds[0]);
    std::vector<char*> argv;
    std::string program = USBI2C_CLI_PATH;
    argv.push_back(program.data());
    // execv wants pointers to writable characters and args is const. The copies own the text that
    // argv points into, so they must stay alive and unchanged until the call; the null pointer
    // pushed last ends the list.
    std::vector<std::string> copies = args;
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    // Reached when execv has failed. _exit skips the exit handlers and buffered output that the
    // child inherited from the test program; 127 is what a shell reports for a command it cannot
    // run.
    _exit(127);
  }
  // The parent must give up its write sides, or the reads below would not report end of file and
  // the loop would not end.
  close(outPipe[1]);
  close(errFds[1]);
  close(inPipe[0]);
  Outcome outcome;
  // Both outputs are drained together. Reading one to its end first could deadlock as soon as the
  // child fills the other pipe.
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errFds[0], POLLIN, 0}};
  std::string* sinks[2] = {&outcome.out, &outcome.err};
  int open = 2;
  while (open > 0) {
    if (poll(fds, 2, -1) < 0) break;
    for (int i = 0; i < 2; ++i) {
      // poll ignores an entry with a negative descriptor, which is how a finished stream drops
      // out. A hang-up without POLLIN also goes on to read, which then tells whether data or the
      // end is left.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(got));
      } else {  // end of file, or EIO from a terminal whose other side closed
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return outcome;
}

// Takes the list by value and puts the option in front: read 0x50 3 becomes --sim read 0x50 3.
std::vector<std::string> Sim(std::vector<std::string> args) {
  args.insert(args.begin(), "--sim");
  return args;
}

// The simulated bus has slaves at 0x20, 0x48 and 0x50. The cells below 0x03 and above 0x77 are
// blank because plain detect does not ask those addresses. Their spaces, also at the line ends,
// count in the exact comparison.
const char* const SimGrid =
    "     0  1  2  3  4  5  6  7  8  9  a  b  c  d  e  f\n"
    "00:          -- -- -- -- -- -- -- -- -- -- -- -- -- \n"
    "10: -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- \n"
    "20: 20 -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- \n"
    "30: -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- \n"
    "40: -- -- -- -- -- -- -- -- 48 -- -- -- -- -- -- -- \n"
    "50: 50 -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- \n"
    "60: -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- \n"
    "70: -- -- -- -- -- -- -- --                         \n";

// An erased EEPROM reads 0xff, which shows as a dot in the text column. The 16 rows cover
// registers 0x00 to 0xff; the fourth, for example, starts with "30: ff".
std::string ErasedEepromDump() {
  std::string table =
      "     0  1  2  3  4  5  6  7  8  9  a  b  c  d  e  f    0123456789abcdef\n";
  const char* const rows = "0123456789abcdef";
  for (int row = 0; row < 16; ++row) {
    table += rows[row];
    table += "0: ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff    ................\n";
  }
  return table;
}

struct Case {
  std::vector<std::string> args;
  int status;
  std::string out;  // the whole of standard output
  std::string err;  // a part of standard error; empty: nothing at all
};

// The arguments as the test list shows them: a run of one argument repeated
// is given once with its count ("2048x0"), so a row that sends 2048 bytes
// does not make a name thousands of characters long.
std::vector<std::string> ShownArgs(const std::vector<std::string>& args) {
  std::vector<std::string> shown;
  for (std::size_t i = 0; i < args.size();) {
    std::size_t run = 1;
    while (i + run < args.size() && args[i + run] == args[i]) ++run;
    const std::string arg = args[i].size() > 20 ? "..." : args[i];
    // Runs of one to three are written out and longer ones folded, so four zeros become "4x0". The
    // loop above compares the full arguments, so two different long ones are not merged although
    // both show as "...".
    if (run > 3) {
      shown.push_back(std::to_string(run) + "x" + arg);
    } else {
      shown.insert(shown.end(), run, arg);
    }
    i += run;
  }
  return shown;
}

// GoogleTest finds this function by argument-dependent lookup, so it must stay in the namespace of
// Case. Without it a failing row would be shown as raw bytes instead of its command line.
void PrintTo(const Case& c, std::ostream* os) {
  *os << "usbi2c-cli";
  for (const std::string& arg : ShownArgs(c.args)) *os << ' ' << arg;
}

class CliProcessTest : public ::testing::TestWithParam<Case> {};

TEST_P(CliProcessTest, PrintsAndExitsAsExpected) {
  const Case& c = GetParam();
  const Outcome outcome = RunProgram(c.args);
  EXPECT_EQ(outcome.status, c.status);
  EXPECT_EQ(outcome.out, c.out);
  // An empty err is a strict demand, not a wildcard. A check without an acknowledge falls under it
  // too: it exits with 1 but reports on standard output.
  if (c.err.empty()) {
    EXPECT_EQ(outcome.err, "");
  } else {
    EXPECT_NE(outcome.err.find(c.err), std::string::npos) << outcome.err;
    // One line, the program's name first.
    EXPECT_EQ(outcome.err.rfind("usbi2c-cli: ", 0), 0u) << outcome.err;
    // The first newline must be the last character, which rules out both a second line and a
    // missing line end.
    EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << outcome.err;
  }
}

// "sim_read_0x50_3": the arguments, readable in the test list.
std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  // GoogleTest accepts letters, digits and underscores in a name and wants it unique within one
  // instantiation. Punctuation is dropped, so "--sim" gives "sim_". The index at the end separates
  // rows that look alike and is the whole name, "17", of the row without arguments.
  std::string name;
  for (const std::string& arg : ShownArgs(info.param.args)) {
    // Tested before an argument is added, so the last one added may carry the name past 40
    // characters.
    if (name.size() > 40) break;
    for (char c : arg) {
      // The cast matters because isalnum is undefined for negative values, which a plain char can
      // hold.
      if (std::isalnum(static_cast<unsigned char>(c))) name += c;
    }
    name += '_';
  }
  return name + std::to_string(info.index);
}

// Some rows rest on how numbers are read: "72" is decimal for 0x48, and "010" means ten bytes, not
// an octal eight. A get first writes the register pointer, so its failure on register 4 is
// reported as a write. The clock results fit 60000000 / (2 * ticks) with whole ticks: 85 give
// 352941 Hz for the 350000 asked, and 43 give 697674 Hz for 700000.
INSTANTIATE_TEST_SUITE_P(
    Subcommands, CliProcessTest,
    ::testing::Values(
        Case{Sim({"list"}), 0, "sim:2\tready\n", ""},
        Case{Sim({"detect"}), 0, SimGrid, ""},
        Case{Sim({"detect", "--list"}), 0, "0x20\n0x48\n0x50\n", ""},
        Case{Sim({"check", "0x50"}), 0, "0x50 acknowledged\n", ""},
        Case{Sim({"check", "72"}), 0, "0x48 acknowledged\n", ""},
        Case{Sim({"check", "0x51"}), 1, "0x51 did not acknowledge\n", ""},
        Case{Sim({"read", "0x50", "3"}), 0, "0xff 0xff 0xff\n", ""},
        Case{Sim({"read", "0x50", "010"}), 0,
             "0xff 0xff 0xff 0xff 0xff 0xff 0xff 0xff 0xff 0xff\n", ""},
        Case{Sim({"read", "0x21", "1"}), 1, "", "read 0x21: not acknowledged"},
        Case{Sim({"-a", "read", "0x00", "1"}), 1, "", "read 0x00: not acknowledged"},
        Case{Sim({"write", "0x50", "0", "1", "2"}), 0, "", ""},
        Case{Sim({"write", "0x48", "0", "0x19"}), 1, "", "acknowledged 1 of 2 bytes"},
        Case{Sim({"write", "0x33", "0"}), 1, "", "write 0x33: not acknowledged"},
        Case{Sim({"get", "0x48", "0", "2"}), 0, "0x19 0x80\n", ""},
        Case{Sim({"get", "0x48", "1"}), 0, "0x00\n", ""},
        Case{Sim({"get", "0x48", "3", "2"}), 0, "0x50 0x00\n", ""},
        Case{Sim({"get", "0x48", "4"}), 1, "", "write 0x48: not acknowledged"},
        Case{Sim({"set", "0x20", "0", "0xaa", "0x55"}), 0, "", ""},
        Case{Sim({"set", "0x48", "1", "0x02"}), 0, "", ""},
        Case{Sim({"dump", "0x50"}), 0, ErasedEepromDump(), ""},
        Case{Sim({"dump", "0x30"}), 1, "", "write 0x30: not acknowledged"},
        Case{Sim({"clock"}), 0, "100000 Hz\n", ""},
        Case{Sim({"clock", "400000"}), 0, "400000 Hz\n", ""},
        Case{Sim({"clock", "350000"}), 0, "352941 Hz\n", ""},
        Case{Sim({"clock", "700000"}), 0, "697674 Hz\n", ""},
        Case{Sim({"clock", "1008403"}), 0, "1000000 Hz\n", ""},
        Case{Sim({"clock", "500"}), 0, "500 Hz\n", ""},
        Case{Sim({"-a", "detect", "--list"}), 0, "0x20\n0x48\n0x50\n", ""},
        Case{Sim({"-y", "check", "0x50"}), 0, "0x50 acknowledged\n", ""},
        Case{{"-V"}, 0, "usbi2c-cli " USBI2C_VERSION "\n", ""}),
    CaseName);

// Paths that are no hidraw node never reach hidapi (it crashed on /dev/null).
INSTANTIATE_TEST_SUITE_P(
    DevicePaths, CliProcessTest,
    ::testing::Values(
        Case{{"--device", "/dev/null", "check", "0x48"}, 3, "",
             "not a hidraw device; 'usbi2c-cli list' shows the bridges"},
        Case{{"--device", "/dev/zero", "read", "0x50", "1"}, 3, "", "not a hidraw device"},
        Case{{"--device", "/proc/self/status", "detect"}, 3, "",
             "/proc/self/status is a regular file, not a hidraw device"},
        Case{{"--device", "/", "detect"}, 3, "", "/ is a directory, not a hidraw device"},
        Case{{"--device", "/dev/hidraw-none", "detect"}, 3, "",
             "cannot open /dev/hidraw-none (No such file or directory); 'usbi2c-cli list'"},
        Case{{"--device=" USBI2C_CLI_PATH, "detect"}, 3, "", "is a regular file"},
        // --sim is its own bridge: a path with it is a usage error.
        Case{Sim({"--device", "sim:2", "check", "0x20"}), 2, "",
             "--sim and --device exclude each other"}),
    CaseName);

// These rows exit with 2 for a usage error, where a slave that does not answer gives 1 and an
// unusable device 3. The limits are tried from just outside, such as 499 and 1008404 Hz. 0xa0 is
// 0x50 shifted left by one bit, hence the hint in its message.
INSTANTIATE_TEST_SUITE_P(
    Refusals, CliProcessTest,
    ::testing::Values(
        Case{Sim({"read", "0x78", "1"}), 2, "", "address 0x78 is outside 0x03 to 0x77"},
        Case{Sim({"check", "0x02"}), 2, "", "-a allows 0x00 to 0x7f"},
        Case{Sim({"write", "0x50", "0x100"}), 2, "", "byte 0x100 is outside 0x00 to 0xff"},
        Case{Sim([] {
               // The address is not counted: 2048 data bytes are one more than a write may carry.
               std::vector<std::string> args = {"write", "0x50"};
               args.insert(args.end(), 2048, "0");
               return args;
             }()),
             2, "", "2048 bytes are more than 2047"},
        Case{Sim({"read", "0x50", "0"}), 2, "", "count 0 is outside 1 to 2047"},
        Case{Sim({"read", "0x50", "2048"}), 2, "", "count 2048 is outside 1 to 2047"},
        Case{Sim({"clock", "1008404"}), 2, "", "1008404 Hz is outside 500 to 1008403 Hz"},
        Case{Sim({"clock", "499"}), 2, "", "499 Hz is outside"},
        Case{Sim({"frob"}), 2, "", "unknown subcommand 'frob'"},
        Case{Sim({"get", "0x50"}), 2, "", "get: missing operands; it takes ADDR REG [COUNT]"},
        Case{Sim({"read"}), 2, "", "read: missing operands"},
        Case{Sim({"dump"}), 2, "", "dump: missing operands"},
        Case{Sim({"clock", "1", "2"}), 2, "", "'2' is one operand too many"},
        Case{Sim({"read", "0x50", "-3"}), 2, "", "unknown option '-3'"},
        Case{Sim({"check", "0xa0"}), 2, "",
             "check: address 0xa0 is outside 0x03 to 0x77 (7-bit addresses); an "
             "8-bit address? the 7-bit address is 0x50"},
        Case{Sim({"run"}), 2, "", "run: missing operands; it takes FILE"},
        Case{Sim({"run", "/nonexistent"}), 2, "", "run: cannot open /nonexistent"},
        Case{{}, 2, "", "no subcommand given"}),
    CaseName);

TEST(CliProgramTest, HelpAndVersionGoToStandardOutput) {
  const Outcome version = RunProgram({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "usbi2c-cli " USBI2C_VERSION "\n");

  const Outcome help = RunProgram({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  // Looks for pieces instead of the full text, so the wording around them is free to change while
  // these forms stay listed.
  for (const char* sub : {"list", "detect [--list]", "check ADDR", "read ADDR COUNT",
                          "write ADDR BYTE...", "get ADDR REG [COUNT]",
                          "set ADDR REG BYTE...", "dump ADDR", "clock [HZ]", "run FILE",
                          "--device PATH", "--sim", "-y", "-V, --version", "Exit status"}) {
    EXPECT_NE(help.out.find(sub), std::string::npos) << sub;
  }
  EXPECT_EQ(RunProgram({"-h"}).out, help.out);

  // Help after a subcommand describes that subcommand, and its usage line must come first, which
  // the search at position 0 demands.
  const Outcome get = RunProgram({"get", "--help"});
  EXPECT_EQ(get.status, 0);
  EXPECT_EQ(get.out.rfind("Usage: usbi2c-cli [--device PATH | --sim] get [-a] ADDR REG [COUNT]\n", 0),
            0u)
      << get.out;
  EXPECT_NE(get.out.find("a stop condition"), std::string::npos) << get.out;
}

TEST(CliProgramTest, DeviceThatIsAFifoIsRefusedWithoutOpeningIt) {
  std::string directory =
      (std::filesystem::temp_directory_path() / "usbi2c-cli-XXXXXX").string();
  // mkdtemp replaces the six X in place, so it needs a writable string, and directory holds the
  // real name afterwards.
  ASSERT_NE(mkdtemp(directory.data()), nullptr);
  const std::string fifo = directory + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Opening a FIFO with no writer would block for ever.
  const Outcome outcome = RunProgram({"--device", fifo, "check", "0x48"});
  EXPECT_EQ(outcome.status, 3);
  EXPECT_NE(outcome.err.find(fifo + " is a FIFO, not a hidraw device"), std::string::npos)
      << outcome.err;
  std::filesystem::remove_all(directory);
}

// /dev/full can be opened for writing, but writes to it fail for lack of space. That tests whether
// the program notices output lost after its command has otherwise succeeded.
TEST(CliProgramTest, OutputThatCannotBeWrittenIsAnError) {
  struct Row {
    std::vector<std::string> args;
    std::string input;
    int status;
    const char* err;
  };
  const Row rows[] = {
      {Sim({"detect"}), "", 1, "usbi2c-cli: write error on standard output: No space left on device\n"},
      {{"--version"}, "", 1, "usbi2c-cli: write error on standard output: No space left on device\n"},
      {Sim({"run", "-"}), "check 0x50\ncheck 0x48\n", 1,
       "usbi2c-cli: line 1: write error on standard output: No space left on device\n"},
      // A failure keeps its own status and message.
      {Sim({"read", "0x21", "1"}), "", 1, "usbi2c-cli: read 0x21: not acknowledged"},
      {Sim({"write", "0x50", "0"}), "", 0, ""},  // nothing to write, nothing lost
  };
  for (const Row& row : rows) {
    Launch toFullDisk;
    toFullDisk.input = row.input;
    toFullDisk.outFile = "/dev/full";
    const Outcome outcome = RunProgram(row.args, toFullDisk);
    EXPECT_EQ(outcome.status, row.status) << row.args.back();
    // Compares the start of the error text, so the read row can leave out what follows. An empty
    // expectation matches whatever is there, and the last row rests on its status.
    EXPECT_EQ(outcome.err.rfind(row.err, 0), 0u) << outcome.err;
  }
}

TEST(CliProgramTest, ScriptRunsOneProcessOnOneSimulatedBridge) {
  const char* const script =
      "# the EEPROM keeps what the first lines wrote\n"
      "set 0x50 0x10 0xde 0xad\n"
      "\n"
      "get 0x50 0x10 2\n"
      "set 0x20 0x03 0x5a\n"
      "write 0x20 0x03\n"
      "read 0x20 1\n"
      "clock 400000\n"
      "clock\n";
  // clock prints the frequency both when it sets it and when it asks for it, hence 400000 Hz
  // twice. set and write print nothing.
  const char* const printed = "0xde 0xad\n0x5a\n400000 Hz\n400000 Hz\n";
  Launch withScript;
  withScript.input = script;
  const Outcome piped = RunProgram(Sim({"run", "-"}), withScript);
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(piped.out, printed);
  EXPECT_EQ(piped.err, "");

  std::string directory =
      (std::filesystem::temp_directory_path() / "usbi2c-cli-XXXXXX").string();
  ASSERT_NE(mkdtemp(directory.data()), nullptr);
  const std::string file = directory + "/script";
  std::ofstream(file) << script << "write 0x33 0\nread 0x50 1\n";
  const Outcome fromFile = RunProgram(Sim({"run", file}));
  EXPECT_EQ(fromFile.status, 1);
  EXPECT_EQ(fromFile.out, printed);
  EXPECT_EQ(fromFile.err,
            "usbi2c-cli: line 10: write 0x33: not acknowledged; check the address "
            "with 'usbi2c-cli detect'\n");
  std::filesystem::remove_all(directory);
}

TEST(CliProgramTest, ProgressOnlyWhenStandardErrorIsATerminal) {
  const Outcome piped = RunProgram(Sim({"dump", "0x50"}));
  EXPECT_EQ(piped.status, 0);
  EXPECT_EQ(piped.err, "");

  Launch onTerminal;
  onTerminal.errOnTerminal = true;
  const Outcome terminal = RunProgram(Sim({"dump", "0x50"}), onTerminal);
  EXPECT_EQ(terminal.status, 0);
  // Progress goes to standard error alone: the table on standard output is the same byte for byte
  // as without a terminal.
  EXPECT_EQ(terminal.out, ErasedEepromDump());
  EXPECT_NE(terminal.err.find("dump 0x50: row 16 of 16"), std::string::npos)
      << terminal.err;
}

}  // namespace
