/*
 * Runs the oscilloscope: construction loads the calibration, puts the front end in a known state
 * and publishes the capabilities. During a measurement, notifyTriggered stores the trigger flags,
 * and notifyDataReady works out the raw levels and the trigger position before passing the data on
 * or continuing a connection test. postProcessData later uses those levels to turn codes into
 * ohms. The flag update and the judging of a report take startMutex_, so neither can interleave
 * with a start.
 */
#include "models/vk2/hardwareoscilloscopevk2.h"

#include <algorithm>
#include <cstring>

#include "base/samplescaling.h"
#include "models/vk2/frontendvk2.h"
#include "models/vk2/hardwareoscilloscopeverifyvk2.h"
#include "models/vk2/namesvk2.h"

namespace Marlix {
namespace {

constexpr std::uint16_t kChannels = kChannelsVK2;
constexpr std::uint32_t kStartLatency = 7;
constexpr std::uint16_t kModeRegister = 1;
constexpr std::uint8_t kModeValue = 0xC0;
constexpr std::uint16_t kTriggerFlagsRegister = 2;
constexpr std::uint16_t kTriggerPositionRegister = 3;
constexpr std::uint64_t kBlockRecordLengthMax = 131072;
constexpr std::uint64_t kCombinedRecordLengthMax = 131052;
constexpr std::uint64_t kHoldOffCountMax = 1048576;
// One limit per entry of info.resolutions, for 12, 14 and 16 bits; each is a sixteenth of the one
// before.
constexpr std::array<double, 3> kBlockFrequencyMax = {50e6, 3.125e6, 195312.5};
constexpr double kSampleFrequencyMin = 50e6 / 2147483648.0;  // 50 MHz / 2^31
constexpr std::uint32_t kExternalInputId = 0x300100;

}  // namespace

HardwareOscilloscopeVK2::HardwareOscilloscopeVK2(const ObjectRef<FX2>& controller, const EepromVK2& eeprom)
    : AbstractHardwareUSB(ObjectRef<AbstractUSBIO>(controller->usbIo())),
      AbstractHardwareOscilloscopeFX2(controller, kChannels) {
    setRawType(Common::kRawTypeUInt16);
    startLatency = kStartLatency;
    triggerFlagsRegisters = {kTriggerFlagsRegister};
    setClip(true);
    deviceInfo().fpgaVersionHigh = readFpgaVersionVK2(this->controller());
    installVerify(new HardwareOscilloscopeVerifyVK2(&getOscilloscopeInfo()));
    // The offsets, names and capabilities below all draw on the calibration. If this throws
    // ENoCalibration, no front-end command has been sent yet.
    readCalibration(eeprom);

    this->controller().writeFpga8(kModeRegister, kModeValue);
    for (std::uint16_t ch = 0; ch < kChannels; ++ch) {
        setFrontEndSwitch(ch, kInitialSwitchVK2);
        // The initial switch byte selects position 8, so the offset sent with it has to be the one
        // calibrated for position 8.
        setOffset(ch, calibration_.offsetValues[ch][kInitialPositionVK2]);
    }
    // Levels to use until the first updateRawValues: zero at mid-scale with 32767 codes on either
    // side.
    for (std::uint16_t ch = 0; ch < kChannels; ++ch) {
        rawMin_[ch] = 1;
        rawZero_[ch] = 0x8000;
        rawMax_[ch] = 0xFFFF;
        rangeMaxReachable_[ch] = true;
    }
    // Read only now, because the calibration may have replaced the vendor id.
    const std::uint32_t vendorId = deviceInfo().vendorId;
    const std::uint32_t productId = deviceInfo().productId;
    deviceInfo().name = nameVK2(productId, vendorId, false);
    deviceInfo().nameShort = nameVK2(productId, vendorId, true);
    deviceInfo().nameSuffix = nameSuffixVK2(vendorId, calibration_.maxSampleFrequency);
    fillInfo();
}

HardwareOscilloscopeVK2::~HardwareOscilloscopeVK2() = default;

void HardwareOscilloscopeVK2::readCalibration(const EepromVK2& eeprom) {
    calibration_ = readCalibrationVK2(eeprom);
    if (calibration_.identity.present) {
        deviceInfo().vendorId = calibration_.identity.vendorId;
        deviceInfo().serialNumber = calibration_.identity.serialNumber;
        deviceInfo().calibrationDate = calibration_.identity.calibrationDate;
    }
    // A null resistanceRanges_ is how the rest of the class knows that resistance cannot be
    // measured. The nine entries run parallel to kResistancePositionsVK2.
    if (calibration_.hasResistance)
        resistanceRanges_ = std::make_unique<std::vector<double>>(
            std::vector<double>{100, 200, 1000, 2000, 10000, 20000, 100000, 200000, 1000000});
}

void HardwareOscilloscopeVK2::fillInfo() {
    OscilloscopeInfo& info = oscilloscopeInfo();
    const double maxFrequency = calibration_.maxSampleFrequency;
    info.measureModes = 3;
    info.resolutions = {12, 14, 16};
    info.resolutionEnhanced = {false, true, true};
    info.clockSources = 3;
    info.clockSourceFrequencies = {100e6};
    info.clockOutputs = 1;
    info.clockOutputFrequencies.clear();
    info.sampleFrequencyMax[kMeasureModeBlock].clear();
    info.sampleFrequencyMax[kMeasureModeStream].clear();
    for (const double table : kBlockFrequencyMax) {
        // The calibrated maximum caps the table, and streaming gets at most a hundredth of it.
        // With 20 MHz the block limits are 20 MHz, 3.125 MHz and 195312.5 Hz, and the stream
        // limits 200 kHz, 200 kHz and 195312.5 Hz.
        const double block = std::min(table, maxFrequency);
        info.sampleFrequencyMax[kMeasureModeBlock].push_back(block);
        info.sampleFrequencyMax[kMeasureModeStream].push_back(std::min(0.01 * maxFrequency, block));
    }
    for (auto& list : info.sampleFrequencyMin)
        list = std::vector<double>(info.resolutions.size(), kSampleFrequencyMin);
    info.recordLengthMax[kMeasureModeBlock] = getCombiMode() ? kCombinedRecordLengthMax : kBlockRecordLengthMax;
    // Twelve bits round up to two bytes per sample, so the driver's value is divided by 4. The
    // other resolutions take two bytes as well.
    info.recordLengthMax[kMeasureModeStream] = usbIo().driverInfoValue() / (2 * ((info.resolutions[0] + 7) / 8));
    info.segmentCountMax = 1;
    info.triggerHoldOffCountMax = kHoldOffCountMax;
    info.triggerInputs.clear();
    info.triggerInputs.push_back(std::make_unique<TriggerInputInfo>(TriggerInputInfo{kExternalInputId, "EXT 1", 3}));

    const bool differential = deviceInfo().productId == kProductIdVK2D;
    for (std::uint16_t ch = 0; ch < kChannels; ++ch) {
        OscilloscopeChannelInfo& channel = *info.channels.at(ch);
        channel.connectorType = 1;
        channel.couplings = 3;
        channel.impedance = differential ? 2e6 : 1e6;
        channel.isDifferential = differential;
        channel.bandwidths = {50e6};
        channel.ranges = {};
        // The slots are indexed by coupling and point at this object's own range lists, so those
        // lists must live as long as the info is used.
        channel.ranges[0] = &voltageRanges_;
        channel.ranges[1] = &voltageRanges_;
        channel.triggerKinds = 0xF;
        channel.triggerConditions = {};
        channel.hasConnectionTest = resistanceRanges_ != nullptr;
        if (resistanceRanges_) {
            // Couplings is a bit mask: 3 stands for couplings 0 and 1, and coupling 4 adds 16.
            channel.couplings |= 1u << kCouplingResistance;
            channel.ranges[kCouplingResistance] = resistanceRanges_.get();
        }
    }
}

// The reply is received but not examined. Its buffer fits the three-group answer, so replySize
// must not exceed that.
bool HardwareOscilloscopeVK2::sendFrontEnd(const std::vector<std::uint8_t>& packet, std::uint32_t replySize) {
    std::uint8_t reply[kReplySizeThreeGroupsVK2] = {};
    return controller().transact(packet.data(), static_cast<std::uint32_t>(packet.size()), reply, replySize);
}

// A value equal to the last one sent costs no transfer. The cache changes only after a successful
// send, so a failed one is tried again at the next call.
void HardwareOscilloscopeVK2::setFrontEndSwitch(std::uint16_t channel, std::uint8_t value) {
    if (frontEndCache_.at(channel).switchByte == value)
        return;
    if (sendFrontEnd(switchPacketVK2(channel, value), kReplySizeOneGroupVK2))
        frontEndCache_[channel].switchByte = value;
}

void HardwareOscilloscopeVK2::setOffset(std::uint16_t channel, std::uint16_t value) {
    // Type 1 entries were read from single bytes, so the cast loses nothing of them. Other types,
    // including the 0 left when no front-end item was read, use the three-group form.
    if (calibration_.offsetType == 1)
        setOffsetByte(channel, static_cast<std::uint8_t>(value));
    else
        setOffsetWord(channel, value);
}

void HardwareOscilloscopeVK2::setOffsetByte(std::uint16_t channel, std::uint8_t value) {
    if (frontEndCache_.at(channel).offset == value)
        return;
    if (sendFrontEnd(offsetBytePacketVK2(channel, value), kReplySizeOneGroupVK2))
        frontEndCache_[channel].offset = value;
}

void HardwareOscilloscopeVK2::setOffsetWord(std::uint16_t channel, std::uint16_t value) {
    if (frontEndCache_.at(channel).offset == value)
        return;
    if (sendFrontEnd(offsetWordPacketVK2(channel, value), kReplySizeThreeGroupsVK2))
        frontEndCache_[channel].offset = value;
}

// Derives the zero, lowest and highest code of each channel from its gain entry, scaled down by
// the current shift. With shift 1 and gain 21845 the half span is 10923, zero is 16384, and the
// limits are 5461 and 27307.
void HardwareOscilloscopeVK2::updateRawValues() {
    // Loaded once, so that all channels are computed with the same shift.
    const std::uint8_t s = shift_.load();
    const std::uint64_t zero = 0x8000u >> s;
    const std::int64_t top = 0xFFFF >> s;
    for (std::uint16_t ch = 0; ch < kChannels; ++ch) {
        // Resistance ranges borrow the gain of the voltage position that measures them.
        const std::uint32_t position = rangePositionVK2(channelStates()[ch].coupling, rangeIndexes[ch]);
        const std::uint16_t a = calibration_.gainValues[ch].at(position);
        std::int64_t half = a >> s;
        // The highest bit shifted out rounds the half span up, so 10922.5 becomes 10923.
        if (s > 0 && (a >> (s - 1) & 1) != 0)
            ++half;
        const auto z = static_cast<std::int64_t>(zero);
        const auto low = static_cast<std::uint64_t>(std::clamp<std::int64_t>(z - half, 0, top));
        const auto high = static_cast<std::uint64_t>(std::clamp<std::int64_t>(z + half, 0, top));
        rawZero_[ch] = zero;
        rawMin_[ch] = low;
        rawMax_[ch] = high;
        // False when clamping cuts the upper side short. With shift 0 and gain 32768 the low side
        // spans 32768 codes but the high side only 32767.
        rangeMaxReachable_[ch] = zero - low <= high - zero;
    }
}

std::uint64_t HardwareOscilloscopeVK2::rawLimit(const std::array<std::atomic<std::uint64_t>, kChannelsVK2>& limits,
                                                std::uint16_t channel) const {
    // A channel beyond the four reads as 0 instead of indexing past the array.
    return channel < kChannels ? limits[channel].load() : 0;
}

bool HardwareOscilloscopeVK2::isRangeMaxReachable(std::uint16_t channel) {
    return channel < kChannels && rangeMaxReachable_[channel].load();
}

bool HardwareOscilloscopeVK2::isChannelTriggered(std::uint16_t channel) {
    return channel < kChannels && channelTriggered_[channel].load();
}

bool HardwareOscilloscopeVK2::isTriggerInputTriggered(std::uint32_t inputId) {
    return inputId == kExternalInputId && externalTriggered_.load();
}

void HardwareOscilloscopeVK2::setCombiMode(bool combiMode) {
    // The base class goes first, because getCombiMode below must already answer for the new mode.
    AbstractHardwareOscilloscopeFX2::setCombiMode(combiMode);
    oscilloscopeInfo().recordLengthMax[kMeasureModeBlock] =
        getCombiMode() ? kCombinedRecordLengthMax : kBlockRecordLengthMax;
}

void HardwareOscilloscopeVK2::notifyTriggered() {
    {
        // A start clears the flags under this lock: the trigger of the measurement before, handled
        // late, reads and stores them wholly before that start or wholly after it.
        std::lock_guard lock(startMutex_);
        std::uint8_t flags = 0;
        // If the read fails, the flags stay as they were. A value of 0x42 means channel 1 and the
        // time-out.
        if (controller().readFpga8(kTriggerFlagsRegister, &flags)) {
            for (std::uint16_t ch = 0; ch < kChannels; ++ch)
                channelTriggered_[ch] = (flags >> ch & 1) != 0;
            externalTriggered_ = (flags & 0x10) != 0;
            forceTriggered_ = (flags & 0x20) != 0;
            timeOutTriggered_ = (flags & 0x40) != 0;
        }
    }
    // Called after the flags are stored and the lock is released, so what it sets off finds the
    // flags of this trigger.
    AbstractHardwareOscilloscopeFX2::notifyTriggered();
}

void HardwareOscilloscopeVK2::notifyDataReady() {
    Report report;
    {
        std::lock_guard lock(startMutex_);
        // Judged and followed by the level update under one lock, so a new start cannot fall
        // between the two. A stale report leaves levels and sample counts untouched.
        report = judgeReport();
        if (report.stale)
            return;
        updateRawValues();
    }
    // The trigger position is read in block mode only. A failed read counts as position 0.
    if (measureMode() == kMeasureModeBlock) {
        std::uint32_t position = 0;
        if (!controller().readFpga32(kTriggerPositionRegister, &position))
            position = 0;
        std::int64_t at = position;
        // The offset applies only to combined instruments, and there only when the external input
        // caused the trigger.
        if (getCombiMode() && externalTriggered_.load())
            at += combiPositionOffset_.load();
        updateValidPreSampleCount(static_cast<std::uint64_t>(at));
    }
    // Data of a connection test does not reach the base class's notification; it goes to the test
    // instead.
    if (!report.test) {
        AbstractHardwareOscilloscopeFX2::notifyDataReady();
        return;
    }
    // A stop waits until this pass is handled.
    struct Finish {
        HardwareOscilloscopeVK2& scope;
        ~Finish() { scope.finishReport(); }
    } finish{*this};
    // The destructor of finish calls finishReport after this, even if the call throws, so a
    // waiting stop is released either way.
    continueConnectionTest(*report.test);
}

// The base class runs first and leaves 16-bit codes at the start of each buffer. For channels in
// resistance coupling these are replaced in place by floats, so such a buffer must hold four bytes
// per sample. Other channels keep what the base class produced.
std::uint32_t HardwareOscilloscopeVK2::postProcessData(void* const* buffers, std::uint16_t bufferCount,
                                                       std::uint32_t n) {
    n = AbstractHardwareOscilloscopeFX2::postProcessData(buffers, bufferCount, n);
    if (buffers == nullptr || n == 0 || !resistanceRanges_)
        return n;
    for (std::uint16_t ch = 0; ch < bufferCount && ch < kChannels; ++ch) {
        if (buffers[ch] == nullptr || channelStates()[ch].coupling != kCouplingResistance)
            continue;
        // Always filled, since the resistance coupling is passed in; a range index beyond the nine
        // throws instead.
        const std::optional<ResistanceRangeVK2> range = resistanceRange(ch, kCouplingResistance, rangeIndexes[ch]);
        // The voltage that belongs to the top resistance of the range. Samples above it are cut to
        // it before the conversion.
        const double maxVolts = voltsForOhmsVK2(range->network, range->ohms);
        // Full scale lies between the zero and the highest code: with 16384 and 27307 it is spread
        // over 10923 codes.
        const double voltsPerCode = range->fullScaleVolts / static_cast<double>(rawMax_[ch].load() - rawZero_[ch].load());
        const double zero = static_cast<double>(rawZero_[ch].load());
        auto* bytes = static_cast<std::uint8_t*>(buffers[ch]);
        // The floats are wider than the codes: from the last sample back, nothing is overwritten unread.
        for (std::uint32_t i = n; i-- > 0;) {
            std::uint16_t code = 0;
            std::memcpy(&code, bytes + 2 * std::size_t{i}, sizeof code);
            const double volts = std::min((code - zero) * voltsPerCode, maxVolts);
            const auto ohms = static_cast<float>(ohmsForVoltsVK2(range->network, volts));
            // For i = 3 this writes bytes 12 to 15, while the codes still to be read end at byte
            // 5.
            std::memcpy(bytes + 4 * std::size_t{i}, &ohms, sizeof ohms);
        }
    }
    return n;
}

// Other couplings yield nothing, which is no error. Asking for resistance without a calibrated
// network, or for an unknown range or channel, throws std::out_of_range.
std::optional<ResistanceRangeVK2> HardwareOscilloscopeVK2::resistanceRange(std::uint16_t channel,
                                                                           std::uint32_t coupling,
                                                                           std::uint32_t rangeIndex) const {
    if (coupling != kCouplingResistance)
        return std::nullopt;
    if (!resistanceRanges_)
        throw std::out_of_range("No resistance ranges");
    ResistanceRangeVK2 range;
    range.ohms = resistanceRanges_->at(rangeIndex);
    // Neighbouring ranges can share a voltage position: 100 and 200 ohms both use position 0, and
    // so the same full scale.
    range.fullScaleVolts = voltageRanges_.at(kResistancePositionsVK2.at(rangeIndex));
    range.network = calibration_.resistance.at(channel);
    return range;
}

}  // namespace Marlix
