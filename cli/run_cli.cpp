#include "run_cli.h"

#include <cstdio>

#include "cli_arguments.h"
#include "cli_errors.h"
#include "subcommands.h"

#ifndef USBI2C_VERSION
#define USBI2C_VERSION "unknown"
#endif

namespace {

const char* const Program = "usbi2c-cli";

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
    throw UsageError("'" + args.operands[subcommand.maxOperands] +
                     "' is one operand too many" + help);
  }
}

// Messages quote arguments as typed; a line break or other control character
// in one would split the one error line, so it is shown as \xHH.
std::string OneLine(const std::string& text) {
  std::string line;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7F) {
      line += c;
      continue;
    }
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
    line += escaped;
  }
  return line;
}

int Fail(CliEnvironment& env, const std::string& context, const CliError& error) {
  env.err << Program << ": " << OneLine(context + error.what()) << '\n';
  return error.status();
}

}  // namespace

int RunCli(const std::vector<std::string>& argList, CliEnvironment& env) {
  CliArguments args;
  try {
    args = ParseArguments(argList);
  } catch (const CliError& error) {
    return Fail(env, "", error);
  }
  if (args.version) {
    env.out << Program << ' ' << USBI2C_VERSION << '\n';
    return ExitOk;
  }
  if (args.subcommand.empty()) {
    if (args.help) {
      env.out << ProgramHelp();
      return ExitOk;
    }
    return Fail(env, "", UsageError("no subcommand given; see 'usbi2c-cli --help'"));
  }
  const Subcommand* subcommand = FindSubcommand(args.subcommand);
  if (subcommand == nullptr) {
    return Fail(env, "", UsageError("unknown subcommand '" + args.subcommand +
                                    "'; see 'usbi2c-cli --help'"));
  }
  if (args.help) {
    env.out << SubcommandHelp(*subcommand);
    return ExitOk;
  }
  const std::string prefix = args.subcommand + ": ";
  try {
    CheckShape(*subcommand, args);
  } catch (const CliError& error) {
    return Fail(env, prefix, error);
  }
  ProgressLine progress(env.err, env.errIsTerminal);
  try {
    const bool sim = args.sim;
    SubcommandContext context(
        env.out, env.err, progress, [&env, sim]() -> HidPlatform& { return env.hid(sim); },
        env.ids, args.devicePath, env.transfer);
    return subcommand->run(args, context);
  } catch (const UsageError& error) {
    progress.Clear();
    return Fail(env, prefix, error);
  } catch (const CliError& error) {
    progress.Clear();
    return Fail(env, "", error);
  }
}
