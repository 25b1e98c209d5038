// The VK7 oscilloscope object built on the emulated VK7: what it offers from the emulator's EEPROM,
// the state its construction leaves the chips in, and the front-end, resistance-source and
// generator-link operations that a measurement start uses.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "emulator/vk7/vk7wordchip.h"
#include "models/vk7/hardwareoscilloscopeverifyvk7.h"
#include "models/vk7scopebench.h"
#include "models/vk7scopetree.h"
#include "usb/embeddedimages.h"

namespace Marlix::Testing {
namespace {

using Emulator::Vk7ScopeCalibrationFault;
using Emulator::Vk7ScopeCalibrationOptions;

// The checked cast turns a scope with another kind of verification into a logic_error instead of a
// null dereference. The returned reference lies inside the scope's verification, so it must not
// outlive the scope. The combination-mode test relies on it showing later changes: it is fetched
// once and read again after each switch.
const VerificationDataVK7& verifyDataOf(const AbstractHardwareOscilloscope& scope) {
    const auto* verify = dynamic_cast<const HardwareOscilloscopeVerifyVK7*>(scope.getVerify());
    if (verify == nullptr)
        throw std::logic_error("not the VK7's verification");
    return verify->data();
}

// The clock chip's page-0 writes in order, as {register, value}.
std::vector<std::pair<int, int>> clockWrites(Emulator::EmulatedVk7ClockChip& chip) {
    // The log also holds reads and accesses to other pages, where the same register number means a
    // different register, so both conditions are needed. Log order is kept, which lets a position
    // in the result stand for a moment in the programming sequence.
    std::vector<std::pair<int, int>> writes;
    for (const auto& entry : chip.log()) {
        if (entry.kind == Emulator::Vk7ClockChipLogEntry::Kind::Write && entry.page == 0)
            writes.emplace_back(entry.reg, entry.value);
    }
    return writes;
}

// A write that is absent yields writes.size(), which compares greater than the index of every
// write present. A caller that uses the result as a position must therefore first check it against
// the size.
std::ptrdiff_t firstIndexOf(const std::vector<std::pair<int, int>>& writes, std::pair<int, int> write) {
    return std::find(writes.begin(), writes.end(), write) - writes.begin();
}

// Refused writes stay in the chip's log but are dropped here, so the result is the sequence of
// values the chip really took.
std::vector<uint16_t> acknowledgedValues(Emulator::RegisterChip& chip) {
    std::vector<uint16_t> values;
    for (const auto& entry : chip.log()) {
        if (entry.acknowledged)
            values.push_back(entry.value);
    }
    return values;
}

TEST(Vk7Oscilloscope, CapabilityRecordFollowsTheCalibratedLimits) {
    struct Case {
        const char* name;
        // Pointed at, not held: GCC 12 warns of uninitialised string members in the unwinding path
        // of a table that holds them.
        const Vk7ScopeCalibrationOptions* options;
        // Both lists have four entries, and the tests read them by measure mode. The third block
        // entry is the third calibrated limit and the fourth is a sixteenth of it: 100 MHz gives
        // 6.25 MHz, 80 MHz gives 5 MHz. The stream entries are the stream rate, then half of it,
        // capped by the block entry: at 4e7 the last stays at 6.25e6, while at 1e7 half the rate,
        // 5e6, is the smaller.
        std::vector<double> block, stream;
        double streamRate;
        uint64_t recordLengthMax;
        uint32_t segmentCountMax;
        std::array<double, 3> verifyLimits;
    };
    const Vk7ScopeCalibrationOptions defaults;
    Vk7ScopeCalibrationOptions esfm;
    // The middle limit, 150 MHz, is expected only in the verification data. The block list takes
    // the first and third limits, so a mix-up of the three shows in one of the two places.
    esfm.maxSampleFrequencies = {{400e6, 150e6, 80e6}};
    Vk7ScopeCalibrationOptions drms;
    drms.streamRateLimit = 1e7;
    Vk7ScopeCalibrationOptions rlmb;
    // 0x1000000 is 16777216 samples, below the default 67107840. The lower limit also takes the
    // segment count from 1024 down to 1, so the two expectations belong together.
    rlmb.recordLengthMax = 0x1000000;
    const std::vector<Case> cases{
        {"defaults", &defaults, {500e6, 500e6, 100e6, 6.25e6}, {4e7, 2e7, 2e7, 6.25e6}, 4e7, 67107840, 1024,
         {500e6, 200e6, 100e6}},
        {"ESFM", &esfm, {400e6, 400e6, 80e6, 5e6}, {4e7, 2e7, 2e7, 5e6}, 4e7, 67107840, 1024, {400e6, 150e6, 80e6}},
        {"DRMS", &drms, {500e6, 500e6, 100e6, 6.25e6}, {1e7, 5e6, 5e6, 5e6}, 1e7, 67107840, 1024,
         {500e6, 200e6, 100e6}},
        {"RLMB", &rlmb, {500e6, 500e6, 100e6, 6.25e6}, {4e7, 2e7, 2e7, 6.25e6}, 4e7, 16777216, 1,
         {500e6, 200e6, 100e6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Vk7ScopeBench bench;
        ASSERT_GE(bench.transport->nominalTransferRate(), 4e7) << "the emulated link must not be the limit";
        const BenchOscilloscopeVK7& scope = bench.buildScope(vk7InstrumentTree(*c.options));
        const OscilloscopeInfo& info = scope.getOscilloscopeInfo();
        EXPECT_EQ(info.sampleFrequencyMax[kMeasureModeBlock], c.block);
        EXPECT_EQ(info.sampleFrequencyMax[kMeasureModeStream], c.stream);
        EXPECT_EQ(info.streamDataRateMax, c.streamRate);
        // The expected value equals 100e6 / (2^32 - 1). It holds for both measure modes and also
        // in the ESFM case, whose limits are lower, so the minimum must not be derived from the
        // calibrated maximum.
        for (const auto& list : info.sampleFrequencyMin)
            EXPECT_EQ(list, std::vector<double>(4, 0.023283064370807974));
        EXPECT_EQ(info.recordLengthMax[kMeasureModeBlock], c.recordLengthMax);
        // The stream limit comes from the transport's driver value, not from the calibration, so
        // the RLMB case lowers only the block limit above.
        EXPECT_EQ(info.recordLengthMax[kMeasureModeStream], bench.transport->driverInfoValue() / 2);
        EXPECT_EQ(info.segmentCountMax, c.segmentCountMax);
        // 0x3FFFC00 is 67107840, the same number as the default block record length, yet it stays
        // put when RLMB shortens the record. Deriving one from the other would fail in that case.
        EXPECT_EQ(info.triggerHoldOffCountMax, 0x3FFFC00u);

        const VerificationDataVK7& data = verifyDataOf(scope);
        EXPECT_EQ(data.sampleFrequencyMax(), c.verifyLimits[0]);
        EXPECT_EQ(data.sampleFrequencyMaxTwoChannels(), c.verifyLimits[1]);
        EXPECT_EQ(data.sampleFrequencyMax14Bit(), c.verifyLimits[2]);
        EXPECT_EQ(data.extraMemorySamples(), 248u);
    }
}

TEST(Vk7Oscilloscope, TriggerInputsAndChannels) {
    Vk7ScopeBench bench;
    const OscilloscopeInfo& info = bench.buildScope().getOscilloscopeInfo();
    const std::vector<std::tuple<uint32_t, std::string, uint64_t>> inputs{
        {0x300100, "EXT 1", 3},           {0x300200, "EXT 2", 3},          {0x300300, "EXT 3", 3},
        {0x200000, "Generator start", 0}, {0x200001, "Generator stop", 0}, {0x200002, "Generator new period", 0}};
    // The inputs are compared by index, so their order is part of the expectation. The size check
    // has to end the test before the loop could read past the shorter list.
    ASSERT_EQ(info.triggerInputs.size(), inputs.size());
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        EXPECT_EQ(info.triggerInputs[i]->id, std::get<0>(inputs[i]));
        EXPECT_EQ(info.triggerInputs[i]->name, std::get<1>(inputs[i]));
        EXPECT_EQ(info.triggerInputs[i]->kinds, std::get<2>(inputs[i]));
    }
    EXPECT_TRUE(info.triggerOutputs.empty());
    ASSERT_EQ(info.channels.size(), 2u);
    EXPECT_EQ(info.channels[0]->bandwidths, std::vector<double>{250e6});
    EXPECT_EQ(info.channels[1]->bandwidths, std::vector<double>{100e6});
    for (const auto& channel : info.channels) {
        EXPECT_EQ(channel->impedance, 1e6);
        // The ranges are held as one pointer per coupling, and the pointer is null for a coupling
        // the channel does not offer, as the resistance test shows. The assertion keeps a missing
        // list from crashing the whole test program.
        ASSERT_NE(channel->ranges[0], nullptr);
        EXPECT_EQ(*channel->ranges[0], (std::vector<double>{0.2, 0.4, 0.8, 2, 4, 8, 20, 40, 80}));
        EXPECT_EQ(channel->triggerKinds, 0x1FFu);
        EXPECT_EQ(channel->triggerConditions, (std::array<uint32_t, 13>{0, 0, 5, 5, 0, 7, 7, 6, 6, 0, 0, 0, 0}));
    }
}

TEST(Vk7Oscilloscope, ResistanceOptionByCalibrationLevel) {
    struct Case {
        const char* name;
        int level;
        Vk7ScopeCalibrationFault fault;
        bool acknowledged;  // the option's answer to its configuration
        // Resistance measurement adds bit 0x10 to the two voltage couplings, so 3 becomes 0x13. An
        // option that does not acknowledge its configuration keeps this bit and its 14 ranges and
        // loses only the connection test.
        uint32_t couplings;
        std::size_t ohmRanges;
        bool connectionTest;
    };
    const std::vector<Case> cases{
        {"none", 0, Vk7ScopeCalibrationFault::None, true, 3, 0, false},
        {"EOHM", 1, Vk7ScopeCalibrationFault::None, true, 0x13, 10, true},
        {"EOH2", 2, Vk7ScopeCalibrationFault::None, true, 0x13, 14, true},
        {"EOH3", 3, Vk7ScopeCalibrationFault::None, true, 0x13, 14, true},
        {"EOH3 unacknowledged", 3, Vk7ScopeCalibrationFault::None, false, 0x13, 14, false},
        // The second container's variant differs from the first's: the option does not count.
        {"EOHM and EOH2", 0, Vk7ScopeCalibrationFault::MixedOhmLevels, true, 3, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Vk7ScopeBench bench;
        // The answer must be set before buildScope, because construction is where the option is
        // configured and where the channels' capabilities are settled.
        bench.vk7->setOhmOptionAcknowledged(c.acknowledged);
        Vk7ScopeCalibrationOptions options;
        options.ohmOptionLevel = c.level;
        options.fault = c.fault;
        const OscilloscopeInfo& info = bench.buildScope(vk7InstrumentTree(options)).getOscilloscopeInfo();
        for (const auto& channel : info.channels) {
            EXPECT_EQ(channel->couplings, c.couplings);
            const std::vector<double>* ohms = channel->ranges[kCouplingResistance];
            // A null list counts as zero ranges, so one number covers both an absent option and
            // the 10 or 14 ranges of a present one.
            EXPECT_EQ(ohms == nullptr ? 0 : ohms->size(), c.ohmRanges);
            EXPECT_EQ(channel->hasConnectionTest, c.connectionTest);
        }
        // Only the third option is configured, with the words of its calibration.
        if (c.level == 3 && c.acknowledged) {
            ASSERT_TRUE(bench.vk7->ohmOptionConfig().has_value());
            EXPECT_EQ(*bench.vk7->ohmOptionConfig(), Emulator::Vk7ScopeModel::standard().ohmOptionConfig);
        } else {
            // This covers levels 1 and 2, which offer resistance ranges without being configured,
            // and also the refused configuration of level 3, which must leave no words behind in
            // the emulated option.
            EXPECT_FALSE(bench.vk7->ohmOptionConfig().has_value());
        }
    }
}

TEST(Vk7Oscilloscope, UnusableCalibrationRefusesConstruction) {
    // Either fault has to surface as ENoCalibration from the constructor itself, so no scope with
    // missing limits or gains ever reaches a caller. A new bench for each fault keeps the first
    // failed construction from influencing the second.
    for (const auto fault : {Vk7ScopeCalibrationFault::NoScope, Vk7ScopeCalibrationFault::ShortDualGain}) {
        Vk7ScopeBench bench;
        Vk7ScopeCalibrationOptions options;
        options.fault = fault;
        EXPECT_THROW(bench.buildScope(vk7InstrumentTree(options)), AbstractHardware::ENoCalibration)
            << static_cast<int>(fault);
    }
}

TEST(Vk7Oscilloscope, DeviceInfoFromTheEepromAndTheFpgaImage) {
    Vk7ScopeBench bench;
    // The image goes in before the scope is built, since the version numbers checked at the end
    // are read from it during construction.
    ASSERT_TRUE(bench.fx2->loadFpgaImage(FpgaVK7));
    Vk7ScopeCalibrationOptions options;
    options.nameSuffix = "S";
    options.pcbVersionMajor = 4;
    options.pcbVersionMinor = 2;
    Emulator::EepromContent content = vk7InstrumentContent(options);
    // The date is set on the content after vk7InstrumentContent has filled it and before
    // identityTree turns it into bytes; a change made later would not reach the EEPROM.
    content.calibrationYear = 2025;
    content.calibrationMonth = 6;
    content.calibrationDay = 30;
    const DeviceInfo& device = bench.buildScope(Emulator::identityTree(content)).getDeviceInfo();
    EXPECT_EQ(device.name, "Corvane VK7");
    EXPECT_EQ(device.nameShort, "VK7");
    EXPECT_EQ(device.nameSuffix, "S");
    EXPECT_EQ(device.pcbVersionMajor, 4);
    EXPECT_EQ(device.pcbVersionMinor, 2);
    EXPECT_EQ(device.serialNumber, 27001u);
    EXPECT_EQ(device.vendorId, Emulator::kEmulatedVendorId);
    // The date is packed with the year in the upper 16 bits, then the month and the day in a byte
    // each: 2025, 6 and 30 give 0x07E9061E. Packed this way, dates compare in calendar order as
    // plain numbers.
    EXPECT_EQ(device.calibrationDate, 2025u << 16 | 6u << 8 | 30u);
    // The low bytes of the stand-in image's version words.
    EXPECT_EQ(device.fpgaVersionHigh, 0x01u);
    EXPECT_EQ(device.fpgaVersionLow, 0x05u);
}

TEST(Vk7Oscilloscope, RawCodesOfTheTwelveBitStartingResolution) {
    struct Case {
        const char* name;
        // An unset value leaves the chunk as ScopeTree built it. In the table the three words
        // stand in the ratio 1 : 4 : 16, and only the first one matters at twelve bits: changing
        // just that word from 4 to 8 moves the minimum to 8.
        std::optional<std::array<uint16_t, 3>> lowest, highest;  // "EDMI", "EDMA"
        uint64_t min, zero, max;
        // In the first two rows there is one code fewer above zero than below it (2047 against
        // 2048, 2040 against 2041), and the range maximum is not reachable. In the third there are
        // 2047 above and 2040 below, and it is.
        bool rangeMaxReachable;
    };
    const std::vector<Case> cases{
        // The zero code lies one code above the middle of the full span.
        {"defaults", std::nullopt, std::nullopt, 0, 0x800, 4095, false},
        // The codes below minus full scale (4089 - 0x800 codes below zero) would read past the range.
        {"converter limits", {{4, 16, 64}}, {{4088, 16352, 65408}}, 7, 0x800, 4088, false},
        {"more codes above zero", {{8, 16, 64}}, {{4095, 16352, 65408}}, 8, 0x800, 4095, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopeTree tree;
        if (c.lowest)
            ScopeTree::values(*tree.scope, "EDMI", std::vector<uint16_t>(c.lowest->begin(), c.lowest->end()));
        if (c.highest)
            ScopeTree::values(*tree.scope, "EDMA", std::vector<uint16_t>(c.highest->begin(), c.highest->end()));
        Vk7ScopeBench bench;
        BenchOscilloscopeVK7& scope = bench.buildScope(serializedTree(*tree.root));
        EXPECT_EQ(scope.getDataRawType(0), 7u);
        for (const uint16_t channel : {0, 1}) {
            // For the converter limits the upper side has 4089 - 2048 = 2041 codes, so the minimum
            // is 2048 - 2041 = 7 although "EDMI" allows 4. In the third row the mirrored value
            // would be 0, and the converter's own limit of 8 wins.
            EXPECT_EQ(scope.getDataRawValueMin(channel), c.min);
            EXPECT_EQ(scope.getDataRawValueZero(channel), c.zero);
            EXPECT_EQ(scope.getDataRawValueMax(channel), c.max);
            EXPECT_EQ(scope.isRangeMaxReachable(channel), c.rangeMaxReachable);
        }
    }
}

TEST(Vk7Oscilloscope, ConstructionLeavesTheClockAndConverterReadyForClockMode0) {
    Vk7ScopeBench bench;
    // What an earlier session left behind.
    for (const auto& [reg, value] : {std::pair<uint16_t, uint8_t>{4, 5}, {2, 3}, {71, 1}, {1, 2}})
        ASSERT_TRUE(bench.fx2->writeFpga8(reg, value));
    // 0xC0 switches the clock output driver on. Construction must set just the two low bits,
    // giving 0xC3; writing a fixed value would lose the upper bits.
    ASSERT_EQ(bench.fx2->i2cWriteRegister8(0x70, 34, 0xC0), 0);
    Emulator::EmulatedVk7ClockChip& chip = bench.vk7->clockChip();
    ASSERT_TRUE(chip.clockOutputDriverOn());
    // This is the number of page-0 writes made by the preparation above. It is taken now so that
    // they can be cut off the front of the log later.
    const auto earlier = static_cast<std::ptrdiff_t>(clockWrites(chip).size());

    BenchOscilloscopeVK7& scope = bench.buildScope();
    const auto lock = chip.lock();
    ASSERT_TRUE(lock.has_value());
    EXPECT_EQ(lock->mode, 0);
    EXPECT_FALSE(lock->external);
    EXPECT_EQ(lock->baseClock, 250e6);
    EXPECT_TRUE(chip.outputsEnabled());
    EXPECT_FALSE(chip.clockOutputDriverOn());
    EXPECT_EQ(chip.registerAt(0, 34), 0xC3) << "the driver's other bits kept";
    EXPECT_EQ(bench.vk7->converter().initialisedMode(), 0);
    EXPECT_EQ(bench.vk7->converter().whyNoSamples(), "");
    for (const auto& [reg, value] : {std::pair<uint16_t, uint8_t>{4, 0}, {2, 0}, {71, 0}, {1, 255}})
        EXPECT_EQ(bench.vk7->writtenRegister(reg), value) << "register " << reg;

    // The clock output goes off before the chip is programmed; the multisynths are reset once it
    // runs.
    auto writes = clockWrites(chip);
    writes.erase(writes.begin(), writes.begin() + earlier);
    EXPECT_EQ(writes.front(), std::make_pair(34, 0xC3));
    const auto outputOff = firstIndexOf(writes, {34, 0xC3});
    const auto outputsDisabled = firstIndexOf(writes, {230, 0x10});
    const auto outputsEnabled = firstIndexOf(writes, {230, 0});
    // The index becomes an iterator offset two lines on. An absent write would give the size
    // itself, so the presence of the write is asserted first.
    ASSERT_LT(outputsEnabled, static_cast<std::ptrdiff_t>(writes.size()));
    EXPECT_LT(outputOff, outputsDisabled);
    // Comparing the whole rest of the log, not just searching it, also proves that nothing else is
    // written to page 0 after the outputs are enabled. Register 63 is set and then cleared, so the
    // reset does not stay asserted.
    const std::vector<std::pair<int, int>> tail(writes.begin() + outputsEnabled, writes.end());
    EXPECT_EQ(tail, (std::vector<std::pair<int, int>>{{230, 0}, {63, 0x10}, {63, 0}}));

    EXPECT_NE(scope.getCombiDetect(), nullptr);
    // Before the first reading the last temperature is NaN, which equals nothing, itself included,
    // so it needs isnan. readTemperature both returns the new value and stores it for
    // lastTemperature.
    EXPECT_TRUE(std::isnan(scope.lastTemperature()));
    bench.vk7->setTemperature(31.5);
    EXPECT_EQ(scope.readTemperature(), 31.5);
    EXPECT_EQ(scope.lastTemperature(), 31.5);
}

TEST(Vk7Oscilloscope, SilentPortExpanderLeavesNoCombinationLines) {
    Vk7ScopeBench bench;
    // The expander is silenced before the build because detection runs during construction. Its
    // failure costs only the combination object; a failing clock chip, by contrast, ends
    // construction.
    bench.vk7->combiExpander().setAnswers(false);
    const BenchOscilloscopeVK7& scope = bench.buildScope();
    EXPECT_EQ(scope.getCombiDetect(), nullptr);
    EXPECT_TRUE(bench.vk7->clockChip().lock().has_value()) << "construction went on";
    EXPECT_EQ(bench.vk7->converter().initialisedMode(), 0);
}

TEST(Vk7Oscilloscope, ClockChipFailureEndsConstruction) {
    Vk7ScopeBench bench;
    bench.vk7->clockChip().setLossOfSignal(std::nullopt);
    // The message matters as well as the type, so the exception is caught by hand. buildScope
    // never returns here, and what can be inspected afterwards is the emulated hardware alone.
    try {
        bench.buildScope();
        FAIL() << "built without an input clock";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Loss of signal!");
    }
    // The converter still being uninitialised shows the order: the clock chip has to lock before
    // the converter is touched.
    EXPECT_FALSE(bench.vk7->converter().initialisedMode().has_value());
}

TEST(Vk7Oscilloscope, CombiModeSetsRegister119AndTheExtraSamples) {
    Vk7ScopeBench bench;
    BenchOscilloscopeVK7& scope = bench.buildScope();
    const VerificationDataVK7& data = verifyDataOf(scope);
    scope.setCombiMode(true);
    EXPECT_EQ(bench.vk7->writtenRegister(119), 1);
    // Combination mode raises the reserve from 248 to 398 samples, 150 more, and leaving the mode
    // must take exactly those away again.
    EXPECT_EQ(data.extraMemorySamples(), 398u);
    EXPECT_EQ(data.sampleFrequencyMax(), 500e6);
    scope.setCombiMode(false);
    EXPECT_EQ(bench.vk7->writtenRegister(119), 0);
    EXPECT_EQ(data.extraMemorySamples(), 248u);
}

TEST(Vk7Oscilloscope, FrontEndPassesThroughNoRangeWhenTheRangeChanges) {
    Vk7ScopeBench bench;
    BenchOscilloscopeVK7& scope = bench.buildScope();
    Emulator::RegisterChip& frontEnd = bench.vk7->frontEndChip(1);
    // The first call writes 0x80, which is 0xA0 without its range bits, and then 0xA0. The second
    // changes nothing and writes nothing. The third alters only the coupling bit and goes out
    // directly as 0x20. The fourth passes through 0x84 to 0xC4. That makes five writes.
    scope.setFrontEnd(1, 0xA0, 0x8120);  // range 3, DC
    scope.setFrontEnd(1, 0xA0, 0x8120);
    scope.setFrontEnd(1, 0x20, 0x8120);  // AC: the range bits stay
    scope.setFrontEnd(1, 0xC4, 0x8120);  // range 7, DC
    EXPECT_EQ(acknowledgedValues(frontEnd), (std::vector<uint16_t>{0x80, 0xA0, 0x20, 0x84, 0xC4}));
    EXPECT_EQ(bench.vk7->frontEnd(1).voltsRange, 7);
    // The offset converter takes the upper twelve bits, so 0x8120 becomes 0x812. Four calls with
    // the same offset lead to a single write.
    EXPECT_EQ(acknowledgedValues(bench.vk7->offsetConverter(1)), std::vector<uint16_t>{0x812});
    EXPECT_TRUE(bench.vk7->frontEndChip(0).log().empty());
}

// A refused write must not count as written, or every later call with the same values skips it.
TEST(Vk7Oscilloscope, RefusedFrontEndWritesAreWrittenAgain) {
    struct Case {
        const char* name;
        uint8_t after;
        // The count is the number of next writes the chip refuses. A coupling change makes one
        // write and a range change two, 0x84 and then 0xC4, so refusing one write of a range
        // change loses only the intermediate byte.
        uint32_t refusedWrites;
        bool writtenAgain;
    };
    const std::vector<Case> cases{
        {"coupling only", 0x20, 1, true},
        {"range change, both writes", 0xC4, 2, true},
        // The byte without range bits is only a way through; the final write decides.
        {"range change, the way through", 0xC4, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Vk7ScopeBench bench;
        BenchOscilloscopeVK7& scope = bench.buildScope();
        Emulator::RegisterChip& frontEnd = bench.vk7->frontEndChip(0);
        scope.setFrontEnd(0, 0xA0, 0x7FF0);
        ASSERT_EQ(frontEnd.value(2), 0xA0);
        frontEnd.failWrites(c.refusedWrites);
        scope.setFrontEnd(0, c.after, 0x7FF0);
        EXPECT_EQ(frontEnd.value(2) == c.after, !c.writtenAgain);
        // The log size is noted before the call is repeated with identical values; growth means
        // the scope still regarded the byte as unwritten, and no growth means it skipped the
        // write.
        const std::size_t seen = frontEnd.log().size();
        scope.setFrontEnd(0, c.after, 0x7FF0);
        EXPECT_EQ(frontEnd.log().size() > seen, c.writtenAgain);
        EXPECT_EQ(bench.vk7->frontEnd(0).control, c.after);
    }

    Vk7ScopeBench bench;
    BenchOscilloscopeVK7& scope = bench.buildScope();
    Emulator::RegisterChip& offset = bench.vk7->offsetConverter(0);
    offset.failWrites(1);
    scope.setFrontEnd(0, 0xA0, 0x8450);
    // The refused write leaves the converter at 0. The same arguments must then produce a real
    // write, 0x8450 becoming 0x845, so the offset follows the same rule as the control byte.
    EXPECT_EQ(offset.value(), 0);
    scope.setFrontEnd(0, 0xA0, 0x8450);
    EXPECT_EQ(offset.value(), 0x845);
}

TEST(Vk7Oscilloscope, OhmSourceTakesTheNearestCodeOfItsCalibratedSpan) {
    Emulator::Vk7ScopeModel model = Emulator::Vk7ScopeModel::standard();
    // The changed spans go into the calibration tree through the model passed to
    // vk7InstrumentTree. A minimum above 0 makes a forgotten code offset visible.
    for (auto& parts : model.ohm) {
        parts.sourceDacMin = 100;
        parts.sourceDacMax = 4000;
        parts.sourceDacFullScale = 10.0f;
    }
    Vk7ScopeCalibrationOptions options;
    options.ohmOptionLevel = 3;
    Vk7ScopeBench bench;
    BenchOscilloscopeVK7& scope = bench.buildScope(vk7InstrumentTree(options, model));
    Emulator::RegisterChip& source = bench.vk7->ohmSourceConverter();
    struct Case {
        uint16_t channel;
        double volts;
        // The code is 100 plus the volts times 390, rounded and held within 100 to 4000. 2.202 V
        // gives 858.78, so 859 steps and code 959; 12 V would need 4680 steps and stops at 4000;
        // -1 V stops at 100.
        uint16_t code;
    };
    // 10 V over 3900 codes: 2.202 V is 858.8 steps.
    for (const Case c : {Case{0, 2.202, 959}, Case{1, 2.202, 959}, Case{0, 12.0, 4000}, Case{1, -1.0, 100},
                         Case{0, 0.0, 100}}) {
        SCOPED_TRACE(c.volts);
        const double set = scope.setOhmSource(c.channel, c.volts);
        EXPECT_EQ(source.value(Emulator::kVk7OhmSourceRegisters[c.channel]), c.code);
        EXPECT_NEAR(set, (c.code - 100) * 10.0 / 3900.0, 1e-12);
    }
    // The return value is the voltage the chosen code stands for, not the one asked for: 859 x 10
    // / 3900 = 2.20256 V for a request of 2.202 V.
    EXPECT_NEAR(scope.setOhmSource(0, 2.202), 2.20256, 5e-6);
}

TEST(Vk7Oscilloscope, LinkedGeneratorGetsItsClockBackUntilItIsGone) {
    Vk7ScopeBench bench;
    BenchOscilloscopeVK7& scope = bench.buildScope();
    HardwareGeneratorVK7& generator = bench.build(vk7InstrumentTree());
    // The count is taken before linking, so the later comparison shows that linking and restoring
    // leave no entry in the generator's list.
    const std::size_t destroyEntries = generator.destroyCallbacks().size();
    scope.setLinkedGenerator(&generator);
    GeneratorSettings settings = sineSettings();
    generator.onOutputOnChanged(&settings);
    generator.start(&settings);
    const auto playing = bench.vk7->clockChip().generatorClock();
    ASSERT_TRUE(playing.has_value());

    // Locking the chip anew, as a start that reprograms it does, stops the generator's clock.
    ASSERT_EQ(bench.fx2->i2cWriteRegister8(0x70, 246, 2), 0);
    ASSERT_FALSE(bench.vk7->clockChip().generatorClock().has_value());
    scope.restoreLinkedGeneratorDacClock();
    EXPECT_EQ(bench.vk7->clockChip().generatorClock(), playing);
    EXPECT_EQ(generator.destroyCallbacks().size(), destroyEntries);

    ASSERT_EQ(bench.fx2->i2cWriteRegister8(0x70, 246, 2), 0);
    // This destroys the generator, so the reference above is dangling from here on. The clock was
    // stopped again just before, so a restore that still acted on the old link would show.
    bench.generator = nullptr;
    const std::size_t logged = bench.vk7->clockChip().log().size();
    scope.restoreLinkedGeneratorDacClock();
    // An unchanged log size shows that the chip is not addressed at all, which is stronger than
    // the clock merely staying off.
    EXPECT_EQ(bench.vk7->clockChip().log().size(), logged);
    EXPECT_FALSE(bench.vk7->clockChip().generatorClock().has_value());
}

TEST(Vk7Oscilloscope, DestroyedOscilloscopeLeavesTheGeneratorsDestroyListAsItWas) {
    Vk7ScopeBench bench;
    HardwareGeneratorVK7& generator = bench.build(vk7InstrumentTree());
    const std::size_t destroyEntries = generator.destroyCallbacks().size();
    bench.buildScope().setLinkedGenerator(&generator);
    // The scope goes first while the generator lives on, the reverse of the previous test.
    // Whatever the link set up must be undone here, or the generator's destruction would call into
    // a dead object.
    bench.scope = nullptr;
    EXPECT_EQ(generator.destroyCallbacks().size(), destroyEntries);
    // The generator goes last without reaching back into the destroyed oscilloscope.
    bench.generator = nullptr;
}

}  // namespace
}  // namespace Marlix::Testing
