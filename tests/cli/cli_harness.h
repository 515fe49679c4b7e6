#pragma once
// The program run in-process on a given HID backend, with the IDs that the
// system would tell for interfaces it cannot open.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>

#include "run_cli.h"

class CliHarness : public ::testing::Test {
 protected:
  int Run(const std::vector<std::string>& args) {
    out_.str("");
    err_.str("");
    CliEnvironment env(out_, err_);
    env.hid = [this](bool) -> HidPlatform& { return *hid_; };
    env.ids = [this](const std::string& path) -> std::optional<HidIds> {
      auto it = ids_.find(path);
      if (it == ids_.end()) return std::nullopt;
      return it->second;
    };
    env.exchange.bound = std::chrono::milliseconds(50);
    return RunCli(args, env);
  }

  // Exactly one line on standard error, with the program's name in front.
  void ExpectOneErrorLine(const std::string& mustContain) {
    const std::string err = err_.str();
    EXPECT_EQ(err.rfind("usbi2c-cli: ", 0), 0u) << err;
    ASSERT_FALSE(err.empty());
    EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
    EXPECT_NE(err.find(mustContain), std::string::npos) << err;
  }

  std::unique_ptr<HidPlatform> hid_;
  std::map<std::string, HidIds> ids_;
  std::ostringstream out_;
  std::ostringstream err_;
};
