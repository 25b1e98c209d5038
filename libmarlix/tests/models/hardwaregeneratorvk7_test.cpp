/*
 * Builds the VK7 generator on an emulated instrument and checks what it takes from its calibration
 * tree, what it writes while being constructed and how it answers hardwareIo. Each bench supplies
 * the emulated hardware, and build() constructs the generator from a tree, by default a usable
 * one. Faults in the tree fall into two groups: some make construction throw ENoCalibration, while
 * others only leave a value at its default. The hardwareIo test follows one gain factor through a
 * series of calls, so the order of its steps matters.
 */
#include "models/vk7/hardwaregeneratorvk7.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "vk7generatorbench.h"

using namespace Marlix;
using namespace Marlix::Testing;
using Emulator::Vk7CalibrationFault;
using Emulator::Vk7CalibrationOptions;
using Emulator::Vk7FineOffsetTable;

namespace {

// Makes one hardwareIo call that must answer with a double. The length goes in as the buffer size
// and comes back as the size of the answer. The value starts at -1, which no caller here expects,
// so an answer that was not written is noticed. The checks are EXPECT because ASSERT cannot be
// used in a function that returns a value.
double answerDouble(AbstractHardware& hardware, uint32_t id, const double* input = nullptr) {
    double value = -1.0;
    uint32_t length = sizeof value;
    EXPECT_EQ(hardware.hardwareIo(id, input, input != nullptr ? 8 : 0, &value, &length), IO_OK);
    EXPECT_EQ(length, 8U);
    return value;
}

}  // namespace

// Row 0 of frequencyMax holds the limits for signal frequencies and row 1 those for sample rates;
// 0 means that the type does not offer that mode. Arbitrary signals appear in both rows.
TEST(Vk7Generator, CapabilitiesFollowTheCalibrationLimits) {
    struct Case {
        const char* name;
        Vk7CalibrationOptions options;
        double signalMax;
        // Pulses have a ceiling of 10 MHz of their own, but never exceed the signal limit: 10 MHz
        // under the default 30 MHz, 5 MHz once the calibration states 5 MHz.
        double pulseMax;
        double sampleMax;
        uint64_t dataLengthMax;
    };
    Vk7CalibrationOptions limits;
    limits.maxSampleFrequency = 2e8;
    limits.maxSignalFrequency = 5e6;
    limits.maxDataLength = 0x100000;
    const Case cases[] = {
        {"defaults", {}, 3e7, 1e7, 2.4e8, 0x4000000},
        {"stated limits", limits, 5e6, 5e6, 2e8, 0x100000},
    };
    for (const Case& c : cases) {
        // The limits are taken in at construction, so each case needs a generator of its own.
        Vk7GeneratorBench bench;
        const GeneratorInfo& info = bench.build(vk7CalibrationTree(c.options)).getGeneratorInfo();
        SCOPED_TRACE(c.name);
        for (const uint32_t type : {kSignalTypeSine, kSignalTypeTriangle, kSignalTypeSquare, kSignalTypeArbitrary})
            EXPECT_EQ(info.frequencyMax[0][type], c.signalMax) << type;
        EXPECT_EQ(info.frequencyMax[0][kSignalTypePulse], c.pulseMax);
        EXPECT_EQ(info.frequencyMax[0][kSignalTypeDC], 0.0);
        EXPECT_EQ(info.frequencyMax[0][kSignalTypeNoise], 0.0);
        for (const uint32_t type : {kSignalTypeNoise, kSignalTypeArbitrary})
            EXPECT_EQ(info.frequencyMax[1][type], c.sampleMax) << type;
        for (const uint32_t type : {kSignalTypeSine, kSignalTypeTriangle, kSignalTypeSquare, kSignalTypeDC,
                                    kSignalTypePulse})
            EXPECT_EQ(info.frequencyMax[1][type], 0.0) << type;
        EXPECT_EQ(info.dataLengthMax, c.dataLengthMax);
    }
}

