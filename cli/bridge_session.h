#pragma once
// One opened bridge and the bus operations the subcommands make on it. Each
// operation is one request and one reply through Exchange, accepted by the
// command set's rule; a failure raises a CliError (exit status 1) whose text
// names the operation, what went wrong and what to do. Every field read from
// a reply is a byte that arrived: a reply too short for its fields fails.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cli_format.h"
#include "data_array.h"
#include "exchange.h"
#include "hid_platform.h"

class BridgeSession {
 public:
  // Takes over an open handle of the bridge and closes it at the end.
  BridgeSession(HidPlatform& hid, HidHandle handle, ExchangeOptions options = {});
  ~BridgeSession();
  BridgeSession(const BridgeSession&) = delete;
  BridgeSession& operator=(const BridgeSession&) = delete;

  // The reply bytes that arrived when the reply is accepted; otherwise
  // nullopt and the reason (what happened, what to do) in failure.
  std::optional<TDataArray> TryExchange(const TDataArray& request,
                                        std::size_t replyCapacity,
                                        std::string& failure);

  // Told the progress of every exchange until set again; empty for none.
  void SetObserver(std::function<void(const ExchangeProgress&)> observer);

  // Address arguments are 7-bit; the session sends the 8-bit form.
  bool Check(std::uint8_t address);
  AddressSet Scan();
  // Raises unless every byte was acknowledged.
  void Write(std::uint8_t address, const std::vector<std::uint8_t>& data);
  // Raises unless all count bytes came back.
  std::vector<std::uint8_t> Read(std::uint8_t address, std::uint16_t count);
  // The bus clock in hertz as the bridge reports it.
  std::uint32_t Clock();
  std::uint32_t SetClock(std::uint16_t halfPeriod);

 private:
  TDataArray Exchange(const std::string& what, const TDataArray& request,
                      std::size_t replyCapacity);
  std::uint32_t ClockFrom(const std::string& what, const TDataArray& reply);

  HidPlatform& hid_;
  HidHandle handle_;
  ExchangeOptions options_;
};
