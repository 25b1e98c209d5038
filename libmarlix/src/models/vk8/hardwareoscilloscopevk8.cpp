/*
 * Brings the VK8 up, describes it and shuts it down. The constructor installs the verification
 * object, reads the versions, powers the units, sets front ends, clock chip and converter to a
 * known state, and then reads the calibration. The calibration feeds the device info, the
 * verification limits, the channel and range tables and the raw codes, so those are filled last.
 * The destructor powers the units off and parks the chips before it shuts the controller down.
 * Events arriving later are sorted here into status, safe ground and those left to the base.
 */
#include "models/vk8/hardwareoscilloscopevk8.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <memory>
#include <thread>

#include "base/samplescaling.h"
#include "models/vk8/adcvk8.h"
#include "models/vk8/busybeebus.h"
#include "models/vk8/clockchipvk8.h"
#include "models/vk8/combidetectvk8.h"
#include "models/vk8/frontendvk8.h"
#include "models/vk8/hardwareoscilloscopeverifyvk8.h"

namespace Marlix {
namespace {

constexpr std::uint16_t kFpgaVersionHighRegister = 2;
constexpr std::uint16_t kFpgaVersionLowRegister = 26;
constexpr std::uint8_t kMainInitRegister = 30;
constexpr std::uint8_t kSafeGroundRegister = 29;
constexpr std::uint16_t kCombiMemberRegister = 132;
constexpr std::uint16_t kInitialOffset = 2048;
constexpr std::uint32_t kInitialControlWord = 0x82400;
constexpr double kInitialThreshold = 0.03;
constexpr std::uint32_t kInitialClockType = 3;
constexpr std::uint32_t kInitialAdcMode = 5;
constexpr std::uint32_t kAllChannels = 0xF;

constexpr std::array<std::uint8_t, 4> kResolutions{8, 12, 14, 16};
constexpr std::array<double, 4> kTableMaxSampleFrequencies{1e9, 5e8, 1e8, 6.25e6};
constexpr std::array<double, 4> kBandwidths{5e7, 1e8, 1.5e8, 2.5e8};
constexpr double kReferenceClock = 1e7;
constexpr double kOutputClock = 16369000;
constexpr std::uint64_t kHoldOffCountMax = 256000000;
constexpr std::uint32_t kExt1 = 0x300100;
constexpr std::uint32_t kExt2 = 0x300200;

// A failed read gives 0, so a version that cannot be read shows as 0 and construction goes on.
std::uint32_t readFpgaWord(AbstractFX& controller, std::uint16_t address) {
    std::uint16_t value = 0;
    return controller.readFpga16(address, &value) ? value : 0;
}

// The calibration limit of a resolution index from the six converter-mode limits.
double calibratedLimit(const CalibrationVK8& calibration, std::size_t resolutionIndex) {
    // The six limits are in the order fillVerificationData maps them: 8 bit for one, two and more
    // channels, then 12 bit the same way. Resolutions 8 and 12 take their one-channel limits, 14
    // takes the last one, and 16 a sixteenth of that: 1e8 there gives 6.25e6.
    const auto& limits = calibration.maxSampleFrequencies;
    switch (resolutionIndex) {
        case 0:
            return limits[0];
        case 1:
            return limits[3];
        case 2:
            return limits[5];
        default:
            return limits[5] / 16;
    }
}

}  // namespace

std::pair<std::string, std::string> namesVK8(std::uint32_t productId) {
    switch (productId) {
        case 25:
            return {"Corvane VK8 DIFF", "VK8D"};
        case 31:
            return {"NTR304104D", "NTR304104D"};
        case 32:
            return {"NTR302104D", "NTR302104D"};
        default:
            return {};
    }
}

HardwareOscilloscopeVK8::HardwareOscilloscopeVK8(const ObjectRef<FX3>& controller, const EepromIFF& eeprom)
    : AbstractHardwareUSB(ObjectRef<AbstractUSBIO>(controller->usbIo())),
      AbstractHardwareOscilloscopeFX3(controller, kChannelsVK8) {
    setClip(true);
    // The base owns the object once it is installed, and verifyData_ points into it. Its limits
    // are set further down by fillVerificationData, after the calibration has been read.
    auto* verify = new HardwareOscilloscopeVerifyVK8(&getOscilloscopeInfo());
    installVerify(verify);
    verifyData_ = &verify->data();

    FX3& fx3 = this->controller();
    deviceInfo().fpgaVersionHigh = readFpgaWord(fx3, kFpgaVersionHighRegister);
    deviceInfo().fpgaVersionLow = readFpgaWord(fx3, kFpgaVersionLowRegister);
    readUnitVersions();
    try {
        setCombiDetect(std::make_unique<CombiDetectVK8>(ObjectRef<AbstractFX>(controller)));
    } catch (const std::exception&) {
        // Without its lines the instrument is simply not combinable.
    }

    fx3.i2cWriteRegister16(kMainUnitAddressVK8, kMainInitRegister, 1);
    setPower(true);
    for (std::uint16_t c = 0; c < kChannelsVK8; ++c) {
        setChannelFrontEnd(c, kInitialOffset, kInitialControlWord);
        setSafeGroundThreshold(c, kInitialThreshold);
        safeGroundErrorReported_[c] = false;
    }
    writeClockChip(clockChipInitialSequenceVK8());
    // The cached clock setting starts with type 4, source 2 and output 3, which differ from these
    // arguments, so this first call is not taken for a repeat. The converter's cached mode 6 does
    // the same for configureAdc below.
    programClockChip(kInitialClockType, 1, 0, 0);
    writeRegister8Sequence(register8SequenceAVK8());
    writeAdc(adcInitialSequenceVK8());
    configureAdc(kInitialAdcMode, kAllChannels);

    // This has to come before fillVerificationData, fillInfo and initialiseRawCodes, which all
    // read calibration_. An EEPROM without a usable calibration ends the construction here with an
    // exception.
    calibration_ = readCalibrationVK8(eeprom.root());
    const auto [name, nameShort] = namesVK8(getDeviceInfo().productId);
    DeviceInfo& info = deviceInfo();
    info.name = name;
    info.nameShort = nameShort;
    info.nameSuffix = calibration_.nameSuffix;
    info.serialNumber = calibration_.serialNumber;
    info.calibrationDate = calibration_.calibrationDate;
    info.vendorId = calibration_.vendorId;
    info.ewarValue = calibration_.ewarValue;
    info.pcbVersionMajor = calibration_.pcbVersionMajor;
    info.pcbVersionMinor = calibration_.pcbVersionMinor;
    if (calibration_.hasOhmData)
        ohmRanges_ = ohmRangesVK8();
    fillVerificationData();
    fillInfo();
    initialiseRawCodes();
    // Set as the last step, so isConstructionComplete answers false to whatever asks while the
    // steps above still run.
    constructionComplete_ = true;
}

HardwareOscilloscopeVK8::~HardwareOscilloscopeVK8() {
    try {
        shutDown();
    } catch (const std::exception&) {
        // Nothing is left to tell; the instrument is closed either way.
    }
}

// Each channel unit gets its safe ground register cleared at its own address, the first channel's
// address plus the channel number. The converter and clock chip writes follow, and the controller
// is told to shut down 1 ms after the last of them.
void HardwareOscilloscopeVK8::shutDown() {
    setPower(false);
    FX3& fx3 = controller();
    for (std::uint16_t c = 0; c < kChannelsVK8; ++c) {
        safeGroundErrorReported_[c] = false;
        fx3.i2cWriteRegister8(static_cast<std::uint16_t>(kChannelUnitAddressVK8 + c), kSafeGroundRegister, 0);
    }
    resetBusyBees(ObjectRef<FX3>(&fx3));
    writeAdc(std::array{AdcEntryVK8{0x0F, 0x0200}});
    writeClockChip(std::array{ClockChipEntryVK8{50, 0x40}, ClockChipEntryVK8{52, 0x40}});
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    fx3.sendShutdown();
}

void HardwareOscilloscopeVK8::readUnitVersions() {
    auto& pairs = deviceInfo().valuePairs;
    pairs.clear();
    // The range includes both ends, so the main unit's address must not lie below the channel
    // units'. The pairs are stored in address order.
    for (std::uint16_t address = kChannelUnitAddressVK8; address <= kMainUnitAddressVK8; ++address) {
        const std::uint64_t version = readBusyBeeVersion(controller(), address);
        // A version holds four 16-bit words, of which the low byte of each is kept.
        // 0x0004000300020001 gives the words 1, 2, 3 and 4, stored as the pair 0x00020001 and
        // 0x00040003.
        const auto word = [version](int i) { return static_cast<std::uint32_t>((version >> (16 * i)) & 0xFF); };
        pairs.emplace_back(word(1) << 16 | word(0), word(3) << 16 | word(2));
    }
}

void HardwareOscilloscopeVK8::fillVerificationData() {
    VerificationDataVK8& data = *verifyData_;
    // The order must match calibration_.maxSampleFrequencies, as one index walks both arrays.
    constexpr std::array<std::size_t, 6> offsets{
        VerificationDataVK8::k8BitOneChannel,   VerificationDataVK8::k8BitTwoChannels,
        VerificationDataVK8::k8BitMoreChannels, VerificationDataVK8::k12BitOneChannel,
        VerificationDataVK8::k12BitTwoChannels, VerificationDataVK8::k12BitMoreChannels,
    };
    for (std::size_t i = 0; i < offsets.size(); ++i)
        data.setSampleFrequencyMax(offsets[i], calibration_.maxSampleFrequencies[i]);
    data.setMemorySamples(calibration_.blockRecordLengthMax);
}

void HardwareOscilloscopeVK8::fillInfo() {
    OscilloscopeInfo& info = oscilloscopeInfo();
    info.measureModes = 3;
    info.resolutions.assign(kResolutions.begin(), kResolutions.end());
    info.resolutionEnhanced = {false, false, false, true};
    info.clockSources = 3;
    info.clockSourceFrequencies = {kReferenceClock, kOutputClock};
    info.clockOutputs = 5;
    info.clockOutputFrequencies = {kOutputClock};
    info.recordLengthMax[kMeasureModeStream] = usbIo().driverInfoValue() / 2;
    info.recordLengthMax[kMeasureModeBlock] = calibration_.blockRecordLengthMax;
    info.segmentCountMax = 1;
    info.triggerHoldOffCountMax = kHoldOffCountMax;
    info.streamDataRateMax = std::min(usbIo().nominalTransferRate(), calibration_.streamRateLimit);
    for (std::uint32_t mode = 0; mode < kMeasureModeCount; ++mode) {
        // The maxima are emptied because the loop below appends one per resolution; a second fill
        // would otherwise double them. The minima are assigned whole, 1 Hz for each resolution.
        info.sampleFrequencyMax[mode].clear();
        info.sampleFrequencyMin[mode].assign(kResolutions.size(), 1.0);
    }
    for (std::size_t r = 0; r < kResolutions.size(); ++r) {
        const double block = std::min(kTableMaxSampleFrequencies[r], calibratedLimit(calibration_, r));
        // Samples above 8 bits take two bytes in the stream. With a data rate of 2e8 bytes per
        // second, 12 bit can stream at no more than 1e8, and less if the block limit is lower.
        const double bytesPerSample = r == 0 ? 1 : 2;
        info.sampleFrequencyMax[kMeasureModeBlock].push_back(block);
        info.sampleFrequencyMax[kMeasureModeStream].push_back(std::min(block, info.streamDataRateMax / bytesPerSample));
    }

    for (std::size_t c = 0; c < kChannelsVK8; ++c) {
        OscilloscopeChannelInfo& channel = *info.channels.at(c);
        channel.connectorType = 1;
        // 0x13 adds one coupling bit to the two of 0x3. It hangs on hasOhmData just as the
        // resistance range table below does, so the two must change together.
        channel.couplings = calibration_.hasOhmData ? 0x13 : 0x3;
        channel.isDifferential = true;
        channel.impedance = 2e6;
        channel.bandwidths.clear();
        for (std::size_t b = 0; b < kBandwidths.size(); ++b)
            channel.bandwidths.push_back(calibration_.bandwidth(c, b));
        channel.hasConnectionTest = calibration_.hasConnectionTest(c);
        channel.hasSafeGround = calibration_.hasSafeGround(c);
        channel.safeGroundThresholdMin = 0.01;
        channel.safeGroundThresholdMax = 0.1;
        channel.ranges = {};
        // The info holds the addresses of these member vectors, so they must stay alive and in
        // place while anyone reads the ranges.
        channel.ranges[0] = &voltRanges_;
        channel.ranges[1] = &voltRanges_;
        if (calibration_.hasOhmData)
            channel.ranges[kCouplingResistance] = &ohmRanges_;
        // 511 sets nine bits and 127 seven, so the first channel offers two more trigger kinds
        // than the others. The conditions copied below have nine entries too; the other channels
        // keep zeros.
        channel.triggerKinds = c == 0 ? 511 : 127;
        channel.triggerConditions = {};
        if (c == 0)
            std::copy_n(std::array<std::uint32_t, 9>{0, 0, 5, 5, 0, 7, 7, 30, 30}.begin(), 9,
                        channel.triggerConditions.begin());
    }

    info.triggerInputs.clear();
    info.triggerOutputs.clear();
    for (const auto& [id, name] : {std::pair{kExt1, "EXT 1"}, std::pair{kExt2, "EXT 2"}}) {
        info.triggerInputs.push_back(std::make_unique<TriggerInputInfo>(TriggerInputInfo{id, name, 3}));
        info.triggerOutputs.push_back(std::make_unique<TriggerOutputInfo>(TriggerOutputInfo{id, name, 24}));
    }
}

void HardwareOscilloscopeVK8::initialiseRawCodes() {
    setRawType(Common::kRawTypeUInt8);
    std::lock_guard lock(acquisitionMutex_);
    for (std::size_t c = 0; c < kChannelsVK8; ++c) {
        // The codes lie symmetrically about 128, the middle of an unsigned 8-bit sample. A count
        // of 100 gives 28, 128 and 228.
        const std::int64_t count = calibration_.widestCodeCount(c);
        rawCodes_[c] = {128 - count, 128, 128 + count};
    }
}

std::uint64_t HardwareOscilloscopeVK8::getDataRawValueMin(std::uint16_t channel) {
    std::lock_guard lock(acquisitionMutex_);
    // The codes are kept signed, since a count above 128 puts the minimum below zero. A count of
    // 130 gives -2, which the cast turns into 2^64 - 2; converted back to a signed 64-bit value it
    // is -2 again.
    return static_cast<std::uint64_t>(rawCodes_.at(channel).min);
}

std::uint64_t HardwareOscilloscopeVK8::getDataRawValueZero(std::uint16_t channel) {
    std::lock_guard lock(acquisitionMutex_);
    return static_cast<std::uint64_t>(rawCodes_.at(channel).zero);
}

std::uint64_t HardwareOscilloscopeVK8::getDataRawValueMax(std::uint16_t channel) {
    std::lock_guard lock(acquisitionMutex_);
    return static_cast<std::uint64_t>(rawCodes_.at(channel).max);
}

std::uint64_t HardwareOscilloscopeVK8::getSampleMemorySize() {
    // The size depends on the channel count and resolution of the current measurement, so it can
    // change with each start.
    return sampleMemorySizeVK8(activeChannelCount_, resolutionIndex_);
}

void HardwareOscilloscopeVK8::setCombiMode(bool combiMode) {
    AbstractHardwareOscilloscopeFX3::setCombiMode(combiMode);
    // The register takes what the base now reports rather than the argument, so the two agree even
    // if the base did not take the requested mode.
    controller().writeFpga8(kCombiMemberRegister, getCombiMode() ? 1 : 0);
}

void HardwareOscilloscopeVK8::onIoEvent(std::uint8_t event) {
    switch (event) {
        case 1:
            statusEvent();
            break;
        case 8:
            checkSafeGround();
            break;
        default:
            AbstractHardwareOscilloscopeUSB::onIoEvent(event);
    }
}

}  // namespace Marlix
