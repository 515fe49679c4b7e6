/*
 * Checks how a message is cut into reports and put together again. Chunk sizes are taken from a
 * running count, a header carries flag, length and offset, and the assembler accepts or refuses
 * each report in turn. The assembler keeps state between reports, so the order of its steps
 * matters.
 */
#include "report_codec.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "hid_memory.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(TakeChunk, TakesAtMostOnePayload) {
  struct Case {
    std::uint32_t before, chunk, after;
  };
  const Case cases[] = {{0, 0, 0},     {1, 1, 0},        {59, 59, 0},
                        {60, 60, 0},   {61, 60, 1},      {120, 60, 60},
                        {2051, 60, 1991}, {UINT32_MAX, 60, UINT32_MAX - 60}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    std::uint32_t remaining = c.before;
    EXPECT_EQ(TakeChunk(remaining), c.chunk);
    EXPECT_EQ(remaining, c.after);
  }
}

TEST(ChunkHeader, ReadsWhatWasWrittenLittleEndian) {
  Report report{};
  report.fill(0xAA);
  // A length of 61 is more than a payload holds, yet it must read back unchanged: the header
  // functions do not judge values, the assembler does.
  WriteChunkHeader(report, {2, 61, 0x1234});
  EXPECT_EQ(report[ReportIdAt], 0);
  EXPECT_EQ(report[ChunkOffsetAt], 0x34);
  EXPECT_EQ(report[ChunkOffsetAt + 1], 0x12);
  EXPECT_EQ(report[PayloadAt], 0xAA);  // the payload is not the header's
  const ChunkHeader header = ReadChunkHeader(report);
  EXPECT_EQ(header.lastFlag, 2);
  EXPECT_EQ(header.length, 61);
  EXPECT_EQ(header.offset, 0x1234);
  EXPECT_FALSE(header.last());
  EXPECT_TRUE((ChunkHeader{1, 0, 0}.last()));
}

TEST(CutIntoReports, PositionsPastTheSixteenBitRangeKeepTheirLowBits) {
  // No caller sends this much; the header still says what it can.
  const std::vector<Report> reports = CutIntoReports({}, 65600);
  // 65600 is 1093 * 60 + 20, hence one more report with 20 bytes. It starts at 65580, which wraps
  // to 44 in sixteen bits.
  ASSERT_EQ(reports.size(), 1094u);
  const ChunkHeader wrapped = ReadChunkHeader(reports[1093]);
  EXPECT_EQ(wrapped.offset, (1093 * 60) & 0xFFFF);
  EXPECT_EQ(wrapped.length, 20);
  EXPECT_TRUE(wrapped.last());
  for (std::size_t i = PayloadAt; i < ReportSize; ++i) EXPECT_EQ(reports[1093][i], 0);
}

TEST(MessageAssembler, AFaultyReportLeavesNoTraceAndClearStartsAfresh) {
  MessageAssembler assembler(16);
  ASSERT_EQ(assembler.Take(MakeReport(0, 4, 0, {1, 2, 3, 4})), ChunkFault::None);
  // With 4 of 16 bytes taken, these break one rule each: 61 exceeds a payload, offset 5 leaves a
  // gap after byte 4, and 4 + 13 makes 17.
  const Report faulty[] = {MakeReport(1, 61, 0, Bytes(60, 9)),
                           MakeReport(1, 4, 5, {9, 9, 9, 9}),
                           MakeReport(1, 13, 4, Bytes(13, 9))};
  const ChunkFault faults[] = {ChunkFault::ChunkTooLong, ChunkFault::OutsideMessage,
                               ChunkFault::BeyondCapacity};
  for (std::size_t i = 0; i < std::size(faulty); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(assembler.Take(faulty[i]), faults[i]);
    EXPECT_EQ(assembler.message(), (Bytes{1, 2, 3, 4}));
    // Each faulty report has its last flag set, so this shows that a refused report cannot end the
    // message.
    EXPECT_FALSE(assembler.complete());
  }
  // Exactly up to the capacity is within it.
  EXPECT_EQ(assembler.Take(MakeReport(1, 12, 4, Bytes(12, 7))), ChunkFault::None);
  EXPECT_TRUE(assembler.complete());
  EXPECT_EQ(assembler.length(), 16u);

  assembler.Clear();
  EXPECT_FALSE(assembler.complete());
  EXPECT_EQ(assembler.length(), 0u);
  EXPECT_EQ(assembler.Take(MakeReport(1, 2, 0, {5, 6})), ChunkFault::None);
  EXPECT_EQ(assembler.message(), (Bytes{5, 6}));
}

}  // namespace
