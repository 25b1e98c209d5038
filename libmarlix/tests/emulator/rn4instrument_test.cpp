// The emulated RN4 driven as the library drives it, written here from the layouts: the range code in
// the expander's register 2, the six bit-reversed trim groups, the 27-byte set-up packet, registers
// 1, 4 and 5 and the sample memory read by position. Its time is the test's.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "base/iffchunk.h"
#include "emulator/analoguepath.h"
#include "emulator/i2cbus.h"
#include "emulator/rn4/rn4instrument.h"
#include "emulator/standinlayout.h"
#include "platform/driverioctl.h"

namespace Marlix::Emulator {
namespace {

using Bytes = std::vector<uint8_t>;

// Each pass shifts the result left and appends the next bit from the low end, so bit 0 ends up as
// bit 7: 1 becomes 0x80 and 6 becomes 0x60. Applying it twice gives the byte back.
uint8_t reversed(uint8_t byte) {
    uint8_t out = 0;
    for (int bit = 0; bit < 8; ++bit)
        out = static_cast<uint8_t>(out << 1 | (byte >> bit & 1));
    return out;
}

// Overwrites bytes that must exist already, since indexing does not grow the vector: at + count
// may not exceed its size. The lowest byte goes first, so 5000 (0x1388) in four bytes is 88 13 00
// 00; bits above count bytes are dropped.
void putLittle(Bytes& bytes, std::size_t at, uint32_t value, int count) {
    for (int i = 0; i < count; ++i)
        bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Builds set-up packets from named fields. It stays an aggregate so that tests can use designated
// initializers, which must follow the order of declaration; reordering the fields breaks those
// calls.
struct Packet {
    bool stream = false;
    bool ignoreHoldOff = false;
    bool timeOut = true;
    // The sample rate is 100 MHz divided by divider + 1, so 99 gives 1 MHz and 0 gives the full
    // 100 MHz.
    uint32_t divider = 99;
    // The hold-off in samples plus 4: the value 5004 reads back as a hold-off of 5000. A value of
    // 3 is refused as lying before the first valid sample.
    uint32_t armAt = 4;
    uint32_t post = 1000;  // bytes 10-13 as sent
    // Counted in samples from the end of the hold-off, not in seconds: 100000 at 1 MHz is 0.1 s.
    // It matters when the timeOut flag is set.
    uint32_t timeOutSamples = 0;
    // 0 is the rising trigger; 4 is refused as an unknown kind.
    uint8_t kind = 0;
    // For a rising trigger this is the reset word, which the signal must be below before a
    // crossing counts, on the scale where 0 V is 32768.
    uint16_t a = 0;
    // For a rising trigger this is the level word, 32768 being 0 V.
    uint16_t b = 0;
    Bytes bytes() const {
        Bytes p(27, 0);
        p[0] = 0x05;
        // Bit 0 is stream, bit 1 ignores the hold-off and bit 3 enables the time-out. A block with
        // the last two set gives 0x0A, as in the library's packet in the set-up log test.
        p[1] = static_cast<uint8_t>((stream ? 1 : 0) | (ignoreHoldOff ? 2 : 0) | (timeOut ? 8 : 0));
        putLittle(p, 2, divider, 4);
        putLittle(p, 6, armAt, 4);
        putLittle(p, 10, post, 4);
        putLittle(p, 14, timeOutSamples, 4);
        putLittle(p, 18, 0x100, 2);
        p[20] = ignoreHoldOff ? 1 : 3;
        p[21] = kind;
        putLittle(p, 22, a, 2);
        putLittle(p, 24, b, 2);
        // Stream mode is tested first, so a stream packet ends in 6 whatever timeOut says; a block
        // ends in 0x22 with a time-out and in 2 without.
        p[26] = stream ? 6 : (timeOut ? 0x22 : 2);
        return p;
    }
};

// One emulated instrument with its bus, input path and clock. The callbacks given to rn4 capture
// this, so a bench must stay where it was built: a copy's callbacks would still refer to the
// original.
class Rn4Bench {
  public:
    // The member initializers, sinks among them, have run before this body starts. The chips are
    // plugged in last, and a bench must have them on the bus before frontEnd can write the range
    // code.
    explicit Rn4Bench(std::optional<ScenarioSource> source = std::nullopt) {
        std::string error;
        // The 2.1 MOhm input loads the source: behind 50 Ohm it sees 2.1e6 / (2.1e6 + 50) of the
        // voltage, a factor the wrapped-memory test works into its expected values.
        const std::array<InputWiring, 1> wiring{InputWiring{"terminal", 2.1e6}};
        path = std::make_shared<AnaloguePath>(*parseCircuit("direct", wiring, error));
        if (source)
            path->setSource(*source);
        rn4.setInputSource(std::make_shared<InputSource>(path, 0));
        rn4.plugChips(bus);
    }

    // As the library sets the front end: the range code, then the trims of offset and gain words.
    void frontEnd(uint8_t code, uint16_t o, uint16_t g) {
        const std::array<uint8_t, 2> write{2, code};
        EXPECT_EQ(bus.write(0x20, write), kI2cAcknowledged);
        // A word's high byte is sent as two values, one below and one above it: 0x8000 gives 127
        // and 129, whose mean is 128. The clamp to 0..253 keeps both in a byte, so a high byte of
        // 0 is sent as 0 and 2 and reads back as 1.
        const auto high = [](uint16_t v) { return static_cast<uint8_t>(std::clamp(v / 256 - 1, 0, 253)); };
        // Offset goes to trim registers 1, 5 and 3, gain to 0, 4 and 2. The fine byte of the
        // offset is sent inverted, that of the gain as it is.
        const std::array<std::pair<uint8_t, uint8_t>, 6> pairs{{{1, high(o) + 2},
                                                                {5, high(o)},
                                                                {3, static_cast<uint8_t>(~(o & 0xFF))},
                                                                {0, high(g) + 2},
                                                                {4, high(g)},
                                                                {2, static_cast<uint8_t>(g & 0xFF)}}};
        for (const auto& [a, v] : pairs) {
            // The register number comes first, then its value, both bit-reversed: register 1
            // travels as 0x80 and register 5 as 0xA0.
            const std::array<uint8_t, 2> group{reversed(a), reversed(v)};
            EXPECT_TRUE(rn4.writePeripheral(4, group));
        }
    }
    // Call this, or frontEnd with a valid range code, before setUp: a set-up is refused while the
    // code names no range. Bit 0 of the code selects DC coupling.
    void calibrated(int range, bool dc = true) {
        frontEnd(static_cast<uint8_t>(kRn4RangeCodes[range] | (dc ? 1 : 0)),
                 rn4.board().calibratedOffsetWord(range), rn4.board().calibratedGainWord(range));
    }

    // Moves the clock by step seconds at a time, at most steps times, and stops at the first
    // data-ready event. The search covers events kept since the bench was built, so once a
    // measurement has finished, a later call returns true after its first step unless events is
    // cleared.
    bool runUntilReady(double step, int steps) {
        for (int i = 0; i < steps; ++i) {
            time += step;
            rn4.advance();
            if (std::find(events.begin(), events.end(), IO_EVENT_DATA_READY) != events.end())
                return true;
        }
        return false;
    }
    uint8_t reg(uint16_t address) {
        std::array<uint8_t, 1> out{};
        EXPECT_TRUE(rn4.readRegisters(address, out));
        return out[0];
    }
    // Three bytes, lowest first. The 24 bits leave room for positions beyond the 1 << 20 samples
    // of memory, which a wrapped record reports.
    uint32_t position() {
        std::array<uint8_t, 3> out{};
        EXPECT_TRUE(rn4.readRegisters(5, out));
        return static_cast<uint32_t>(out[0] | out[1] << 8 | out[2] << 16);
    }
    // Reads count samples of two bytes each, low byte first, starting at a memory position.
    // Callers pass position() less some samples, so the position must be at least that large or
    // the unsigned difference wraps.
    std::vector<uint16_t> words(uint32_t from, std::size_t count) {
        Bytes bytes(2 * count);
        EXPECT_TRUE(rn4.readSamples(0, from, 2, bytes));
        std::vector<uint16_t> out(count);
        for (std::size_t i = 0; i < count; ++i)
            out[i] = static_cast<uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
        return out;
    }

    // In seconds. It moves only when a test changes it, and the instrument sees the change at its
    // next advance.
    double time = 0.0;
    std::vector<uint8_t> events;
    std::vector<Bytes> blocks;
    std::shared_ptr<AnaloguePath> path;
    // Declared after time, events and blocks, which its callbacks use, so these are built before
    // it and destroyed after it.
    EmulatedRn4 rn4{[this] { return time; }};
    I2cBus bus;
    // A member whose initializer does the work: it installs both sinks as soon as rn4 exists and
    // before the constructor's body runs. It must stay below rn4 in the class, as members are
    // initialized in order of declaration.
    bool sinks = [this] {
        rn4.setEventSink([this](std::span<const uint8_t> raised) {
            events.insert(events.end(), raised.begin(), raised.end());
        });
        rn4.setStreamSink([this](std::span<const uint8_t> block) {
            // The block is copied because the span is just a view of the caller's bytes.
            blocks.emplace_back(block.begin(), block.end());
            return true;
        });
        return true;
    }();
};

// For a DC wave the amplitude field carries the level itself, sign included: the stream test
// passes -1.
ScenarioSource dcSource(double volts) {
    ScenarioSource source;
    source.wave = ScenarioSource::Wave::Dc;
    source.amplitude = volts;
    return source;
}

// The ten-bit code sits in the upper bits of each word, so the shift by 6 turns 32768 into 512.
// The list must not be empty, or the result is 0 / 0.
double meanCode(const std::vector<uint16_t>& words) {
    double sum = 0.0;
    for (const uint16_t w : words)
        sum += w >> 6;
    return sum / static_cast<double>(words.size());
}

TEST(EmulatedRn4, RegisterOneReadsTheImagesVersionWordAndTheRangeCodesPickRangeAndCoupling) {
    Rn4Bench bench;
    bench.rn4.fpgaConfigured(StandIn::FpgaHeader{"RN4", 0x0401, 0x0003});
    std::array<uint8_t, 2> version{};
    ASSERT_TRUE(bench.rn4.readRegisters(1, version));
    EXPECT_EQ(version[0] | version[1] << 8, 0x0401);
    for (int range = 0; range < kRn4Ranges; ++range) {
        for (const bool dcCoupled : {false, true}) {
            const auto decoded =
                decodeRn4RangeCode(static_cast<uint8_t>(kRn4RangeCodes[range] | (dcCoupled ? 1 : 0)));
            ASSERT_TRUE(decoded) << range;
            EXPECT_EQ(decoded->range, range);
            EXPECT_EQ(decoded->dc, dcCoupled);
        }
    }
    EXPECT_FALSE(decodeRn4RangeCode(0x00));
    EXPECT_EQ(decodeRn4RangeCode(0xC7)->range, 3);
    // An offset word of 0 gives the pairs (1, 2), (5, 0) and (3, 0xFF): coarse 1, fine 0.
    bench.frontEnd(0xC7, 0, 0x8000);
    EXPECT_EQ(bench.rn4.rangeCode(), 0xC7);
    EXPECT_EQ(bench.rn4.trims().offsetWord(), 256.0);
    // The gain's coarse values 127 and 129 average 128, and 128 * 256 plus a fine byte of 0 is
    // 32768.
    EXPECT_EQ(bench.rn4.trims().gainWord(), 32768.0);
    EXPECT_FALSE(bench.rn4.writePeripheral(4, std::array<uint8_t, 2>{reversed(6), 0}))
        << "no trim register 6";
    EXPECT_FALSE(bench.rn4.writePeripheral(3, std::array<uint8_t, 2>{reversed(1), 0})) << "no target 3";
}

// The calibration cancels each range's own errors: 0 V on code 512 and a code a 512th of the range,
// so that full scale would be code 1024; uncalibrated trims leave the errors.
TEST(EmulatedRn4, CalibratedTrimsPutZeroOnCode512AndAFullScaleOn512Codes) {
    const Rn4BoardModel board = Rn4BoardModel::standard();
    for (int range = 0; range < kRn4Ranges; ++range) {
        SCOPED_TRACE(range);
        Rn4Trims trims;
        const uint16_t o = board.calibratedOffsetWord(range);
        const uint16_t g = board.calibratedGainWord(range);
        // Indexed by register number: 0 and 4 hold the gain's coarse pair, 1 and 5 the offset's, 2
        // and 3 the fine bytes. There is no clamp as in frontEnd, so this relies on calibration
        // words with a high byte from 1 to 254.
        trims.registers = {static_cast<uint8_t>(g / 256 + 1), static_cast<uint8_t>(o / 256 + 1),
                           static_cast<uint8_t>(g & 0xFF),    static_cast<uint8_t>(~(o & 0xFF)),
                           static_cast<uint8_t>(g / 256 - 1), static_cast<uint8_t>(o / 256 - 1)};
        const double gain = board.gain(range, trims);
        EXPECT_NEAR(gain, 1.0, 5e-6);
        // The shift is a fraction of the range, and 512 codes make up one range, so the product is
        // the zero error in codes.
        EXPECT_NEAR(512.0 * gain * board.zeroShift(range, trims), 0.0, 0.005) << "codes off zero";
        Rn4Trims middle;
        // The coarse values sit near mid-scale and both fine parts are zero, the offset's being
        // 0xFF because it is stored inverted.
        middle.registers = {127, 127, 0, 0xFF, 127, 127};
        EXPECT_GT(std::abs(board.gain(range, middle) - 1.0), 1e-3) << "the front end's own gain error";
    }
    Rn4Bench bench(dcSource(1.0));
    bench.calibrated(3);  // 2 V
    bench.rn4.setUp(Packet{.divider = 99, .armAt = 4, .post = 999, .timeOutSamples = 0}.bytes());
    ASSERT_TRUE(bench.runUntilReady(1e-3, 10));
    // 1 V on the 2 V range is 512 + 512 / 2 = 768. Reading 900 of the 999 samples stays inside the
    // record.
    EXPECT_NEAR(meanCode(bench.words(bench.position(), 900)), 768.0, 0.5)
        << "half of the range: 256 codes up";
}

TEST(EmulatedRn4, SetUpLogReadsTheLibrarysBlockPacketAndRefusalsWithTheirReason) {
    Rn4Bench bench(dcSource(0.0));
    bench.calibrated(3);
    // 1 MHz, 10 000 samples, half before the trigger, all of them hold-off, 0.1 s time-out,
    // rising at 0.5 with hysteresis 0.05.
    const Bytes block{0x05, 0x0A, 0x63, 0, 0, 0,    0x8C, 0x13, 0,    0,    0x88, 0x13, 0,   0,
                      0xA0, 0x86, 0x01, 0, 0, 0x01, 0x01, 0,    0x33, 0x73, 0,    0x80, 0x22};
    EXPECT_TRUE(bench.rn4.setUp(block));
    const auto log = bench.rn4.setUpLog();
    ASSERT_EQ(log.size(), 1u);
    ASSERT_TRUE(log[0].reading);
    const Rn4SetUpReading& r = *log[0].reading;
    // The divider byte 0x63 is 99, and 100 MHz / 100 is 1 MHz.
    EXPECT_DOUBLE_EQ(r.sampleFrequency, 1e6);
    // Bytes 6-9 hold 0x138C, that is 5004, from which the 4 is taken off.
    EXPECT_EQ(r.holdOff, 5000u);
    // Bytes 10-13 hold 0x1388, that is 5000, and at this rate they are the count itself, with no 1
    // to add.
    EXPECT_EQ(r.postSamples, 5000u);
    EXPECT_EQ(r.timeOut, 100000u);
    EXPECT_FALSE(r.stream);
    EXPECT_TRUE(r.ignoreHoldOff);
    EXPECT_EQ(r.kind, WordTrigger::Kind::Rising);
    // 0x7333 is 29491, or 0.45 of 65536: the level of 0.5 less the hysteresis of 0.05.
    EXPECT_EQ(r.words.reset, 0x7333);
    EXPECT_EQ(r.words.level, 0x8000);
    EXPECT_THAT(
        EmulatedRn4::logLineOf(log[0]),
        testing::HasSubstr("sample_hz=1000000.000000 holdoff=5000 post=5000 timeout=100000 trigger=rising"));
    // A file named for the log gets each packet's line from then on.
    const std::string file = testing::TempDir() + "rn4-setups.log";
    bench.rn4.logSetUpsTo(file);
    // At 100 MHz bytes 10-13 hold the post count - 1.
    EXPECT_TRUE(bench.rn4.setUp(Packet{.divider = 0, .post = 4999}.bytes()));
    EXPECT_EQ(bench.rn4.setUpLog().back().reading->postSamples, 5000u);

    struct Refused {
        Bytes packet;
        const char* reason;
    };
    // Each refused packet changes one thing in an accepted one, so the reason found in the log
    // belongs to that change. The memory case asks for one sample more than 1 << 20.
    Bytes shortPacket = block;
    shortPacket.pop_back();
    Bytes kind = block;
    kind[21] = 4;
    Bytes early = block;
    early[6] = 3;
    early[7] = 0;
    const Refused refused[] = {
        {shortPacket, "26 bytes"},
        {kind, "trigger kind 4"},
        {early, "before the first valid"},
        {Packet{.post = (1u << 20) + 1}.bytes(), "do not fit the memory"},
    };
    for (const Refused& c : refused) {
        EXPECT_FALSE(bench.rn4.setUp(c.packet)) << c.reason;
        EXPECT_THAT(bench.rn4.setUpLog().back().refusal, testing::HasSubstr(c.reason));
        EXPECT_THAT(EmulatedRn4::logLineOf(bench.rn4.setUpLog().back()),
                    testing::HasSubstr("accepted=0 refused=\""));
    }
    std::ifstream lines(file);
    std::string first;
    ASSERT_TRUE(std::getline(lines, first));
    // The file's first line belongs to the 100 MHz packet, because the earlier set-up was accepted
    // before the file was named.
    EXPECT_THAT(first, testing::HasSubstr("accepted=1 mode=block"));
    std::remove(file.c_str());
    // Code 0 matches no range, so the packet accepted above is now refused; the refusal depends on
    // the front end, not on the bytes.
    bench.frontEnd(0x00, 0x8000, 0x8000);
    EXPECT_FALSE(bench.rn4.setUp(block));
    EXPECT_THAT(bench.rn4.setUpLog().back().refusal, testing::HasSubstr("no range of code 0"));
    bench.calibrated(3);
    bench.rn4.refuseNextSetUp();
    EXPECT_FALSE(bench.rn4.setUp(block));
    EXPECT_TRUE(bench.rn4.setUp(block)) << "once per call";
}

// Which event ended the wait shows in register 4: bit 0 the channel, bit 5 forced, bit 6 the time-out;
// register 5 holds the trigger's memory position, from which the record reads back.
TEST(EmulatedRn4, TriggerFlagsAndPositionOfEachWayAMeasurementEnds) {
    ScenarioSource sine;
    // On the 2 V range 0.5 V is 8192 words, so the sine runs from 24576 to 40960. It therefore
    // dips below the reset word 29491 before it rises through 32768, which a trigger needs.
    sine.amplitude = 0.5;
    sine.frequencyHz = 1000.0;
    sine.sourceOhms = 50.0;
    {
        Rn4Bench bench(sine);
        bench.calibrated(3);
        // Rising through 0 V with the reset 0.05 of the range below, no time-out.
        bench.rn4.setUp(
            Packet{.timeOut = false, .armAt = 4 + 100, .post = 999, .a = 29491, .b = 32768}.bytes());
        ASSERT_TRUE(bench.runUntilReady(1e-3, 20));
        EXPECT_THAT(bench.events, testing::ElementsAre(IO_EVENT_TRIGGERED, IO_EVENT_DATA_READY));
        EXPECT_EQ(bench.reg(4), 0x01);
        const uint32_t at = bench.position();
        // The position names the first sample at or above the level, so the one before it must
        // still be below.
        const std::vector<uint16_t> around = bench.words(at - 1, 2);
        EXPECT_LT(around[0], 32768);
        EXPECT_GE(around[1], 32768);
        EXPECT_GE(at, 104u) << "not before the hold-off";
    }
    {
        // A steady 0 V reads as about 32768 and cannot reach the level of 65000, so the time-out
        // has to end the wait.
        Rn4Bench bench(dcSource(0.0));
        bench.calibrated(3);
        bench.rn4.setUp(
            Packet{.armAt = 4 + 500, .post = 999, .timeOutSamples = 2000, .a = 60000, .b = 65000}.bytes());
        ASSERT_TRUE(bench.runUntilReady(1e-3, 20));
        EXPECT_EQ(bench.reg(4), 0x40);
        EXPECT_EQ(bench.position(), 4u + 500 + 2000);
    }
    {
        Rn4Bench bench(dcSource(0.0));
        bench.calibrated(3);
        bench.rn4.setUp(Packet{.timeOut = false, .post = 999, .a = 60000, .b = 65000}.bytes());
        EXPECT_FALSE(bench.runUntilReady(1e-3, 3));
        EXPECT_TRUE(bench.rn4.isPending());
        bench.rn4.forceTrigger();
        // Forcing ends the wait, but the samples after the trigger still need time to be taken,
        // hence more steps.
        ASSERT_TRUE(bench.runUntilReady(1e-3, 3));
        EXPECT_EQ(bench.reg(4), 0x20);
        EXPECT_FALSE(bench.rn4.isPending());
        bench.rn4.setUp(Packet{.timeOut = false, .post = 999, .a = 60000, .b = 65000}.bytes());
        EXPECT_EQ(bench.reg(4), 0x00) << "a new set-up clears the flags";
    }
}

// A time-out longer than the memory at the rate: the memory wraps, and the record read from the
// trigger's position still gives each sample as the emulator took it at its instant.
TEST(EmulatedRn4, RecordAfterTheMemoryWrappedReadsEachSampleAtItsInstant) {
    ScenarioSource sine;
    sine.amplitude = 0.9;
    // One round of the memory at 100 MHz lasts about 10.5 ms, or 0.39 of a period at 37 Hz, so
    // samples left from the round before would generally not match the expected sine.
    sine.frequencyHz = 37.0;
    Rn4Bench bench(sine);
    bench.calibrated(3);
    const uint32_t timeOut = (1u << 20) + 12345;
    const uint32_t pre = 3000;
    bench.rn4.setUp(Packet{
        .divider = 0, .armAt = 4 + pre, .post = 1999, .timeOutSamples = timeOut, .a = 60000, .b = 65000}
                        .bytes());
    ASSERT_TRUE(bench.runUntilReady(2e-3, 20));
    EXPECT_EQ(bench.reg(4), 0x40);
    const uint32_t position = bench.position();
    const uint64_t trigger = 4 + pre + timeOut;
    // The trigger is sample 4 + 3000 + 1060921 = 1063925, which lies at 15349 in a memory of
    // 1048576. Only this remainder is compared, as the register need not hold the full count.
    EXPECT_EQ(position % (1u << 20), trigger % (1u << 20));
    EXPECT_GE(position, 1u << 20) << "a wrapped memory counts its whole round as taken";
    // The record as the library reads it: pre samples before the trigger and 2000 from it.
    const std::vector<uint16_t> record = bench.words(position - pre, pre + 2000);
    const double rate = 100e6;
    const double peak = 0.9 * 2.1e6 / (2.1e6 + 50.0);
    for (std::size_t i = 0; i < record.size(); i += 97) {
        // Sample n is expected at n / rate seconds, which holds because the set-up was made with
        // the clock at 0.
        const double t = static_cast<double>(trigger - pre + i) / rate;
        const double volts = peak * std::sin(2.0 * std::numbers::pi * 37.0 * t);
        EXPECT_NEAR((record[i] >> 6) - 512.0, volts / 2.0 * 512.0, 1.0) << i;
    }
}

TEST(EmulatedRn4, StreamSendsEachRecordAsABlockOfWords) {
    Rn4Bench bench(dcSource(-1.0));
    bench.calibrated(3);
    ASSERT_TRUE(
        bench.rn4.setUp(Packet{.stream = true, .timeOut = false, .divider = 99, .post = 1000}.bytes()));
    // One jump of the clock, not small steps: a single advance must deliver the records that
    // became whole in between. The last 500 of the 3500 samples are not sent yet.
    bench.time = 3.5e-3;
    bench.rn4.advance();
    ASSERT_EQ(bench.blocks.size(), 3u) << "three whole records of 1000 samples by 3.5 ms";
    EXPECT_EQ(std::count(bench.events.begin(), bench.events.end(), IO_EVENT_DATA_READY), 0)
        << "the driver announces each block it fills";
    for (const Bytes& block : bench.blocks) {
        ASSERT_EQ(block.size(), 2000u);
        EXPECT_EQ((block[0] | block[1] << 8) >> 6, 256) << "-1 V on the 2 V range: 256 codes below zero";
    }
}

// Builds the identity tree for each variant and parses it back, so the expected sizes show which
// chunk is missing or short while the others keep their form.
TEST(EmulatedRn4, EepromVariantsSpoilTheirOneChunk) {
    struct Case {
        Rn4EepromVariant variant;
        uint32_t identity;  // 0: none
        bool scope;
        // Expected size of the ESFB chunk; 0 where there is no ESCP container to hold it.
        uint32_t block;
    } cases[] = {
        {Rn4EepromVariant::Valid, 34, true, 8},         {Rn4EepromVariant::NoIdentity, 0, true, 8},
        {Rn4EepromVariant::NoScope, 34, false, 0},      {Rn4EepromVariant::ShortBlockMaximum, 34, true, 4},
        {Rn4EepromVariant::ShortIdentity, 10, true, 8},
    };
    const Rn4BoardModel board = Rn4BoardModel::standard();
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.variant));
        EepromContent content;
        content.serialNumber = 18001;
        addRn4Calibration(content, board, c.variant);
        const std::vector<uint8_t> bytes = identityTree(content);
        const auto tree = IffChunk::parse(bytes.data(), static_cast<uint32_t>(bytes.size()));
        ASSERT_TRUE(tree);
        const IffChunk* identity = tree->findChunk(chunkId("EIDT"));
        EXPECT_EQ(identity ? identity->size() : 0u, c.identity);
        const IffChunk* escp = tree->findContainer(kRiffTag, chunkId("ESCP"));
        ASSERT_EQ(escp != nullptr, c.scope);
        // The remaining checks look inside ESCP, so the variant without it ends here.
        if (!escp)
            continue;
        EXPECT_EQ(escp->findChunk(chunkId("ESFB"))->size(), c.block);
        EXPECT_EQ(escp->findChunk(chunkId("ESFS"))->size(), 8u);
        const IffChunk* echn = escp->findContainer(kRiffTag, chunkId("ECHN"));
        ASSERT_NE(echn, nullptr);
        EXPECT_EQ(echn->findChunk(chunkId("NUM "))->size(), 4u);
        const IffChunk* gains = echn->findChunk(chunkId("EGAI"));
        const IffChunk* offsets = echn->findChunk(chunkId("EOFF"));
        ASSERT_TRUE(gains && offsets);
        ASSERT_EQ(gains->size(), 24u);
        ASSERT_EQ(offsets->size(), 24u);
        // The words are two bytes each, low byte first, in order of range: range 3 is at bytes 6
        // and 7.
        EXPECT_EQ(gains->data()[6] | gains->data()[7] << 8, board.calibratedGainWord(3));
        EXPECT_EQ(offsets->data()[6] | offsets->data()[7] << 8, board.calibratedOffsetWord(3));
    }
}

}  // namespace
}  // namespace Marlix::Emulator
