/*
 * Parses the instrument setting and builds the fake instruments it names. An entry goes through
 * split, parseEntry and the model table; the instrument made from it gets its capabilities, a
 * finished two-channel record and verifiers that share one BuildFailure. Opening the oscilloscope
 * or generator moves the source's one-shot flag into that BuildFailure, and a later verifier call
 * throws. The I2C host gets its failure through its script instead.
 */
#include "fakeinstrument.h"

#include <array>
#include <charconv>
#include <cstdio>

#include "fakes/generatorcapabilities.h"

namespace Marlix::Fakes {
namespace {

struct Model {
    std::string_view shortName;
    std::string_view name;
    uint32_t productId;
};

// The instrument models and their library product ids.
constexpr std::array<Model, 9> kModels{{
    {"RN4", "Corvetta RN4", 18},
    {"VK1", "Corvane VK1", 13},
    {"VK2", "Corvane VK2", 15},
    {"VK2D", "Corvane VK2 DIFF", 20},
    {"VK7", "Corvane VK7", 22},
    {"VK8D", "Corvane VK8 DIFF", 25},
    {"LQ930", "LQ930", 19},
    {"NTR304104D", "NTR304104D", 31},
    {"NTR302104D", "NTR302104D", 32},
}};

// The match is exact, upper and lower case included. The pointer leads into the constant table and
// stays valid for the whole run.
const Model* findModel(std::string_view shortName) {
    for (const Model& model : kModels) {
        if (model.shortName == shortName)
            return &model;
    }
    return nullptr;
}

// Empty parts are kept: "a,,b" gives three parts and an empty text gives one. The parts are views
// into text, so its characters must outlive them.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (;;) {
        const std::size_t end = text.find(separator);
        parts.push_back(text.substr(0, end));
        if (end == std::string_view::npos)
            return parts;
        text.remove_prefix(end + 1);
    }
}

// "VK7:1001:stream" becomes model VK7, product id 22, serial number 1001 and streamOnly set.
// Spaces are not trimmed, so a blank after a comma makes the model name unknown.
std::optional<FakeInstrumentEntry> parseEntry(std::string_view entry) {
    const std::vector<std::string_view> fields = split(entry, ':');
    if (fields.size() < 2 || fields.size() > 3 || (fields.size() == 3 && fields[2] != "stream"))
        return std::nullopt;
    const Model* model = findModel(fields[0]);
    uint32_t serialNumber = 0;
    const auto [end, error] = std::from_chars(fields[1].data(), fields[1].data() + fields[1].size(), serialNumber);
    // The end check refuses trailing characters, as in "12x", and the error check refuses empty,
    // negative and too large numbers, such as 4294967296. Zero does not count as a serial number.
    if (model == nullptr || error != std::errc() || end != fields[1].data() + fields[1].size() || serialNumber == 0)
        return std::nullopt;
    return FakeInstrumentEntry{std::string(model->shortName), model->productId, serialNumber, fields.size() == 3};
}

// Data-ready, the only event a block measurement of the fake ends with.
FakeOscilloscopeScript completingScript(uint16_t channelCount) {
    FakeOscilloscopeScript script;
    script.eventsAfterStart = {kHardwareEventDataReady};
    script.completedSegmentCount = 1;
    script.sampleMemorySize = kFakeRecordLength;
    script.channels.resize(channelCount);
    for (uint16_t channel = 0; channel < channelCount; ++channel) {
        std::vector<uint8_t>& samples = script.channels[channel].samples;
        // Two bytes per sample: 8192 samples take 16384 bytes.
        samples.resize(std::size_t{kFakeRecordLength} * sizeof(uint16_t));
        for (uint32_t i = 0; i < kFakeRecordLength; ++i) {
            const uint16_t sample = fakeRecordSample(channel, i);
            // Low byte first: sample 1 of channel 0 is 0x4004 and is stored as 0x04, 0x40.
            samples[2 * i] = static_cast<uint8_t>(sample & 0xFF);
            samples[2 * i + 1] = static_cast<uint8_t>(sample >> 8);
        }
    }
    return script;
}

device_test::FakeItemDescription describeItem(const FakeInstrumentEntry& offered) {
    // An entry handed to plug need not come from the parser, so an unknown model is possible; its
    // short name then serves as the full name too.
    const Model* model = findModel(offered.model);
    return device_test::FakeItemDescription{
        .serialNumber = offered.serialNumber,
        .productId = offered.productId,
        .name = model != nullptr ? std::string(model->name) : offered.model,
        .nameShort = offered.model,
        .oscilloscope = true,
        .generator = true,
        .i2cHost = true,
        .delivery = EventDelivery::ownThread,
    };
}

}  // namespace

