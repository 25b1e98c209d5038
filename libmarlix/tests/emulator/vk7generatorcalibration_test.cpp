// The emulated VK7 generator's calibration: the "EGEN" container parses back with every variant,
// and codes chosen from its tables by linear interpolation give the amplitudes and offsets asked
// for on the emulated output.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/iffchunk.h"
#include "emulator/vk7/vk7generatorcalibration.h"
#include "usb/eepromblock.h"
#include "usb/fx2bench.h"
#include "vk7bench.h"

using namespace Marlix;
using namespace Marlix::Emulator;
using namespace Marlix::Testing;

namespace {

// These tests build the generator's calibration container, read its tables back and use them as a
// driver would. A wanted voltage is interpolated to converter codes, the codes are written to a
// playing bench, and the drive snapshot must show that voltage. The gain tables hold a row for
// each of three ranges, while the coarse offset table has one row shared by them. Fine offsets
// come in two layouts, one row or three, and each has its own way of cancelling the offset that
// the gain stage adds.
constexpr uint16_t kZeroCode = 0x8000;

// The container comes from a default model, so its tables fit a bench whose generator behaves like
// that model. Options choose the layout, the extra limits or a deliberate fault.
std::unique_ptr<IffChunk> egenOf(const Vk7CalibrationOptions& options) {
    const std::vector<uint8_t> bytes = vk7GeneratorCalibration(Vk7GeneratorModel{}, options);
    return IffChunk::parse(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

std::vector<uint16_t> codesIn(const IffChunk& egen, const char (&id)[5]) {
    // The chunk has to exist, as a missing one comes back null and is used at once. Codes are
    // stored as little-endian 16-bit words with the 12-bit code in the upper bits: bytes 0x00 0x80
    // make 0x8000, and the shift gives 0x800.
    const IffChunk* chunk = egen.findChunk(chunkId(id));
    std::vector<uint16_t> codes(chunk->size() / 2);
    for (std::size_t i = 0; i < codes.size(); ++i)
        codes[i] = static_cast<uint16_t>((chunk->data()[2 * i] | chunk->data()[2 * i + 1] << 8) >> 4);
    return codes;
}

std::vector<double> numbersIn(const IffChunk& egen, const char (&id)[5]) {
    const IffChunk* chunk = egen.findChunk(chunkId(id));
    std::vector<double> numbers(chunk->size() / 8);
    // Copying the bytes avoids reading doubles at an address that may not be aligned for them. The
    // stored numbers must be in the host's byte order.
    std::memcpy(numbers.data(), chunk->data(), numbers.size() * 8);
    return numbers;
}

struct Codes {
    uint16_t coarse = 0;
    // The neutral middle, so a result that names only a coarse code leaves the fine channel
    // without effect.
    uint16_t fine = 0x800;
};

// Linear interpolation in the gain rows of a range, to the coarse code and its thousandths.
Codes gainCodesFor(double volts, const uint16_t* c, const double* r) {
    // Beyond the last point the highest code is the answer. This check also guarantees that the
    // search below stops within the twelve points.
    if (volts > r[11])
        return {c[11]};
    int i = 0;
    while (r[i] < volts)
        ++i;
    if (i == 0)
        return {c[0]};
    // m is the distance down from point i in coarse steps. With codes 3000 at 9.6 V and 3301 at
    // 10.8 V, 10.0 V gives m = 200.667 and o = 201: coarse 3100, and the remainder of -0.333
    // becomes fine 0x800 + 333. Since m is rounded to nearest, the fine code stays within 500 of
    // its middle.
    const double m = (c[i] - c[i - 1]) / (r[i] - r[i - 1]) * (r[i] - volts);
    const long o = std::lround(m);
    return {static_cast<uint16_t>(c[i] - o), static_cast<uint16_t>(0x800 - std::lround((m - o) * 1000))};
}

// Linear interpolation over the 16 points at gain codes 273 k.
double atGainCode(const double* row, uint16_t code) {
    // Picks the first point beyond the code and interpolates back to the one before. Code 1000
    // stops at k = 4 (1092) and lies (1000 - 819) / 273 = 0.663 of the way from row[3] to row[4].
    for (int k = 1; k < 16; ++k) {
        if (273 * k > code)
            return row[k - 1] + (code - 273.0 * (k - 1)) / 273.0 * (row[k] - row[k - 1]);
    }
    return 0.0;
}

int offsetSegment(double volts) {
    // The offset tables have 25 points, one volt apart from -12 to 12 V. The result is the first
    // point at or above the voltage: 1.5 V gives 14, the 2 V point. Anything up to -12 V gives 0,
    // where no lower neighbour exists, so callers must handle 0 before using i - 1.
    int i = 0;
    while (i < 24 && -12.0 + i < volts)
        ++i;
    return i;
}

// Both offset channels, one fine step a 2000th of a coarse one.
Codes oneRowOffsetCodes(double volts, const std::vector<uint16_t>& e, const std::vector<uint16_t>& f) {
    const int i = offsetSegment(volts);
    if (i == 0)
        return {e[0], f[0]};
    // Joins both codes into one number of fine steps, so that interpolation runs smoothly across
    // coarse steps. The fine code counts against the coarse one, hence the minus sign.
    const auto t = [&](int k) { return 2000L * e[k] - (f[k] - 0x800L); };
    const long combined = t(i) + std::lround((-12.0 + i - volts) * static_cast<double>(t(i - 1) - t(i)));
    // Splits the number again: 4121500 gives coarse 2060 with 1500 left over, so fine is 0x800 -
    // 1500 = 548. The remainder runs from 0 to 1999, which keeps the fine code between 49 and
    // 2048.
    const long coarse = combined / 2000;
    return {static_cast<uint16_t>(coarse), static_cast<uint16_t>(0x800 - (combined - 2000 * coarse))};
}

uint16_t coarseOffsetCode(double volts, const std::vector<uint16_t>& e) {
    const int i = offsetSegment(volts);
    if (i == 0)
        return e[0];
    // Interpolates like the two-channel version but rounds to a whole coarse code, so up to half a
    // coarse step of error remains.
    return static_cast<uint16_t>(e[i] + std::round((-12.0 + i - volts) * (e[i - 1] - e[i])));
}

// A waveform with its positive peak at sample 1, playing.
void playPeak(Vk7Bench& bench) {
    bench.dacClock(1e8);
    ASSERT_TRUE(bench.load({kZeroCode, 0xFFFF, kZeroCode, 0x0001}, 4));
    bench.writeFpga(71, 0x80);
}

double amplitudeOf(Vk7Bench& bench, int range, Codes gain) {
    // The codes stay set afterwards, and the offset tests call this just for that. The rest level
    // is taken away, so the offset codes do not affect the result unless the output clips.
    bench.expander(2, static_cast<uint8_t>(6 - range));
    bench.converter(1, gain.coarse);
    bench.converter(3, gain.fine);
    const GeneratorDrive drive = bench.vk7->generator().drive();
    return drive.levels.at(1) - drive.restLevel;
}

}  // namespace

TEST(Vk7GeneratorCalibration, ContainersParseBackFromTheSignedEeprom) {
    struct Case {
        const char* name;
        Vk7CalibrationOptions options;
        uint32_t root;
        std::map<std::string, uint32_t> sizes;  // 0: absent
    };
    Vk7CalibrationOptions threeRows;
    threeRows.fineTable = Vk7FineOffsetTable::ThreeRows;
    // Leaves out the measured amplitudes EGAR and the offset drift EGAO together.
    threeRows.gainAmplitudes = false;
    Vk7CalibrationOptions limits;
    limits.maxSampleFrequency = 2e8;
    limits.maxSignalFrequency = 2.5e7;
    limits.maxDataLength = 0x1000000;
    const auto spoilt = [](Vk7CalibrationFault fault) {
        Vk7CalibrationOptions options;
        options.fault = fault;
        return options;
    };
    // The sizes follow from the tables: 25 offset codes of two bytes, 3 x 12 gain codes, 3 x 12
    // amplitudes and 3 x 16 drift values of eight bytes, and three corner frequencies. Three fine
    // rows are 3 x 16 codes, 96 bytes.
    const std::map<std::string, uint32_t> full{{"EFOF", 50},  {"EOFF", 50},  {"EGAI", 72},
                                               {"EGAR", 288}, {"EGAO", 384}, {"CFRQ", 24},
                                               {"ESFM", 0},   {"ESIF", 0},   {"EDLM", 0}};
    const auto with = [&full](std::map<std::string, uint32_t> changes) {
        auto sizes = full;
        for (const auto& [id, size] : changes)
            sizes[id] = size;
        return sizes;
    };
    const Case cases[] = {
        {"one row", {}, chunkId("EINS"), full},
        {"three rows", threeRows, chunkId("EINS"), with({{"EFOF", 96}, {"EGAR", 0}, {"EGAO", 0}})},
        {"limits", limits, chunkId("EINS"), with({{"ESFM", 8}, {"ESIF", 8}, {"EDLM", 4}})},
        {"wrong root", spoilt(Vk7CalibrationFault::WrongRoot), chunkId("EINX"), full},
        {"no EGAI", spoilt(Vk7CalibrationFault::NoGainCodes), chunkId("EINS"), with({{"EGAI", 0}})},
        {"short EGAI", spoilt(Vk7CalibrationFault::ShortGainCodes), chunkId("EINS"), with({{"EGAI", 70}})},
        {"short CFRQ", spoilt(Vk7CalibrationFault::ShortCutoffs), chunkId("EINS"), with({{"CFRQ", 16}})},
        {"no CFRQ", spoilt(Vk7CalibrationFault::NoCutoffs), chunkId("EINS"), with({{"CFRQ", 0}})},
    };
    for (const Case& c : cases) {
        EepromContent content;
        content.serialNumber = 27001;
        addVk7GeneratorCalibration(content, Vk7GeneratorModel{}, c.options);
        // The calibration goes through the EEPROM image and is read back over the controller, so
        // the test covers the container in the place where a driver finds it.
        Fx2Bench instrument(kVk7Firmware, "VK7", fx2EepromImage(content));
        const ObjectRef<EepromIFF> tree = readEepromIff(instrument.controllerObject());
        ASSERT_TRUE(tree && tree->root()) << c.name;
        EXPECT_EQ(tree->root()->id(), c.root) << c.name;
        EXPECT_NE(tree->root()->findChunk(chunkId("EIDT")), nullptr) << c.name;
        const IffChunk* egen = tree->root()->findContainer(kRiffTag, chunkId("EGEN"));
        ASSERT_NE(egen, nullptr) << c.name;
        for (const auto& [id, size] : c.sizes) {
            // chunkId() takes an array of five characters. The cast is valid because each id here
            // has four letters and c_str() adds the closing zero.
            const IffChunk* chunk = egen->findChunk(chunkId(*reinterpret_cast<const char(*)[5]>(id.c_str())));
            // A missing chunk counts as size 0, which matches how the table marks absence.
            EXPECT_EQ(chunk ? chunk->size() : 0, size) << c.name << " " << id;
        }
    }
    const auto egen = egenOf(limits);
    EXPECT_EQ(numbersIn(*egen, "ESFM"), std::vector<double>{2e8});
    EXPECT_EQ(numbersIn(*egen, "ESIF"), std::vector<double>{2.5e7});
    // 0x1000000 is stored lowest byte first. The bytes are compared by length, since a string
    // comparison would stop at the leading zero.
    EXPECT_EQ(std::memcmp(egen->findChunk(chunkId("EDLM"))->data(), "\x00\x00\x00\x01", 4), 0);
    const Vk7GeneratorModel model;
    EXPECT_EQ(numbersIn(*egen, "CFRQ"), (std::vector<double>(model.cornerHz.begin(), model.cornerHz.end())));
}

TEST(Vk7GeneratorCalibration, GainTablesGiveTheAmplitudesAskedFor) {
    const auto egen = egenOf({});
    const std::vector<uint16_t> c = codesIn(*egen, "EGAI");
    const std::vector<double> r = numbersIn(*egen, "EGAR");
    Vk7Bench bench;
    playPeak(bench);
    for (int range = 0; range < 3; ++range) {
        // Each row begins at exactly zero volts, the lower end for interpolating small amplitudes.
        EXPECT_EQ(r[12 * range], 0.0);
        for (int i = 0; i < 12; ++i)
            EXPECT_NEAR(amplitudeOf(bench, range, {c[12 * range + i]}), r[12 * range + i], 1e-12)
                << range << " " << i;
    }
    // Interpolated between the points, with the measured row and with the nominal one.
    struct Asked {
        int range;
        double volts;
    };
    // The choice includes a first interval, 0.05 V on range 1, and the shorter last one, 12.3 V
    // between 12.0 and 12.6 V.
    const Asked asked[] = {{0, 0.1},  {0, 0.0123}, {1, 1.0}, {1, 0.05},
                           {2, 10.0}, {2, 0.5},    {2, 5.0}, {2, 12.3}};
    const double nominal[] = {0, 1.2, 2.4, 3.6, 4.8, 6.0, 7.2, 8.4, 9.6, 10.8, 12.0, 12.6};
    for (const Asked& a : asked) {
        const double measured =
            amplitudeOf(bench, a.range, gainCodesFor(a.volts, &c[12 * a.range], &r[12 * a.range]));
        EXPECT_NEAR(measured, a.volts, 1e-3 * a.volts) << a.range << " " << a.volts;
        // The nominal row is scaled by 0.01, 0.1 or 1 for the range, so 12.0 V becomes 0.12 V on
        // range 0.
        std::vector<double> row;
        for (const double volts : nominal)
            row.push_back(volts * std::pow(10.0, a.range - 2));
        const double roughly =
            amplitudeOf(bench, a.range, gainCodesFor(a.volts, &c[12 * a.range], row.data()));
        // Nominal voltages differ a little from those the codes really give, so the tolerance is
        // three times that of the measured row.
        EXPECT_NEAR(roughly, a.volts, 3e-3 * a.volts) << a.range << " " << a.volts;
    }
}

TEST(Vk7GeneratorCalibration, OneRowOffsetHoldsWhileTheAmplitudeMoves) {
    const auto egen = egenOf({});
    const std::vector<uint16_t> e = codesIn(*egen, "EOFF");
    const std::vector<uint16_t> f = codesIn(*egen, "EFOF");
    const std::vector<uint16_t> c = codesIn(*egen, "EGAI");
    const std::vector<double> r = numbersIn(*egen, "EGAR");
    const std::vector<double> drift = numbersIn(*egen, "EGAO");
    Vk7Bench bench;
    playPeak(bench);
    // The correction shifts the voltage asked for before the codes are chosen, so it is
    // interpolated along with it.
    const auto restAt = [&](double volts, double correction) {
        const Codes codes = oneRowOffsetCodes(volts + correction, e, f);
        bench.converter(0, codes.coarse);
        bench.converter(2, codes.fine);
        return bench.vk7->generator().drive().restLevel;
    };
    // Range code 7 takes the amplitude away, so the offset tables are first checked alone.
    bench.expander(2, 7);
    for (const double volts : {-12.0, -11.5, -3.3, 0.0, 1.5, 7.25, 11.9, 12.0})
        EXPECT_NEAR(restAt(volts, 0.0), volts, 5e-4) << volts;

    for (const double amplitude : {0.5, 2.0, 5.0, 8.0, 10.0}) {
        const Codes gain = gainCodesFor(amplitude, &c[24], &r[24]);
        // Called to set the range and gain; the offset below is then measured at that amplitude.
        // The rows start at 24 for the twelve-point tables and at 32 for the drift, both the third
        // range.
        amplitudeOf(bench, 2, gain);
        EXPECT_NEAR(restAt(1.5, -atGainCode(&drift[32], gain.coarse)), 1.5, 1e-3) << amplitude;
        if (amplitude == 10.0) {
            // Without the correction the error exceeds 2 mV, which shows that the passes above
            // depend on the drift table.
            EXPECT_GT(std::fabs(restAt(1.5, 0.0) - 1.5), 2e-3)
                << "the gain stage's offset needs its correction";
        }
    }
}

TEST(Vk7GeneratorCalibration, ThreeRowFineChannelCancelsTheGainStagesOffset) {
    Vk7CalibrationOptions options;
    options.fineTable = Vk7FineOffsetTable::ThreeRows;
    const auto egen = egenOf(options);
    const std::vector<uint16_t> e = codesIn(*egen, "EOFF");
    const std::vector<uint16_t> fine = codesIn(*egen, "EFOF");
    const std::vector<uint16_t> c = codesIn(*egen, "EGAI");
    const std::vector<double> r = numbersIn(*egen, "EGAR");
    ASSERT_EQ(fine.size(), 48u);
    Vk7Bench bench;
    playPeak(bench);
    // The coarse offset is set once and then left alone, so later changes of the rest level come
    // from the gain stage or the fine channel.
    bench.converter(0, coarseOffsetCode(1.5, e));
    // One coarse step, and the rounding of the coarse table, set the offset's resolution on this
    // board; the fine channel keeps it where it is at every amplitude.
    const double step = Vk7GeneratorModel{}.offsetSlope;
    bench.expander(2, 7);
    bench.converter(1, 0);
    bench.converter(2, 0x800);
    // The reference is taken with no amplitude, gain code 0 and a neutral fine channel, before the
    // gain stage can shift it.
    const double still = bench.vk7->generator().drive().restLevel;
    EXPECT_NEAR(still, 1.5, step + 2e-4);
    for (int range = 0; range < 3; ++range) {
        for (const double share : {0.04, 0.2, 0.5, 0.83}) {
            // The share is of 12 V scaled to the range: 0.5 on range 1 asks for 0.6 V.
            const Codes gain =
                gainCodesFor(12.0 * share * std::pow(10.0, range - 2), &c[12 * range], &r[12 * range]);
            amplitudeOf(bench, range, gain);
            bench.converter(2, 0x800);
            // With the fine channel neutral the rest level must have moved measurably, or the
            // cancelling below would prove nothing.
            EXPECT_GT(std::fabs(bench.vk7->generator().drive().restLevel - still), 1e-4 * share) << range;
            // Takes the range's 16 fine codes as doubles, so atGainCode() can interpolate between
            // them before the result is rounded to a code.
            std::vector<double> row(fine.begin() + 16 * range, fine.begin() + 16 * range + 16);
            bench.converter(2, static_cast<uint16_t>(std::lround(atGainCode(row.data(), gain.coarse))));
            EXPECT_NEAR(bench.vk7->generator().drive().restLevel, still, 1e-4) << range << " " << share;
        }
    }
}
