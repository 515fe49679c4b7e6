/*
 * Gives each test a newly built simulated bridge, found by its IDs and opened in SetUp, and
 * carries requests to it as plain byte vectors. A test writes a request by hand or with
 * WriteRequest and ReadRequest, passes it to Reply, which marks the test failed if the exchange
 * fails, and compares the bytes that come back. Clock and register changes last from one request
 * to the next within a test, but not into another test.
 */
#pragma once
// The simulated bridge found and opened the way the tool does it, with one
// request/reply exchange through the tool's own Exchange.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "connection.h"
#include "exchange.h"
#include "sim_hid.h"

struct Exchanged {
  bool ok = false;
  std::uint32_t length = 0;
  TDataArray reply;
  // The reply bytes actually received.
  std::vector<std::uint8_t> Received() const {
    return {reply.bytes().begin(), reply.bytes().begin() + length};
  }
};

class BridgeTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FindDevice(hid_, BridgeVendorId, BridgeProductId, handle_));
  }

  // The default capacity holds the longest reply, 6 header bytes and 2047 data bytes. This member
  // hides the tool's function of the same name, so the call inside needs the leading ::.
  Exchanged Exchange(const std::vector<std::uint8_t>& request,
                     std::size_t capacity = 2053) {
    TDataArray message(request.size());
    std::copy(request.begin(), request.end(), message.data());
    Exchanged result;
    result.reply = TDataArray(capacity);
    const ExchangeOutcome outcome =
        ::Exchange(hid_, handle_, message, static_cast<std::uint32_t>(request.size()),
                   result.reply);
    result.ok = outcome.ok();
    result.length = outcome.replyLength;
    return result;
  }

  // The reply of a request that must be carried out.
  std::vector<std::uint8_t> Reply(const std::vector<std::uint8_t>& request) {
    const Exchanged e = Exchange(request);
    EXPECT_TRUE(e.ok);
    return e.Received();
  }

  SimulatedHid hid_{false};
  HidHandle handle_ = NoDevice;
};

inline std::vector<std::uint8_t> WriteRequest(std::uint8_t address,
                                              const std::vector<std::uint8_t>& data) {
  std::vector<std::uint8_t> r = {1, address,
                                 static_cast<std::uint8_t>(data.size() & 0xFF),
                                 static_cast<std::uint8_t>(data.size() >> 8)};
  r.insert(r.end(), data.begin(), data.end());
  return r;
}

inline std::vector<std::uint8_t> ReadRequest(std::uint8_t address,
                                             std::uint16_t count) {
  return {2, address, static_cast<std::uint8_t>(count & 0xFF),
          static_cast<std::uint8_t>(count >> 8)};
}

// Bytes 6.. of a read reply.
inline std::vector<std::uint8_t> ReadData(const std::vector<std::uint8_t>& reply) {
  // A reply shorter than its header gives an empty result, as begin() + 6 would lie past its end.
  return reply.size() < 6 ? std::vector<std::uint8_t>{}
                          : std::vector<std::uint8_t>(reply.begin() + 6, reply.end());
}
