/*
 * Sets the instrument up from its EEPROM, publishes its capabilities and turns finished
 * measurements into results. The constructor decodes the calibration before anything that depends
 * on it: the raw sample format, the ranges and the channel info. The front-end setters compare
 * each word with a per-channel cache and send only differences unless forced. A data-ready
 * refreshes the raw limits, reads the trigger status of a block under the lock that a start holds,
 * then evaluates a connection test or passes the data on. Post-processing turns the codes of
 * resistance channels into ohms.
 */
#include "models/vk1/hardwareoscilloscopevk1.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>

#include "base/samplescaling.h"
#include "hardware/triggerinfo.h"
#include "models/vk1/frontendvk1.h"
#include "models/vk1/hardwareoscilloscopeverifyvk1.h"
#include "models/vk1/identityvk1.h"
#include "models/vk1/resistancevk1.h"

namespace Marlix {
namespace {

constexpr std::uint16_t kChannels = kChannelsVK1;
constexpr double kRawType8Frequency = 100e6;
constexpr std::array<std::uint8_t, 4> kResolutions{8, 12, 14, 16};
// Runs parallel to kResolutions, so both lists must keep the same order and length.
constexpr std::array<double, 4> kBlockFrequencyMax{100e6, 50e6, 6.25e6, 390625};
constexpr double kStreamFrequencyMax = 10000;
constexpr double kSampleFrequencyMin = 1;
constexpr std::uint64_t kMemorySamples = 262144;
// 40 samples less than kMemorySamples.
constexpr std::uint64_t kCombinedMemorySamples = 262104;
constexpr std::uint64_t kResistanceCoupling = 1u << kCouplingResistance;

constexpr std::uint16_t kTriggerStatusRegister = 2;
constexpr std::uint16_t kPositionRegister = 3;
constexpr std::uint32_t kPositionMask = 0x7FFFF;
constexpr double kConnectionTestTolerance = 0.5;  // volts off the source: something is connected

struct InputEntry {
    std::uint32_t id;
    const char* name;
    std::uint64_t kinds;
};
// The order is part of the protocol: entry i is reported in status bit 2 + i and enabled by the
// same bit of the trigger source that start() builds.
constexpr std::array<InputEntry, 4> kTriggerInputs{{{0x300100, "EXT 1", 3},
                                                    {0x200000, "Generator start", 0},
                                                    {0x200001, "Generator stop", 0},
                                                    {0x200002, "Generator new period", 0}}};

}  // namespace

HardwareOscilloscopeVK1::HardwareOscilloscopeVK1(const ObjectRef<FX2>& controller, const EepromVK1& eeprom)
    : AbstractHardwareUSB(ObjectRef<AbstractUSBIO>(controller->usbIo())),
      AbstractHardwareOscilloscopeFX2(controller, kChannels),
      connectionTestResult_(kChannels) {
    // The verifier is handed the address of the info while it is still empty; fillInfo() completes
    // that same object at the end of the constructor.
    installVerify(new HardwareOscilloscopeVerifyVK1(&getOscilloscopeInfo()));
    triggerFlagsRegisters = {kTriggerStatusRegister};
    deviceInfo().fpgaVersionHigh = readFpgaVersionHighVK1(this->controller());
    deviceInfo().fpgaVersionLow = readFpgaVersionLowVK1(this->controller());
    readCalibration(eeprom);
    // The factory configured the 12-bit image; an instrument of 100 MHz delivers bytes all the same.
    if (calibration_.maxSampleFrequency == kRawType8Frequency) {
        setRawType(Common::kRawTypeUInt8);
        sampleBytes_ = 1;
        shift_ = 0;
    } else {
        setRawType(Common::kRawTypeUInt16);
        sampleBytes_ = 2;
        // 12 bits in a 16-bit word leave a shift of 16 - 12 = 4.
        shift_ = 4;
    }
    setShift(shift_.load());
    modelByte = resolutionBits_.load();
    updateRawValues();
    fillInfo();
}

HardwareOscilloscopeVK1::~HardwareOscilloscopeVK1() = default;

void HardwareOscilloscopeVK1::readCalibration(const EepromVK1& eeprom) {
    // Whatever the decoding throws leaves here as ENoCalibration, so a caller has one exception
    // type to handle.
    try {
        const std::uint8_t* image = eeprom.image();
        calibration_ = readCalibrationVK1(image, eeprom.size());
        fillDeviceInfoVK1(image, deviceInfo());
    } catch (const std::exception&) {
        throw ENoCalibration();
    }
    if (calibration_.resistanceVariant != 0)
        resistanceRanges_ = resistanceRangesVK1();
}

void HardwareOscilloscopeVK1::fillInfo() {
    OscilloscopeInfo& info = oscilloscopeInfo();
    info.measureModes = 3;
    info.resolutions.assign(kResolutions.begin(), kResolutions.end());
    info.resolutionEnhanced = {false, false, true, true};
    info.clockSources = 3;
    info.clockSourceFrequencies = {100e6};
    info.clockOutputs = 1;
    info.clockOutputFrequencies.clear();
    info.sampleFrequencyMax[kMeasureModeBlock].clear();
    // A calibrated maximum of 50 MHz, for example, gives 50 MHz, 50 MHz, 6.25 MHz and 390.625 kHz.
    for (const double maximum : kBlockFrequencyMax)
        info.sampleFrequencyMax[kMeasureModeBlock].push_back(std::min(maximum, calibration_.maxSampleFrequency));
    info.sampleFrequencyMax[kMeasureModeStream].assign(kResolutions.size(), kStreamFrequencyMax);
    for (auto& list : info.sampleFrequencyMin)
        list.assign(kResolutions.size(), kSampleFrequencyMin);
    info.recordLengthMax[kMeasureModeBlock] = kMemorySamples;
    // The first resolution is 8 bits, so (8 + 7) / 8 = 1 byte and the stream limit is a quarter of
    // the driver's value.
    const std::uint32_t firstBytes = (kResolutions.front() + 7) / 8;
    info.recordLengthMax[kMeasureModeStream] = usbIo().driverInfoValue() / (4 * firstBytes);
    info.segmentCountMax = 1;
    info.triggerHoldOffCountMax = 0;
    info.triggerInputs.clear();
    for (const InputEntry& input : kTriggerInputs)
        info.triggerInputs.push_back(std::make_unique<TriggerInputInfo>(TriggerInputInfo{input.id, input.name, input.kinds}));

    const bool resistance = calibration_.resistanceVariant != 0;
    for (const auto& channel : info.channels) {
        channel->connectorType = 1;
        // A bit mask by coupling number: the resistance bit is added only when the calibration
        // names a circuit, and the range list below is set under the same condition.
        channel->couplings = 3 | (resistance ? kResistanceCoupling : 0);
        channel->isDifferential = false;
        channel->impedance = 1e6;
        channel->bandwidths = {50e6};
        channel->ranges = {};
        channel->ranges[0] = &voltageRangesVK1();
        channel->ranges[1] = &voltageRangesVK1();
        // The info keeps a pointer to the member vector, so readCalibration() must have filled it
        // before and it must not be replaced by another object.
        if (resistance)
            channel->ranges[kCouplingResistance] = &resistanceRanges_;
        channel->triggerKinds = 0xF;
        channel->triggerConditions = {};
        channel->hasSafeGround = false;
        channel->hasConnectionTest = resistance;
    }
}

void HardwareOscilloscopeVK1::updateRawValues() {
    if (sampleBytes_.load() == 1) {
        rawMin_ = 0;
        rawZero_ = 0x80;
        rawMax_ = 0xFF;
        return;
    }
    const std::uint8_t shift = shift_.load();
    rawMin_ = 0;
    // A shift of 4 gives zero 0x800 and maximum 0xFFF; a shift of 0 gives 0x8000 and 0xFFFF.
    rawZero_ = 0x8000u >> shift;
    rawMax_ = 0xFFFFu >> shift;
}

void HardwareOscilloscopeVK1::setLinkedGenerator(FpgaReloadFollowerVK1* generator) {
    generator_ = WeakObjectRef<FpgaReloadFollowerVK1>(generator);
}

void HardwareOscilloscopeVK1::setCombiMode(bool combiMode) {
    AbstractHardwareOscilloscopeFX2::setCombiMode(combiMode);
    oscilloscopeInfo().recordLengthMax[kMeasureModeBlock] = combiMode ? kCombinedMemorySamples : kMemorySamples;
}

bool HardwareOscilloscopeVK1::isChannelTriggered(std::uint16_t channel) {
    return channel < kChannels && channelTriggered_[channel].load();
}

bool HardwareOscilloscopeVK1::isTriggerInputTriggered(std::uint32_t inputId) {
    const auto& inputs = getOscilloscopeInfo().triggerInputs;
    // The second bound protects the fixed array should the list ever grow beyond it. An unknown id
    // ends in false.
    for (std::size_t i = 0; i < inputs.size() && i < inputTriggered_.size(); ++i) {
        if (inputs[i]->id == inputId)
            return inputTriggered_[i].load();
    }
    return false;
}

void HardwareOscilloscopeVK1::setFrontEndSwitch(std::uint8_t channel, std::uint16_t word, bool force, bool& changed) {
    FrontEndCache& cache = frontEndCache_.at(channel);
    if (!force && cache.switchWord == word)
        return;
    // Set before the exchange, so a failed one still makes start() wait. The setters never reset
    // the flag, which lets start() pass one variable through all of them.
    changed = true;
    const auto command = switchCommandVK1(channel, word);
    std::uint8_t reply[kFrontEndReplySizeVK1] = {};
    // A failed exchange leaves the old word in the cache, so the next start finds a difference and
    // sends again.
    if (controller().transact(command.data(), command.size(), reply, sizeof reply))
        cache.switchWord = word;
}

// Recorded only when sent: a gain the instrument did not take must go out again with the next
// start, or the channel keeps its old gain for as long as the range stays.
void HardwareOscilloscopeVK1::setFrontEndGain(std::uint8_t channel, std::uint32_t position, bool force,
                                              bool& changed) {
    // The gain words depend on the loaded image: index 0, the 8-bit one, uses wordsD and the
    // others wordsC. The image must therefore be in place before the gains are set.
    const FrontEndTableVK1& table = imageIndex_.load() != 0 ? calibration_.wordsC : calibration_.wordsD;
    // Position 0 reads entry 3 of the channel's table. A position beyond the table makes at()
    // throw, which start() reports as false.
    const std::uint16_t word = table.at(channel).at(position + 3);
    const std::uint8_t step = gainStepVK1(word);
    const auto low = static_cast<std::uint8_t>(word);
    FrontEndCache& cache = frontEndCache_.at(channel);
    if (!force && cache.gainStep == step && cache.gainLow == low)
        return;
    changed = true;
    const auto command = gainCommandVK1(channel, word);
    std::uint8_t reply[kFrontEndReplySizeVK1] = {};
    if (controller().transact(command.data(), command.size(), reply, sizeof reply)) {
        cache.gainStep = step;
        cache.gainLow = low;
    }
}

void HardwareOscilloscopeVK1::setFrontEndOffset(std::uint8_t channel, std::uint32_t position, bool force,
                                                bool& changed) {
    // Both offset words travel in one command, so a change in either sends both. Unlike the gain,
    // they come from the same tables for every image.
    const std::uint16_t a = calibration_.wordsA.at(channel).at(position + 3);
    const std::uint16_t b = calibration_.wordsB.at(channel).at(position + 3);
    FrontEndCache& cache = frontEndCache_.at(channel);
    if (!force && cache.offsetA == a && cache.offsetB == b)
        return;
    changed = true;
    const auto command = offsetCommandVK1(channel, a, b);
    std::uint8_t reply[kFrontEndReplySizeVK1] = {};
    if (controller().transact(command.data(), command.size(), reply, sizeof reply)) {
        cache.offsetA = a;
        cache.offsetB = b;
    }
}

bool HardwareOscilloscopeVK1::forceTrigger() {
    const bool taken = AbstractHardwareOscilloscopeFX2::forceTrigger();
    // A refused force leaves the flag alone, so an out-of-turn trigger is not credited to the
    // caller.
    if (taken)
        forceTaken_ = true;
    return taken;
}

bool HardwareOscilloscopeVK1::stop() {
    const bool stopped = AbstractHardwareOscilloscopeFX2::stop();
    // Without this, a data-ready arriving after the stop would still be evaluated as a connection
    // test. A refused stop leaves the test pending.
    if (stopped && connectionTestPending_.load())
        abortConnectionTest();
    return stopped;
}

void HardwareOscilloscopeVK1::readTriggerStatus() {
    std::lock_guard lock(startMutex_);
    std::uint32_t unused = 0;
    // The value of this first read is discarded; the position used below is read after the status.
    controller().readFpga32(kPositionRegister, &unused);
    std::uint8_t status = 0;
    // A failed read counts as a status of zero, so nothing is reported as triggered.
    if (!controller().readFpga8(kTriggerStatusRegister, &status))
        status = 0;
    std::uint32_t word = 0;
    if (!controller().readFpga32(kPositionRegister, &word))
        word = 0;
    // Bits 0 and 1 are the channels, 2 to 5 the trigger inputs, 6 the combined trigger and 7 the
    // time-out or force. A status of 0x81 means channel 0 and out of turn.
    for (std::size_t ch = 0; ch < channelTriggered_.size(); ++ch)
        channelTriggered_[ch] = (status >> ch & 1) != 0;
    for (std::size_t i = 0; i < inputTriggered_.size(); ++i)
        inputTriggered_[i] = (status >> (2 + i) & 1) != 0;
    combiTriggered_ = (status & 0x40) != 0;
    outOfTurn_ = (status & 0x80) != 0;

    // The memory position runs ahead of the stored samples by the converter pipeline's latency.
    const std::uint8_t bits = resolutionBits_.load();
    // 2 / 2 = 1 halves the position for two-byte samples, while 1 / 2 = 0 leaves it as it is for
    // bytes.
    auto p = static_cast<std::int64_t>((word & kPositionMask) >> (sampleBytes_.load() / 2));
    if (bits == 12 || bits == 14)
        p -= 2;
    else if (bits == 16)
        p -= 1;
    const std::int64_t memory = bits == 8 ? 0x40000 : 0x20000;
    // d is the number of samples after the trigger. With 10000 samples, 4000 of them before it, d
    // is 6000: at 12 bits a masked word of 20004 gives p = 10000 and position 4000, while 5004
    // gives p = 2500, which wraps to 2500 - 6000 + 131072 = 127572.
    const auto d = static_cast<std::int64_t>(recordLength.load() - preSampleCount.load());
    // A record taken at once ends d samples into the memory: its trigger point is the memory's
    // first position, with nothing measured before it.
    const std::int64_t position = p >= d ? p - d : p - d + memory;
    updateValidPreSampleCount(static_cast<std::uint64_t>(position));
}

void HardwareOscilloscopeVK1::notifyDataReady() {
    // start() changes the shift and the sample size but not these limits, so they follow here,
    // before the data is announced.
    updateRawValues();
    if (measureMode() == kMeasureModeBlock)
        readTriggerStatus();
    if (connectionTestPending_.load()) {
        const float expected[kChannels] = {static_cast<float>(calibration_.resistance[0][0]),
                                           static_cast<float>(calibration_.resistance[1][0])};
        evaluateConnectionTest(1, expected, kConnectionTestTolerance, connectionTestResult_, false);
        // Cleared before the notification, because clearing it afterwards could wipe the flag of a
        // new test started in response.
        connectionTestPending_ = false;
        AbstractHardwareOscilloscopeUSB::notifyDataReady();
        return;
    }
    AbstractHardwareOscilloscopeFX2::notifyDataReady();
}

std::uint32_t HardwareOscilloscopeVK1::postProcessData(void* const* buffers, std::uint16_t bufferCount,
                                                       std::uint32_t n) {
    // The base class goes first, and the count it returns is the number of samples converted
    // below.
    n = AbstractHardwareOscilloscopeFX2::postProcessData(buffers, bufferCount, n);
    if (buffers == nullptr)
        return n;
    const std::uint32_t variant = calibration_.resistanceVariant;
    const double zero = static_cast<double>(rawZero_.load());
    // The span covers the upper half only: 255 - 128 = 127 for bytes, 4095 - 2048 = 2047 at 12
    // bits. The highest code thus gives exactly the full-scale voltage.
    const double span = static_cast<double>(rawMax_.load()) - zero;
    const bool bytes = rawType() == Common::kRawTypeUInt8;
    for (std::uint16_t ch = 0; ch < bufferCount && ch < kChannels; ++ch) {
        // During a connection test start() stores coupling 0, so those samples stay raw codes.
        if (buffers[ch] == nullptr || channelStates().at(ch).coupling != kCouplingResistance)
            continue;
        const std::uint32_t range = rangeIndexes.at(ch);
        const double rangeMax = resistanceRanges_.at(range);
        const double voltsPerCode = fullScaleVoltsVK1(variant, range) / span;
        // Each converted buffer must have room for 4 * n bytes, although the codes fill only n or
        // 2 * n of them.
        auto* out = static_cast<unsigned char*>(buffers[ch]);
        // Last to first: a float is wider than a code, so each lands on codes already read.
        for (std::uint32_t i = n; i-- > 0;) {
            double code = 0;
            if (bytes) {
                code = out[i];
            } else {
                std::uint16_t word = 0;
                // The same bytes hold codes and floats in turn, so they are copied rather than
                // read through a typed pointer.
                std::memcpy(&word, out + 2 * std::size_t{i}, 2);
                code = word;
            }
            const double volts = (code - zero) * voltsPerCode;
            const auto ohms = static_cast<float>(
                resistanceOfVoltsVK1(variant, calibration_.resistance[ch], range, volts, rangeMax));
            std::memcpy(out + 4 * std::size_t{i}, &ohms, 4);
        }
    }
    return n;
}

}  // namespace Marlix