TEST(Vk7Generator, ConstructionDescribesTheGeneratorAndClearsItsTriggerOutputs) {
    Vk7GeneratorBench bench;
    // Set before build(), because the constructor reads the FPGA version; the value comes back
    // below as fpgaVersionHigh.
    bench.vk7->setReadView(8, 0x2A);
    HardwareGeneratorVK7& generator = bench.build();
    const GeneratorInfo& info = generator.getGeneratorInfo();
    EXPECT_EQ(info.frequencyMin[0], 1e-6);
    EXPECT_EQ(info.frequencyMin[1], 0.027939677238464355);
    // These two checks abort the test, since the loop after them dereferences the pointer and
    // indexes three ranges.
    ASSERT_NE(info.amplitudeRanges, nullptr);
    ASSERT_EQ(info.amplitudeRanges->size(), 3U);
    for (std::size_t r = 0; r < 3; ++r)
        EXPECT_DOUBLE_EQ((*info.amplitudeRanges)[r], (std::array{0.12, 1.2, 12.0}[r]));
    // One mask per signal type, 1 for signal frequency and 2 for sample rate: DC has 0, noise 2,
    // arbitrary 3 and the other types 1. It has to agree with the zero entries of frequencyMax.
    EXPECT_EQ(info.frequencyModes, (std::array<uint32_t, 7>{1, 1, 1, 0, 2, 3, 1}));
    EXPECT_EQ(info.modes, 0xFFFU);
    EXPECT_EQ(info.resolution, 14);
    EXPECT_EQ(info.edgeTimeMin, 8e-9);
    EXPECT_EQ(info.dataRawValueZero, 0x8000U);
    ASSERT_EQ(info.triggerInputs.size(), 3U);
    ASSERT_EQ(info.triggerOutputs.size(), 3U);
    EXPECT_STREQ(info.triggerOutputs[2]->name, "EXT 3");
    EXPECT_EQ(info.triggerOutputs[2]->id, 0x300300U);
    EXPECT_EQ(info.triggerOutputs[2]->events, 0x27U);
    EXPECT_EQ(info.triggerInputs[1]->id, 0x300200U);

    const DeviceInfo& device = generator.getDeviceInfo();
    EXPECT_EQ(device.name, "Corvane VK7");
    EXPECT_EQ(device.nameShort, "VK7");
    EXPECT_EQ(device.fpgaVersionHigh, 0x2AU);
    EXPECT_EQ(device.serialNumber, 27001U);
    ASSERT_NE(generator.getVerify(), nullptr);
    EXPECT_EQ(generator.getVerify()->getType(), 0x2002U);
    // The relay, the converters and the clock wait for the first output on.
    EXPECT_EQ(bench.log(), (std::vector<std::string>{"FPGA 87 := 0", "FPGA 89 := 0"}));
}

// Covers chunks the generator cannot work without. The first loop uses faults the tree builder
// knows; the hand-made trees add an identity record of 33 bytes, a fine offset table of 24 codes
// and a missing EOFF chunk.
TEST(Vk7Generator, UnusableCalibrationRefusesConstruction) {
    for (const auto fault : {Vk7CalibrationFault::WrongRoot, Vk7CalibrationFault::NoGainCodes,
                             Vk7CalibrationFault::ShortGainCodes}) {
        Vk7GeneratorBench bench;
        Vk7CalibrationOptions options;
        options.fault = fault;
        EXPECT_THROW(bench.build(vk7CalibrationTree(options)), AbstractHardware::ENoCalibration)
            << static_cast<int>(fault);
    }
    HandTree shortIdentity;
    shortIdentity.root->setChunkData(chunkId("EIDT"), std::vector<uint8_t>(33).data(), 33);
    HandTree oddFineTable;
    oddFineTable.codes("EFOF", std::vector<uint16_t>(24));
    HandTree noCoarseOffsets;
    noCoarseOffsets.generator->removeChunk(chunkId("EOFF"));
    for (const HandTree* tree : {&shortIdentity, &oddFineTable, &noCoarseOffsets}) {
        // A fresh bench for each tree keeps a refused construction from affecting the next one.
        Vk7GeneratorBench bench;
        EXPECT_THROW(bench.build(tree->bytes()), AbstractHardware::ENoCalibration);
    }
}

// Unlike the gain codes, the cutoff table is optional: when it is missing or has the wrong size,
// construction succeeds and the table reads as zeros.
TEST(Vk7Generator, CutoffTableOfTheWrongSizeCountsAsAbsent) {
    struct Case {
        Vk7CalibrationFault fault;
        bool present;
    };
    for (const Case c : {Case{Vk7CalibrationFault::None, true}, Case{Vk7CalibrationFault::ShortCutoffs, false},
                         Case{Vk7CalibrationFault::NoCutoffs, false}}) {
        Vk7GeneratorBench bench;
        Vk7CalibrationOptions options;
        options.fault = c.fault;
        HardwareGeneratorVK7& generator = bench.build(vk7CalibrationTree(options));
        // Preset to -1 so that the zeros of an absent table can be told from a buffer that was
        // never written.
        double table[3] = {-1, -1, -1};
        uint32_t length = sizeof table;
        ASSERT_EQ(generator.hardwareIo(HW_IO_GENERATOR_CUTOFF_TABLE, nullptr, 0, table, &length), IO_OK);
        EXPECT_EQ(length, 24U);
        const Emulator::Vk7GeneratorModel model;
        for (int r = 0; r < 3; ++r)
            EXPECT_EQ(table[r], c.present ? model.cornerHz[static_cast<std::size_t>(r)] : 0.0);
    }
}

