/*
 * Brings the oscilloscope from power-up to a known clock, converter and calibration state, and
 * holds the small hardware operations that later measurements build on. The constructor reads the
 * calibration first, since the raw codes, resistance option, info and verification limits derive
 * from it, then programs the clock chip and initialises the converter. Resolution and clock mode
 * select the raw codes, which are published under the acquisition mutex. Front-end and offset
 * writes are skipped when remembered values show that nothing changed. The generator sharing the
 * clock chip is reached through a weak link.
 */
#include "models/vk7/hardwareoscilloscopevk7.h"

#include <memory>
#include <utility>

#include "base/samplescaling.h"
#include "models/vk7/adcvk7.h"
#include "models/vk7/clockchipvk7.h"
#include "models/vk7/combidetectvk7.h"
#include "models/vk7/deviceinfovk7.h"
#include "models/vk7/fpgaversionvk7.h"
#include "models/vk7/frontendvk7.h"
#include "models/vk7/hardwareoscilloscopeverifyvk7.h"
#include "models/vk7/ohmoptionvk7.h"
#include "models/vk7/ohmsourcevk7.h"
#include "models/vk7/oscilloscopeinfovk7.h"
#include "models/vk7/temperaturevk7.h"

namespace Marlix {
namespace {

constexpr std::uint32_t kStartLatency = 24;
constexpr std::uint32_t kInternalClockSource = 1;
constexpr std::uint8_t kMultisynthReset = 63;
constexpr std::uint16_t kCombiModeRegister = 119;

}  // namespace

HardwareOscilloscopeVK7::HardwareOscilloscopeVK7(const ObjectRef<FX2>& controller, const EepromIFF& eeprom)
    : AbstractHardwareUSB(ObjectRef<AbstractUSBIO>(controller->usbIo())),
      AbstractHardwareOscilloscopeFX2(controller, kChannelsVK7) {
    // The pointer to the verification data stays valid only as long as the installed object does,
    // so replacing that object would require setting verifyData_ again.
    auto* verify = new HardwareOscilloscopeVerifyVK7(&getOscilloscopeInfo());
    installVerify(verify);
    verifyData_ = &verify->data();

    FX2& fx2 = this->controller();
    deviceInfo().fpgaVersionHigh = readFpgaVersionHigh(fx2);
    deviceInfo().fpgaVersionLow = readFpgaVersionLow(fx2);
    startLatency = kStartLatency;
    // The current segment's source registers; the stamp, whose read moves on, stays unread.
    triggerFlagsRegisters = {kSpecialSourceRegisterVK7, kChannelPhaseRegisterVK7, kGeneratorInputRegisterVK7,
                             kExtInputRegisterVK7};
    setClip(true);
    setCombiDetect(CombiDetectVK7::tryCreate(ObjectRef<AbstractFX>(controller)));

    ClockChipVK7 clockChip(fx2);
    // The clock output is off before the chip is reprogrammed below.
    clockChip.setClockOutput(false);
    readCalibration(eeprom);
    updateRawCodes();

    // The clock must be set up before the converter is initialised for the same clock mode further
    // down.
    clockChip.program(clockMode_, kInternalClockSource, 0, 0);
    // The multisynths take the new dividers over.
    clockChip.writeRegister(kMultisynthReset, 0x10, 0xFF);
    clockChip.writeRegister(kMultisynthReset, 0x00, 0xFF);
    for (const auto& [reg, value] : {std::pair<std::uint16_t, std::uint8_t>{4, 0}, {2, 0}, {71, 0}, {1, 255}})
        fx2.writeFpga8(reg, value);
    AdcVK7(fx2).init(clockMode_);

    fillInfo(hasConnectionTest());
    // Needs both the calibration and the combined state, and fills the object installed at the
    // start.
    fillVerificationDataVK7(*verifyData_, calibration_, getCombiMode());
}

HardwareOscilloscopeVK7::~HardwareOscilloscopeVK7() = default;

void HardwareOscilloscopeVK7::readCalibration(const EepromIFF& eeprom) {
    // The member is set before anything else uses it: raw codes, resistance ranges and source
    // settings all read calibration_. An exception here ends construction before the clock chip is
    // programmed.
    calibration_ = readOscilloscopeCalibrationVK7(eeprom.root());
    fillDeviceInfoVK7(deviceInfo(), calibration_);
}

// Not a mere query: at option level 3 it sends the option's configuration, and the test is offered
// only if that was acknowledged. Level 0 has no test, and the remaining levels have one without
// any transfer.
bool HardwareOscilloscopeVK7::hasConnectionTest() {
    switch (calibration_.ohmOptionLevel) {
        case 0:
            return false;
        case 3:
            return configureOhmOption();
        default:
            return true;
    }
}

void HardwareOscilloscopeVK7::fillInfo(bool connectionTest) {
    ohmRanges_ = ohmRangesVK7(calibration_.ohmOptionLevel);
    const AbstractUSBIO& io = usbIo();
    fillOscilloscopeInfoVK7(oscilloscopeInfo(), calibration_, {io.driverInfoValue(), io.nominalTransferRate()},
                            ohmRanges_.empty() ? nullptr : &ohmRanges_, connectionTest);
    // Comes last because it looks the resolution up in the info.
    useResolution(resolutionIndex_);
}

void HardwareOscilloscopeVK7::useResolution(std::uint32_t index) {
    // Stored first, since updateRawCodes reads the index from the member. The index must lie
    // within the info's resolutions; at() throws std::out_of_range otherwise.
    resolutionIndex_ = index;
    updateRawCodes();
    const std::uint8_t bits = getOscilloscopeInfo().resolutions.at(index);
    const std::uint8_t sampleBits = bits > 8 ? 16 : 8;
    setRawType(bits > 8 ? Common::kRawTypeUInt16 : Common::kRawTypeUInt8);
    // Samples arrive left-aligned in their bytes.
    setShift(static_cast<std::uint8_t>(sampleBits - bits));
}

std::uint64_t HardwareOscilloscopeVK7::getDataRawValueMin(std::uint16_t) {
    std::lock_guard lock(acquisitionMutex_);
    return rawCodes_.min;
}

std::uint64_t HardwareOscilloscopeVK7::getDataRawValueZero(std::uint16_t) {
    std::lock_guard lock(acquisitionMutex_);
    return rawCodes_.zero;
}

std::uint64_t HardwareOscilloscopeVK7::getDataRawValueMax(std::uint16_t) {
    std::lock_guard lock(acquisitionMutex_);
    return rawCodes_.max;
}

bool HardwareOscilloscopeVK7::isRangeMaxReachable(std::uint16_t) {
    std::lock_guard lock(acquisitionMutex_);
    return rawCodes_.rangeMaxReachable;
}

// Data ready refreshes the codes on the event thread while a caller may be converting samples.
void HardwareOscilloscopeVK7::updateRawCodes() {
    // The codes are computed before the lock is taken, so readers wait only for the copy. The
    // mutex is not recursive: a caller must not already hold it.
    const RawCodesVK7 codes = rawCodesVK7(calibration_, resolutionIndex_, clockMode_);
    std::lock_guard lock(acquisitionMutex_);
    rawCodes_ = codes;
}

void HardwareOscilloscopeVK7::setCombiMode(bool combiMode) {
    AbstractHardwareOscilloscopeFX2::setCombiMode(combiMode);
    // The state is read back from the base class instead of using the argument, so that the limits
    // and the FPGA register both follow what the base class now reports.
    setCombiModeVerificationVK7(*verifyData_, getCombiMode());
    controller().writeFpga8(kCombiModeRegister, getCombiMode() ? 1 : 0);
}

double HardwareOscilloscopeVK7::readTemperature() {
    lastTemperature_ = readTemperatureVK7(controller());
    return lastTemperature_;
}

// Range bits and offset are handled separately, so a failed front-end write does not hold back the
// offset. The checked at() rejects a bad channel before the unchecked indexing further down.
void HardwareOscilloscopeVK7::setFrontEnd(std::uint16_t channel, std::uint8_t control, std::uint16_t offsetCode) {
    FX2& fx2 = controller();
    // A shadow follows only a write that went through, so that the next start writes again.
    std::uint8_t& frontEnd = frontEndBytes_.at(channel);
    // The sequence depends on the byte the channel last took as well as on the new one, because a
    // change of range may need an intermediate byte.
    const std::vector<std::uint8_t> writes = frontEndWritesVK7(frontEnd, control);
    int status = I2C_OK;
    for (const std::uint8_t value : writes)
        status = fx2.i2cWriteRegister8(kFrontEndAddressesVK7[channel], kFrontEndRegisterVK7, value);
    // The shadow takes the final control byte, not an intermediate one.
    if (!writes.empty() && status == I2C_OK)
        frontEnd = control;

    std::uint16_t& offset = offsetCodes_[channel];
    // The write sits inside the condition: an equal code short-circuits it and costs no bus
    // traffic, while a write that fails leaves the old code remembered.
    if (offsetCode != offset &&
        fx2.i2cWrite16BigEndian(kOffsetConverterAddressesVK7[channel], offsetConverterValueVK7(offsetCode)) == I2C_OK)
        offset = offsetCode;
}

double HardwareOscilloscopeVK7::setOhmSource(std::uint16_t channel, double volts) {
    // The returned volts belong to the chosen converter code and may differ from the request;
    // callers should calculate with them.
    const OhmSourceSettingVK7 setting = ohmSourceSettingVK7(calibration_.channels.at(channel).ohmCalibration, volts);
    controller().i2cWriteRegister16BigEndian(kOhmSourceAddressVK7, kOhmSourceRegistersVK7.at(channel), setting.code);
    return setting.volts;
}

bool HardwareOscilloscopeVK7::configureOhmOption() {
    return configureOhmOptionVK7(*controller().usbIo(), calibration_.ohmOptionConfig);
}

void HardwareOscilloscopeVK7::setLinkedGenerator(HardwareGeneratorVK7* generator) {
    linkedGenerator_ = WeakObjectRef<HardwareGeneratorVK7>(generator);
}

void HardwareOscilloscopeVK7::restoreLinkedGeneratorDacClock() {
    // lock() gives a strong reference that keeps the generator alive during the call, or null when
    // it is unlinked or already gone, in which case nothing is sent.
    if (const ObjectRef<HardwareGeneratorVK7> generator = linkedGenerator_.lock())
        generator->restoreDacClock();
}

}  // namespace Marlix
