// The firmware's side of the report framing, report by report, including
// headers no correct host sends.
#include <gtest/gtest.h>

#include "bridge_firmware.h"
#include "hid_memory.h"
#include "report_codec.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

class FirmwareFraming : public testing::Test {
 protected:
  std::vector<Report> Drain() {
    std::vector<Report> reports;
    Report r;
    while (firmware_->NextInputReport(r)) reports.push_back(r);
    return reports;
  }
  // The reply message of the drained reports, checked against the framing
  // the bridge promises: 60-byte chunks in order, LastFlag on the last only,
  // zeros in every unused byte.
  Bytes ReplyMessage() {
    const std::vector<Report> reports = Drain();
    Bytes message;
    for (std::size_t k = 0; k < reports.size(); ++k) {
      const Report& r = reports[k];
      const bool last = k + 1 == reports.size();
      EXPECT_EQ(r[ReportIdAt], 0);
      EXPECT_EQ(r[LastFlagAt], last ? 1 : 0) << "report " << k;
      EXPECT_EQ(r[ChunkOffsetAt] | (r[ChunkOffsetAt + 1] << 8), int(message.size()));
      const std::size_t length = r[ChunkLengthAt];
      EXPECT_TRUE(last ? length >= 1 && length <= ChunkPayload : length == ChunkPayload)
          << "report " << k << " carries " << length;
      if (length > ChunkPayload) break;
      message.insert(message.end(), r.begin() + PayloadAt,
                     r.begin() + PayloadAt + length);
      for (std::size_t i = PayloadAt + length; i < ReportSize; ++i)
        EXPECT_EQ(r[i], 0) << "report " << k << " byte " << i;
    }
    return message;
  }
  void Send(std::uint8_t last, std::uint8_t length, std::uint16_t offset,
            const Bytes& payload) {
    firmware_->TakeOutputReport(MakeReport(last, length, offset, payload));
  }
  Bytes Refused() const {
    return {std::begin(BridgeFirmware::RefusedReply),
            std::end(BridgeFirmware::RefusedReply)};
  }

  std::unique_ptr<BridgeFirmware> firmware_ = BridgeFirmware::WithStandardSlaves();
};

TEST_F(FirmwareFraming, LongReadReplyComesIn35Reports) {
  Send(1, 4, 0, {2, 0xA0, 0xFF, 0x07});
  EXPECT_EQ(firmware_->HasInputReport(), true);
  const Bytes reply = ReplyMessage();
  ASSERT_EQ(reply.size(), 2053u);  // 34 reports of 60, the last with 13
  EXPECT_EQ(Bytes(reply.begin(), reply.begin() + 6), (Bytes{2, 0, 0xFF, 7, 0xFF, 7}));
}

TEST_F(FirmwareFraming, RequestIsPutTogetherByItsChunkHeaders) {
  // LastFlag 2 does not end a request; only the exact value 1 does. The
  // report ID byte is not examined.
  Report first = MakeReport(2, 1, 0, {7});
  first[ReportIdAt] = 9;
  firmware_->TakeOutputReport(first);
  EXPECT_FALSE(firmware_->HasInputReport());
  Send(1, 1, 1, {0x90});
  EXPECT_EQ(ReplyMessage(), (Bytes{7, 0, 1}));

  // Chunks placed by offset: a later chunk overwrites an earlier one.
  Send(0, 2, 0, {7, 0x42});
  Send(1, 1, 1, {0xA0});
  EXPECT_EQ(ReplyMessage(), (Bytes{7, 0, 1}));
}

TEST_F(FirmwareFraming, HostileChunkHeadersGetTheRefusalAndLeaveNoTrace) {
  const Bytes full(60, 0x01);
  struct Case {
    const char* name;
    std::vector<Report> reports;
  };
  std::vector<Report> tooLong;
  for (std::uint16_t k = 0; k < 35; ++k) tooLong.push_back(MakeReport(0, 60, 60 * k, full));
  tooLong.push_back(MakeReport(1, 1, 2100, {1}));  // 2101 > 2051 bytes
  const Case cases[] = {
      {"ChunkLength 61", {MakeReport(1, 61, 0, full)}},
      {"ChunkLength 255", {MakeReport(1, 255, 0, full)}},
      {"offset at the end of the 16-bit range", {MakeReport(1, 60, 0xFFFF, full)}},
      {"first chunk not at 0", {MakeReport(1, 5, 10, {4, 4, 4, 4, 4})}},
      {"chunk past the message so far",
       {MakeReport(0, 4, 0, {4, 0, 0, 0}), MakeReport(1, 4, 8, {1, 2, 3, 4})}},
      {"broken chunk before a good one",
       {MakeReport(0, 200, 0, full), MakeReport(1, 1, 0, {4})}},
      {"message longer than any request", tooLong},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const Report& r : c.reports) firmware_->TakeOutputReport(r);
    EXPECT_EQ(ReplyMessage(), Refused());
    // The next request starts clean.
    Send(1, 1, 0, {4});
    EXPECT_EQ(ReplyMessage(), (Bytes{4, 0, 0x2C, 1, 0x2C, 1}));
  }
}

TEST_F(FirmwareFraming, ResetDropsHalfRequestAndQueuedReply) {
  Send(1, 1, 0, {5});
  Send(0, 1, 0, {4});
  firmware_->Reset();
  EXPECT_FALSE(firmware_->HasInputReport());
  Send(1, 2, 0, {7, 0x40});
  EXPECT_EQ(ReplyMessage(), (Bytes{7, 0, 1}));
}

TEST_F(FirmwareFraming, RepliesQueueInOrder) {
  Send(1, 1, 0, {4});
  Send(1, 2, 0, {7, 0x42});
  const std::vector<Report> reports = Drain();
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0][PayloadAt], 4);
  EXPECT_EQ(reports[1][PayloadAt], 7);
}

}  // namespace
