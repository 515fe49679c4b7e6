// The slave models as the tool reaches them: through write and read requests
// on the simulated bridge.
#include "bridge_fixture.h"
#include "lm75_sensor.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t RegisterFileAt = 0x40;
constexpr std::uint8_t SensorAt = 0x90;
constexpr std::uint8_t EepromAt = 0xA0;

// Write reply: status byte and the count of acknowledged bytes.
struct WriteOutcome {
  std::uint8_t status;
  std::uint16_t acknowledged;
  bool operator==(const WriteOutcome&) const = default;
};

class SlaveTest : public BridgeTest {
 protected:
  WriteOutcome Write(std::uint8_t address, const Bytes& data) {
    const Bytes reply = Reply(WriteRequest(address, data));
    EXPECT_EQ(reply.size(), 6u);
    if (reply.size() < 6) return {0xEE, 0};
    return {reply[1], static_cast<std::uint16_t>(reply[4] | (reply[5] << 8))};
  }
  // Sets the pointer, then reads count bytes.
  Bytes ReadAt(std::uint8_t address, std::uint8_t pointer, std::uint16_t count) {
    Write(address, {pointer});
    return ReadData(Reply(ReadRequest(address, count)));
  }
};

constexpr WriteOutcome Done(std::uint16_t n) { return {0, n}; }

TEST_F(SlaveTest, RegisterFileShowsTheWindowsDefaultWriteAndRead) {
  // "Write" with its defaults: pointer 00, then 01 .. 09.
  EXPECT_EQ(Write(RegisterFileAt, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}), Done(10));
  // "Read" of 10 bytes goes on from register 9 and wraps at 16.
  EXPECT_EQ(ReadData(Reply(ReadRequest(RegisterFileAt, 10))),
            (Bytes{0, 0, 0, 0, 0, 0, 0, 1, 2, 3}));
  EXPECT_EQ(ReadAt(RegisterFileAt, 0, 10), (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 0}));
}

TEST_F(SlaveTest, RegisterFileWritesWrapAndPointerUsesLowFourBits) {
  EXPECT_EQ(Write(RegisterFileAt, {0x1E, 0xA, 0xB, 0xC}), Done(4));
  EXPECT_EQ(ReadAt(RegisterFileAt, 0xFE, 4), (Bytes{0xA, 0xB, 0xC, 0}));
}

TEST_F(SlaveTest, EepromStartsErasedAndKeepsWrites) {
  EXPECT_EQ(ReadAt(EepromAt, 0x10, 4), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(Write(EepromAt, {0x10, 0x11, 0x22, 0x33}), Done(4));
  EXPECT_EQ(ReadAt(EepromAt, 0x10, 4), (Bytes{0x11, 0x22, 0x33, 0xFF}));
}

TEST_F(SlaveTest, EepromPageWriteWrapsInsideItsPage) {
  // Word address 06: 06, 07, then back to 00 and 01 of the same page.
  EXPECT_EQ(Write(EepromAt, {0x06, 0xAA, 0xBB, 0xCC, 0xDD}), Done(5));
  EXPECT_EQ(ReadAt(EepromAt, 0x00, 9),
            (Bytes{0xCC, 0xDD, 0xFF, 0xFF, 0xFF, 0xFF, 0xAA, 0xBB, 0xFF}));
  // More than a page: the later bytes overwrite the earlier ones.
  Bytes page = {0xF8};
  for (std::uint8_t i = 0; i < 10; ++i) page.push_back(i);
  EXPECT_EQ(Write(EepromAt, page), Done(11));
  EXPECT_EQ(ReadAt(EepromAt, 0xF8, 8), (Bytes{8, 9, 2, 3, 4, 5, 6, 7}));
}

TEST_F(SlaveTest, EepromSequentialReadWrapsAt256) {
  for (unsigned page = 0; page < 256; page += 8) {
    Bytes data = {static_cast<std::uint8_t>(page)};
    for (unsigned i = page; i < page + 8; ++i)
      data.push_back(static_cast<std::uint8_t>(i ^ 0x5A));
    ASSERT_EQ(Write(EepromAt, data), Done(9));
  }
  const Bytes read = ReadAt(EepromAt, 0xFC, 2047);
  ASSERT_EQ(read.size(), 2047u);
  for (std::size_t i = 0; i < read.size(); ++i)
    ASSERT_EQ(read[i], ((0xFC + i) & 0xFF) ^ 0x5A) << "at " << i;
}

TEST_F(SlaveTest, SensorRegistersReadAsPowerUpValues) {
  struct Case {
    std::uint8_t pointer;
    Bytes value;  // read twice over: a read past the register repeats it
  };
  const Case cases[] = {
      {Lm75Sensor::Temperature, {0x19, 0x80, 0x19, 0x80}},      // 25.5 C
      {Lm75Sensor::Configuration, {0x00, 0x00}},                // 1 byte
      {Lm75Sensor::Hysteresis, {0x4B, 0x00, 0x4B, 0x00}},       // 75 C
      {Lm75Sensor::Overtemperature, {0x50, 0x00, 0x50, 0x00}},  // 80 C
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.pointer));
    EXPECT_EQ(ReadAt(SensorAt, c.pointer, static_cast<std::uint16_t>(c.value.size())),
              c.value);
  }
}

