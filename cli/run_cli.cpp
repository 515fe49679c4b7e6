/*
 * Takes a command line from parsing to exit status. RunArguments parses, answers version and help
 * requests without a bridge, looks up the subcommand, checks its shape and runs it; CliErrors
 * become one line on the error stream plus their status. RunCli then flushes the output and may
 * turn a success into a failure.
 */
#include "run_cli.h"

#include <cstdio>

#include "cli_arguments.h"
#include "cli_errors.h"
#include "cli_format.h"
#include "subcommands.h"

#ifndef USBI2C_VERSION
#define USBI2C_VERSION "unknown"
#endif

namespace {

const char* const Program = "usbi2c-cli";

// Messages quote arguments as typed; a line break or other control character
// in one would split the one error line, so it is shown as \xHH.
std::string OneLine(const std::string& text) {
  std::string line;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes from 0x80 up pass unchanged, so UTF-8 text stays readable, while a line feed becomes
    // \x0a. The unsigned cast keeps those bytes from comparing as negative.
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

int RunArguments(const std::vector<std::string>& argList, CliEnvironment& env) {
  CliArguments args;
  try {
    args = ParseArguments(argList);
  } catch (const CliError& error) {
    return Fail(env, "", error);
  }
  // Version comes first and wins over help and over a subcommand, even an unknown one.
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
  // Declared outside the try block so that the handlers can still clear the line before the error
  // is printed.
  ProgressLine progress(env.err, env.errIsTerminal);
  try {
    const bool sim = args.sim;
    SubcommandContext context(
        env.out, env.err, progress, [&env, sim]() -> HidPlatform& { return env.hid(sim); },
        env.ids, args.devicePath, env.exchange);
    if (!sim) context.pathCheck = env.pathCheck;
    context.in = env.in;
    // A status other than 0 can also come back without an exception, as from check when nothing
    // acknowledged; no error line is printed then.
    return subcommand->run(args, context);
  } catch (const UsageError& error) {
    progress.Clear();
    return Fail(env, prefix, error);
  } catch (const CliError& error) {
    progress.Clear();
    return Fail(env, "", error);
  }
}

}  // namespace

int RunCli(const std::vector<std::string>& args, CliEnvironment& env) {
  const int status = RunArguments(args, env);
  // A failure has said why already; a success whose output was lost has not.
  if (status != ExitOk) return status;
  if (const std::optional<std::string> failure = OutputFailure(env.out)) {
    env.err << Program << ": " << *failure << '\n';
    return ExitRefused;
  }
  return status;
}