std::optional<uint32_t> productIdOfModel(std::string_view model) {
    const Model* found = findModel(model);
    return found != nullptr ? std::optional<uint32_t>(found->productId) : std::nullopt;
}

std::vector<FakeInstrumentEntry> parseFakeInstruments(std::string_view text) {
    std::vector<FakeInstrumentEntry> instruments;
    // Without this exit split would return one empty entry, which would be reported as malformed.
    if (text.empty())
        return instruments;
    for (std::string_view entry : split(text, ',')) {
        if (std::optional<FakeInstrumentEntry> offered = parseEntry(entry)) {
            instruments.push_back(std::move(*offered));
        } else {
            // The precision bounds the output, because a view into the setting has no terminating
            // zero of its own.
            std::fprintf(stderr, "fake devices: ignoring \"%.*s\" (expected PRODUCT:SERIAL[:stream])\n",
                         static_cast<int>(entry.size()), entry.data());
        }
    }
    return instruments;
}

// A slow ramp on channel 0 and its mirror on channel 1: every sample tells its index and channel.
uint16_t fakeRecordSample(uint16_t channel, uint32_t index) {
    // Runs from 0x4000 at index 0 to 0xBFFC at index 8191, then repeats. The mirror runs from
    // 0xBFFF down to 0x4003. Ramp values are multiples of 4 and mirror values are not, so no value
    // occurs in both.
    const auto ramp = static_cast<uint16_t>(0x4000 + (index % kFakeRecordLength) * 4);
    return channel == 0 ? ramp : static_cast<uint16_t>(0xFFFF - ramp);
}

void BuildFailure::throwIfArmed() const {
    // Test and clear are one atomic step, so one arming throws once even when several threads
    // verify.
    if (armed_.exchange(false))
        throw std::runtime_error("the fake instrument was told to fail this build");
}

// Creates the BuildFailure before delegating, because the base class's set-up callback needs it
// while the fields of this class are not yet initialised.
FakeInstrument::FakeInstrument(const FakeInstrumentEntry& offered, std::shared_ptr<std::atomic<bool>> failNextBuild)
    : FakeInstrument(offered, std::move(failNextBuild), std::make_shared<BuildFailure>()) {}

FakeInstrument::FakeInstrument(const FakeInstrumentEntry& offered, std::shared_ptr<std::atomic<bool>> failNextBuild,
                               const std::shared_ptr<BuildFailure>& buildFailure)
    : FakeItem(describeItem(offered),
               [&](FakeOscilloscope* scope, FakeGenerator* generator, FakeI2CHost* /*i2cHost*/) {
                   // A stream-only instrument lacks the block bit, which PassThroughBlockMode can
                   // add around it.
                   const uint32_t modes = offered.streamOnly ? 1u << kMeasureModeStream
                                                          : (1u << kMeasureModeStream) | (1u << kMeasureModeBlock);
                   describeFakeScope(*scope, modes, buildFailure);
                   scope->setScript(completingScript(2));
                   describeGenerator(*generator);
                   // Uses the same BuildFailure as the oscilloscope, so an armed failure strikes
                   // whichever of the two is verified first.
                   generator->useVerify(new BuildFailingGeneratorVerify(&generator->info(), buildFailure));
               }),
      entry_(offered),
      failNextBuild_(std::move(failNextBuild)),
      buildFailure_(buildFailure) {}

ObjectRef<AbstractHardwareOscilloscope> FakeInstrument::openOscilloscope(bool reopen) {
    ObjectRef<AbstractHardwareOscilloscope> hardware = FakeItem::openOscilloscope(reopen);
    // The hardware is tested first, so an open that yields nothing leaves the flag set for the
    // next one. The hardware is still handed out; the failure comes when verifySegmentCount is
    // called on its verifier.
    if (hardware && takeFailure())
        buildFailure_->arm();
    return hardware;
}

ObjectRef<AbstractHardwareGenerator> FakeInstrument::openGenerator() {
    ObjectRef<AbstractHardwareGenerator> hardware = FakeItem::openGenerator();
    // Works as for the oscilloscope, but the throw comes from verifyAmplitude.
    if (hardware && takeFailure())
        buildFailure_->arm();
    return hardware;
}

ObjectRef<AbstractHardwareI2CHost> FakeInstrument::openI2CHost() {
    ObjectRef<AbstractHardwareI2CHost> hardware = FakeItem::openI2CHost();
    if (hardware && takeFailure()) {
        // The script is copied, changed and set again, so its other settings survive. The failure
        // text stays in it, unlike a BuildFailure, which clears itself when it throws.
        FakeI2CHostScript script = i2cHost()->script();
        script.speedFailure = "the fake instrument was told to fail this build";
        i2cHost()->setScript(std::move(script));
    }
    return hardware;
}

}  // namespace Marlix::Fakes