TEST(Vk7Generator, IdentityChunksReachTheDeviceInfo) {
    HandTree tree;
    const std::string suffix = "-B";
    tree.root->setChunkData(chunkId("MDLN"), reinterpret_cast<const uint8_t*>(suffix.data()), 2);
    // Two 16-bit numbers, low byte first: 3, 0 is major version 3 and 1, 0 is minor version 1.
    const uint8_t pcb[] = {3, 0, 1, 0};
    tree.root->setChunkData(chunkId("PCBV"), pcb, 4);
    Vk7GeneratorBench bench;
    const DeviceInfo& device = bench.build(tree.bytes()).getDeviceInfo();
    EXPECT_EQ(device.nameSuffix, "-B");
    EXPECT_EQ(device.pcbVersionMajor, 3);
    EXPECT_EQ(device.pcbVersionMinor, 1);

    HandTree oddPcb;
    // With three of the four bytes the chunk is ignored as a whole: the major version stays 0
    // although its two bytes are there.
    oddPcb.root->setChunkData(chunkId("PCBV"), pcb, 3);
    Vk7GeneratorBench other;
    EXPECT_EQ(other.build(oddPcb.bytes()).getDeviceInfo().pcbVersionMajor, 0);
}

TEST(Vk7Generator, HardwareIoAnswersItsOwnIdsWithTheirChecks) {
    Vk7GeneratorBench bench;
    HardwareGeneratorVK7& generator = bench.build();
    EXPECT_EQ(answerDouble(generator, HW_IO_GENERATOR_GAIN_FACTOR), 1.0);
    EXPECT_EQ(answerDouble(generator, HW_IO_GENERATOR_OUTPUT_LIMIT), 12.6);

    struct Set {
        double input;
        double stored;
    };
    // The factor is held between 1 and 2, and the set call answers with the value it stored. The
    // last entry leaves 1.25, which is neither limit, for the check after the NaN.
    for (const Set s : {Set{0.5, 1.0}, Set{3.0, 2.0}, Set{1.25, 1.25}}) {
        EXPECT_EQ(answerDouble(generator, HW_IO_GENERATOR_SET_GAIN_FACTOR, &s.input), s.stored);
        EXPECT_EQ(answerDouble(generator, HW_IO_GENERATOR_GAIN_FACTOR), s.stored);
    }

    double out = 0.0;
    uint32_t length = 8;
    // NaN compares false with both limits, so limiting alone would not settle it; it is refused
    // and the stored 1.25 must survive.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(generator.hardwareIo(HW_IO_GENERATOR_SET_GAIN_FACTOR, &nan, 8, &out, &length), IO_INVALID_ARGUMENT);
    EXPECT_EQ(answerDouble(generator, HW_IO_GENERATOR_GAIN_FACTOR), 1.25);

    const double one = 1.0;
    // The input size has to match exactly: 7 bytes or none are refused for a set, and so are 8
    // bytes for a query that takes no input.
    EXPECT_EQ(generator.hardwareIo(HW_IO_GENERATOR_SET_GAIN_FACTOR, &one, 7, &out, &length), IO_INVALID_ARGUMENT);
    EXPECT_EQ(generator.hardwareIo(HW_IO_GENERATOR_SET_GAIN_FACTOR, nullptr, 0, &out, &length), IO_INVALID_ARGUMENT);
    EXPECT_EQ(generator.hardwareIo(HW_IO_GENERATOR_GAIN_FACTOR, &one, 8, &out, &length), IO_INVALID_ARGUMENT);
    // One byte short of a double here, and one short of the three doubles of the table below. A
    // null buffer or a null length gets the same answer as a buffer that is too small.
    length = 7;
    EXPECT_EQ(generator.hardwareIo(HW_IO_GENERATOR_OUTPUT_LIMIT, nullptr, 0, &out, &length), IO_BUFFER_TOO_SMALL);
    length = 23;
    double table[3];
    EXPECT_EQ(generator.hardwareIo(HW_IO_GENERATOR_CUTOFF_TABLE, nullptr, 0, table, &length), IO_BUFFER_TOO_SMALL);
    EXPECT_EQ(generator.hardwareIo(HW_IO_GENERATOR_GAIN_FACTOR, nullptr, 0, nullptr, &length), IO_BUFFER_TOO_SMALL);
    EXPECT_EQ(generator.hardwareIo(HW_IO_GENERATOR_GAIN_FACTOR, nullptr, 0, &out, nullptr), IO_BUFFER_TOO_SMALL);
    // Other ids go to the layers below.
    uint32_t word = 0;
    // Set again because the earlier calls used the variable for other sizes; the type is a 32-bit
    // word.
    length = 4;
    EXPECT_EQ(generator.hardwareIo(HW_IO_VERIFY_TYPE, nullptr, 0, &word, &length), IO_OK);
    EXPECT_EQ(word, 0x2002U);
}