TEST_F(SlaveTest, SensorLimitsAndConfigurationAreWritable) {
  EXPECT_EQ(Write(SensorAt, {Lm75Sensor::Overtemperature, 0x55, 0xFF}), Done(3));
  EXPECT_EQ(Write(SensorAt, {Lm75Sensor::Hysteresis, 0xF0, 0x80}), Done(3));
  EXPECT_EQ(Write(SensorAt, {Lm75Sensor::Configuration, 0x02}), Done(2));
  // Only the half-degree bit of a low byte is kept.
  EXPECT_EQ(ReadAt(SensorAt, Lm75Sensor::Overtemperature, 2), (Bytes{0x55, 0x80}));
  EXPECT_EQ(ReadAt(SensorAt, Lm75Sensor::Hysteresis, 2), (Bytes{0xF0, 0x80}));
  EXPECT_EQ(ReadAt(SensorAt, Lm75Sensor::Configuration, 1), (Bytes{0x02}));
}

TEST_F(SlaveTest, SensorRefusesWhatItCannotTake) {
  constexpr std::uint8_t dataNack = 2;
  // Temperature is read-only: the pointer is taken, the data byte is not.
  EXPECT_EQ(Write(SensorAt, {Lm75Sensor::Temperature, 0x12, 0x34}), (WriteOutcome{dataNack, 1}));
  EXPECT_EQ(Write(SensorAt, {4}), (WriteOutcome{dataNack, 0}));
  EXPECT_EQ(Write(SensorAt, {Lm75Sensor::Configuration, 1, 2}), (WriteOutcome{dataNack, 2}));
  EXPECT_EQ(ReadAt(SensorAt, Lm75Sensor::Temperature, 2), (Bytes{0x19, 0x80}));
  EXPECT_EQ(ReadAt(SensorAt, Lm75Sensor::Configuration, 1), (Bytes{0x01}));
}

TEST_F(SlaveTest, SensorTemperatureBelowZeroIsTwosComplement) {
  auto* sensor = dynamic_cast<Lm75Sensor*>(hid_.firmware().SlaveAt(SensorAt));
  ASSERT_NE(sensor, nullptr);
  sensor->SetTemperatureHalfDegrees(-51);  // -25.5 C
  EXPECT_EQ(ReadAt(SensorAt, Lm75Sensor::Temperature, 2), (Bytes{0xE6, 0x80}));
  // Reading does not move the pointer: a second read gives the same.
  EXPECT_EQ(ReadData(Reply(ReadRequest(SensorAt, 2))), (Bytes{0xE6, 0x80}));
}

}  // namespace
