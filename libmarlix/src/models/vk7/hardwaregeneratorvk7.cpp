/*
 * Drives the built-in generator through the FX2 controller: FPGA registers take run control,
 * trigger selection and clock divider, while I2C reaches the converter, the expander and the clock
 * chip. The change handlers turn settings into register values, and shadow copies skip writes that
 * would change nothing. A frequency change can lead to a new waveform and new gain codes, and a
 * new waveform applies amplitude and frequency again, so these handlers call one another; the
 * recursion ends because each updates the remembered state before it calls on. Run control and the
 * DAC clock are shared with the oscilloscope's thread under clockMutex_. Switching the output on
 * applies all of this before the relay closes.
 */
#include "models/vk7/hardwaregeneratorvk7.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>
#include <tuple>

#include "hardware/triggersettings.h"
#include "models/vk7/dacclockvk7.h"
#include "models/vk7/deviceinfovk7.h"
#include "models/vk7/fpgaversionvk7.h"
#include "models/vk7/generatorfrequencyvk7.h"
#include "models/vk7/generatorregistersvk7.h"
#include "models/vk7/hardwaregeneratorverifyvk7.h"

namespace Marlix {

using namespace GeneratorRegisterVK7;
using std::chrono::milliseconds;

namespace {

constexpr std::uint32_t kTriggerExt1 = 0x300100;
constexpr std::uint32_t kTriggerExt2 = 0x300200;
constexpr std::uint32_t kTriggerExt3 = 0x300300;
// Indexed by amplitude range, smallest first: the 0.12 V range gets code 6, the 12 V range code 4.
constexpr std::array<std::uint8_t, kAmplitudeRangesVK7> kRangeSwitchCodes{6, 5, 4};
constexpr std::uint8_t kRangeSwitchOff = 7;

// The value each trigger output event puts into register 89, and the output's field there. Bit 6,
// the manual pulse on "EXT 3", belongs to that output's field.
struct TriggerOutputField {
    std::uint32_t id;
    std::array<std::uint8_t, 7> values;  // entry 0: disabled; entry e + 1: event e
    std::uint8_t mask;
};
// The masks do not overlap, so one output's field can be replaced without disturbing the other
// two. Event 1 on "EXT 2" takes entry 2, which is 8; event 5 has a value for "EXT 3" alone.
constexpr std::array<TriggerOutputField, 3> kTriggerOutputFields{{
    {kTriggerExt1, {0, 1, 2, 3, 0, 0, 0}, 0x03},
    {kTriggerExt2, {0, 4, 8, 0x0C, 0, 0, 0}, 0x0C},
    {kTriggerExt3, {0, 0x10, 0x20, 0x30, 0, 0, 0x40}, 0x70},
}};

// The sub-mode of the triggered modes 2 to 7.
constexpr std::array<std::uint8_t, 6> kTriggeredSubModes{5, 1, 4, 6, 2, 3};

std::uint32_t signalTypeOf(const GeneratorSettings& settings) {
    return static_cast<std::uint32_t>(settings.signalType);
}

// The range test comes first because shifting a 64-bit value by a negative count or by 64 and more
// is undefined. Mode 3 tests bit 3; mode -1 or 64 is in no set.
bool isModeIn(std::uint64_t modes, std::int32_t mode) {
    return mode >= 0 && mode < 64 && ((modes >> mode) & 1u) != 0;
}

// The register holds the burst's samples less two; the instrument plays two at the least.
std::uint32_t burstLengthRegister(std::uint64_t samples) {
    // Raising the count to 2 before subtracting keeps 0 and 1 from wrapping to a huge value: 0, 1
    // and 2 all give 0, and 100 gives 98.
    return static_cast<std::uint32_t>(std::max<std::uint64_t>(samples, 2) - 2);
}

// The caller must have checked that the buffer holds a double. Copying bytes puts no alignment
// demand on the output pointer.
HardwareIoResult answerDouble(double value, void* output, std::uint32_t* outputLength) {
    std::memcpy(output, &value, sizeof value);
    *outputLength = sizeof value;
    return IO_OK;
}

}  // namespace

HardwareGeneratorVK7::HardwareGeneratorVK7(const ObjectRef<FX2>& controller, const EepromIFF& eeprom)
    : AbstractHardwareUSB(ObjectRef<AbstractUSBIO>(controller->usbIo())),
      AbstractHardwareGeneratorFX2(controller) {
    // The verifier gets a pointer to the info structure that fillGeneratorInfo fills at the end of
    // this constructor.
    installVerify(new HardwareGeneratorVerifyVK7(&generatorInfo()));
    deviceInfo().fpgaVersionHigh = readFpgaVersionHigh(this->controller());
    // Both trigger output registers start at 0 like their shadows. onTriggerOutputChanged writes
    // on a difference from the shadow, so the two must agree from the beginning.
    this->controller().writeFpga8(kTriggerOutputs87, 0);
    this->controller().writeFpga8(kTriggerOutputs89, 0);
    // This has to precede fillGeneratorInfo, which takes its frequency limits and the data length
    // limit from the calibration.
    readCalibration(eeprom);
    fillGeneratorInfo();
}

HardwareGeneratorVK7::~HardwareGeneratorVK7() = default;

void HardwareGeneratorVK7::readCalibration(const EepromIFF& eeprom) {
    try {
        // Whatever the parser throws becomes ENoCalibration, which leaves the constructor, so no
        // generator exists without a calibration.
        calibration_ = readGeneratorCalibrationVK7(eeprom.root());
    } catch (...) {
        throw ENoCalibration();
    }
    fillDeviceInfoVK7(deviceInfo(), calibration_);
}

void HardwareGeneratorVK7::fillGeneratorInfo() {
    GeneratorInfo& info = generatorInfo();
    info.connectorType = 1;
    info.hasOutputInvert = true;
    // The full 32-bit range is usable because start splits the count over two 16-bit registers.
    info.burstCountMax = 0xFFFFFFFF;
    // The burst length register holds the count less two, so two is the smallest burst it can
    // express.
    info.burstSampleCountMin = 2;
    info.burstSampleCountMax = 0x3FFFFFF;
    info.modes = 0xFFF;
    info.isDifferential = false;
    info.impedance = 50.0;
    info.resolution = 14;
    info.signalTypes = 0x7F;
    info.phaseSignalTypes = kSignalTypesWithPhase;
    info.edgeTimeSignalTypes = kSignalTypesWithEdgeTime;
    info.amplitudeMin = 0.0;
    info.amplitudeMax = 12.0;
    // The ranges are 0.12 V, 1.2 V and 12 V. They must stay in ascending order, since auto ranging
    // takes the first one that is large enough.
    info.amplitudeRanges = std::make_unique<std::vector<double>>(
        std::vector<double>{0.01 * info.amplitudeMax, 0.1 * info.amplitudeMax, info.amplitudeMax});
    info.frequencyMin = {1e-6, 0.027939677238464355};
    info.frequencyModes = {1, 1, 1, 0, 2, 3, 1};
    // Bit 1 of a type's modes allows a sample frequency and bit 0 a signal frequency. A type with
    // 3 gets both maxima; one with 0 gets neither, and its entries stay as they were.
    for (std::uint32_t type = 0; type < kSignalTypeCount; ++type) {
        if ((info.frequencyModes[type] & 2u) != 0)
            info.frequencyMax[kFrequencyModeSample][type] = calibration_.maxSampleFrequency;
        if ((info.frequencyModes[type] & 1u) != 0)
            info.frequencyMax[kFrequencyModeSignal][type] = calibration_.maxSignalFrequency;
    }
    // Pulses stop at 10 MHz even where the calibration allows more: 30 MHz becomes 10 MHz, while 5
    // MHz stays. This must follow the loop, which sets the value it lowers.
    double& pulseMax = info.frequencyMax[kFrequencyModeSignal][kSignalTypePulse];
    pulseMax = std::min(pulseMax, 1e7);
    info.offsetMax = 12.0;
    info.offsetMin = -12.0;
    info.amplitudeOffsetCoupled = true;
    info.outputValueMin = -12.0;
    info.outputValueMax = 12.0;
    info.phaseMax = 1.0;
    info.phaseMin = 0.0;
    info.symmetryMax = 1.0;
    info.symmetryMin = 0.0;
    info.widthMin = 2e-8;
    info.edgeTimeMin = kGeneratorEdgeTimeMinVK7;
    info.dataRawType = 7;
    info.dataRawValueMin = 1;
    info.dataRawValueZero = 0x8000;
    info.dataRawValueMax = 0xFFFF;
    info.dataLengthMin = 1;
    info.dataLengthMax = calibration_.maxDataLength;
    for (const auto& [id, name] : {std::pair{kTriggerExt1, "EXT 1"}, {kTriggerExt2, "EXT 2"}, {kTriggerExt3, "EXT 3"}})
        info.triggerInputs.push_back(std::make_unique<TriggerInputInfo>(TriggerInputInfo{id, name, 3}));
    // The last number is a bit mask of events: 7 allows events 0 to 2, and 0x27 adds event 5. It
    // must match the non-zero entries of kTriggerOutputFields.
    for (const auto& [id, name, events] : {std::tuple{kTriggerExt1, "EXT 1", 7u}, {kTriggerExt2, "EXT 2", 7u},
                                           {kTriggerExt3, "EXT 3", 0x27u}})
        info.triggerOutputs.push_back(std::make_unique<TriggerOutputInfo>(TriggerOutputInfo{id, name, events}));
}

// Output relay, start and stop.

void HardwareGeneratorVK7::onOutputOnChanged(const GeneratorSettings* settings) {
    // Without this return, a repeated call would run the relay sequence again and block its caller
    // for another 260 ms.
    if (settings->outputOn == outputOn_)
        return;
    outputOn_ = settings->outputOn;
    FX2& fx2 = controller();
    if (outputOn_) {
        // The output stage, waveform and clock are brought up to the settings while the relay is
        // still open. Data changed while the output was off is uploaded here too, because
        // onDataChanged left waveformLength_ at 0.
        onOutputInvertChanged(settings);
        onAmplitudeChanged(settings);
        onOffsetChanged(settings);
        onSignalTypeChanged(settings);
        onFrequencyChanged(settings);
        // The relay closes in steps that the output stage needs to settle through.
        writeExpander(kExpanderRelay, 6);
        fx2.writeFpga8(kOutputEnable, 1);
        std::this_thread::sleep_for(milliseconds(150));
        writeExpander(kExpanderRelay, 4);
        std::this_thread::sleep_for(milliseconds(50));
        writeExpander(kExpanderRelay, 0);
        std::this_thread::sleep_for(milliseconds(50));
        writeExpander(kExpanderRelay, 0x80);
        std::this_thread::sleep_for(milliseconds(10));
    } else {
        // The relay goes first and gets 10 ms before the output stage is disabled, the reverse of
        // the order used for switching on.
        writeExpander(kExpanderRelay, 0);
        std::this_thread::sleep_for(milliseconds(10));
        writeExpander(kExpanderRelay, 0x0F);
        fx2.writeFpga8(kOutputEnable, 0);
    }
}

void HardwareGeneratorVK7::onOutputInvertChanged(const GeneratorSettings* settings) {
    controller().writeFpga8(kOutputInvert, settings->outputInvert ? 1 : 0);
}

void HardwareGeneratorVK7::start(const GeneratorSettings* settings) {
    FX2& fx2 = controller();
    // Bit i stands for trigger input i in both masks. With inputs 0 and 2 enabled and kind 0 on
    // input 2 alone, inputs is 5 and kinds is 4.
    std::uint8_t inputs = 0;
    std::uint8_t kinds = 0;
    for (std::size_t i = 0; i < settings->triggerInputSettings.size() && i < 3; ++i) {
        const TriggerInputSettings* input = settings->triggerInputSettings[i];
        if (input == nullptr || !input->enabled)
            continue;
        inputs |= static_cast<std::uint8_t>(1u << i);
        if (input->kind == 0)
            kinds |= static_cast<std::uint8_t>(1u << i);
    }
    fx2.writeFpga8(kTriggerInputs, inputs);
    fx2.writeFpga8(kTriggerInputKinds, kinds);

    // An enabled trigger input adds 0x20 to the control byte; the mode then adds its own bits or,
    // for modes 2 to 7, replaces the byte.
    std::uint8_t control = inputs != 0 ? 0xA0 : 0x80;
    std::uint8_t subMode = 0;
    const std::int32_t mode = settings->mode;
    if (mode == 1) {
        // A count of 0 leaves the control byte as it is for a continuous run. A count of 0x12345
        // goes out as 0x2345 in the low register and 1 in the high one.
        if (settings->burstCount != 0) {
            // The controller reports the burst's end only while its auxiliary flag is on.
            if (inputs == 0 && fx2.setAuxiliaryFlag(1))
                auxiliaryFlag_ = true;
            fx2.writeFpga16(kBurstCountLow, static_cast<std::uint16_t>(settings->burstCount));
            fx2.writeFpga16(kBurstCountHigh, static_cast<std::uint16_t>(settings->burstCount >> 16));
            control |= 0x40;
        }
    } else if (mode >= 2 && mode <= 7) {
        // These modes drop the trigger input bit again and are told apart by the sub-mode: mode 2
        // gives 5, mode 7 gives 3.
        control = 0x80;
        subMode = kTriggeredSubModes[static_cast<std::size_t>(mode - 2)];
    } else if (mode == 8 || mode == 10) {
        control |= 0x04;
    } else if (mode == 9 || mode == 11) {
        control |= 0x0C;
    }
    if (isModeIn(kModesWithBurstSampleCount, mode)) {
        fx2.writeFpga32(kBurstLength, burstLengthRegister(settings->burstSampleCount));
    } else if (isModeIn(kModesWithBurstSegmentCount, mode)) {
        // At least one segment is assumed, which avoids a division by zero. A waveform of 1000
        // samples in 4 segments plays 250 samples per burst, written as 248.
        const std::uint64_t segments = std::max<std::uint64_t>(settings->burstSegmentCount, 1);
        fx2.writeFpga32(kBurstLength, burstLengthRegister(waveformLength_ / segments));
    }
    // Written in every mode, so that the sub-mode of an earlier triggered run does not linger.
    fx2.writeFpga8(kSubMode, subMode);
    // The control byte, running_ and control_ change as one step for restoreDacClock, which may
    // run on another thread and writes control_ back when running_ is set.
    std::lock_guard lock(clockMutex_);
    fx2.writeFpga8(kControl, control);
    running_ = true;
    control_ = control;
    mode_ = mode;
}

void HardwareGeneratorVK7::stop(const GeneratorSettings*) {
    FX2& fx2 = controller();
    {
        // From here on a restored DAC clock leaves the generator stopped.
        std::lock_guard lock(clockMutex_);
        fx2.writeFpga8(kControl, kControlStop);
        running_ = false;
    }
    // Bit 1 of the state register ends the wait. It lasts at most ten pauses of 10 ms, and a
    // failed read ends it early, so an unplugged instrument cannot hang the caller. The idle byte
    // is written in each case.
    std::uint8_t state = 0;
    bool read = fx2.readFpga8(kState, &state);
    for (int waits = 0; read && (state & 0x02) == 0 && waits < 10; ++waits) {
        std::this_thread::sleep_for(milliseconds(10));
        read = fx2.readFpga8(kState, &state);
    }
    fx2.writeFpga8(kControl, kControlIdle);
    // The flag falls when the controller has accepted the change; after a failure it stays set and
    // the next stop tries again.
    if (auxiliaryFlag_ && fx2.setAuxiliaryFlag(0))
        auxiliaryFlag_ = false;
}

// Pauses may nest: when onSignalTypeChanged has paused and calls onFrequencyChanged, the inner
// pause returns false, its resume does nothing, and only the outermost handler starts the
// generator again.
bool HardwareGeneratorVK7::pause(const GeneratorSettings* settings) {
    if (!running_)
        return false;
    stop(settings);
    return true;
}

void HardwareGeneratorVK7::resume(bool wasRunning, const GeneratorSettings* settings) {
    if (wasRunning)
        start(settings);
}

void HardwareGeneratorVK7::notifyBurstCompleted() {
    // Only a burst started with the auxiliary flag ends here; the exchange lets one completion through.
    if (!auxiliaryFlag_.exchange(false))
        return;
    // Cleared before the base class handles the event, so that the generator already counts as
    // stopped by then. A pause after this returns false and does not restart the finished burst.
    running_ = false;
    AbstractHardwareGeneratorFX2::notifyBurstCompleted();
}

std::uint32_t HardwareGeneratorVK7::getStatus() {
    std::uint8_t state = 0;
    if (!isControllable() || !controller().readFpga8(kState, &state))
        return 4;
    // The register's values map to other status numbers: 0 gives 3, 1 gives 1, and 2 gives 0.
    // Anything else, such as 3, gives 4, the same answer as a failed read.
    switch (state) {
        case 0:
            return 3;
        case 1:
            return 1;
        case 2:
            return 0;
        default:
            return 4;
    }
}

// Amplitude and offset.

void HardwareGeneratorVK7::writeConverter(std::uint8_t channel, std::uint16_t code) {
    if (code == converterShadow_[channel])
        return;
    // The code sits in the upper 12 bits of the register, so 0x0ABC is sent as 0xABC0. A failed
    // write leaves the shadow alone, and the next call with this code tries again.
    if (controller().i2cWriteRegister16BigEndian(kConverterAddress, channel, static_cast<std::uint16_t>(code << 4)) ==
        I2C_OK)
        converterShadow_[channel] = code;
}

void HardwareGeneratorVK7::writeExpander(std::uint8_t reg, std::uint8_t value) {
    controller().i2cWriteRegister8(kExpanderAddress, reg, value);
}

// Channels 1 and 3 carry the gain, channels 0 and 2 the offset.
void HardwareGeneratorVK7::setGainDacs(std::uint16_t code, std::uint16_t fine) {
    writeConverter(1, code);
    writeConverter(3, fine);
}

void HardwareGeneratorVK7::setRangeSwitch(std::uint8_t code) {
    // The shadow starts at 0, which is none of the codes 4 to 7 in use, so the first call always
    // writes.
    if (code == rangeSwitchShadow_)
        return;
    if (controller().i2cWriteRegister8(kExpanderAddress, kExpanderRangeSwitch, code) == I2C_OK)
        rangeSwitchShadow_ = code;
}

void HardwareGeneratorVK7::setOffsetDacs(double offset, double correction) {
    // The codes now on the converter are passed along with the wanted sum of offset and
    // correction.
    const OffsetCodesVK7 codes =
        offsetCodesVK7(calibration_, offset + correction, {converterShadow_[0], converterShadow_[2]});
    writeConverter(0, codes.coarse);
    // With a three-row calibration, channel 2 belongs to setGainDependentOffset and must not be
    // overwritten here.
    if (!calibration_.fineOffsetHasThreeRows)
        writeConverter(2, codes.fine);
    // Offset and correction are kept apart so that each can change alone: onOffsetChanged reuses
    // the correction, and setGainDependentOffset reuses the offset.
    lastOffset_ = offset;
    lastOffsetCorrection_ = correction;
}

// Compensates the offset that comes with a gain code, through the fine channel or through the
// offset correction. It reads rangeIndex_, so the caller must have set that to the new range
// first.
void HardwareGeneratorVK7::setGainDependentOffset(std::uint16_t gainCode) {
    const std::uint32_t range = rangeIndex_;
    if (calibration_.fineOffsetHasThreeRows) {
        writeConverter(2, gainFineOffsetVK7(calibration_, range, gainCode).value_or(kFineCentreVK7));
    } else {
        // The sign is reversed to cancel the error: with an offset of 1 V and a gain offset of
        // 0.02 V, the converter is set for 0.98 V. Without a calibrated value the correction is 0.
        setOffsetDacs(lastOffset_, -gainOffsetVK7(calibration_, range, gainCode).value_or(0.0));
    }
}

GainCodesVK7 HardwareGeneratorVK7::amplitudeToDac(double amplitude, std::uint32_t& rangeIndex,
                                                  const GeneratorSettings& settings) {
    const std::uint32_t type = signalTypeOf(settings);
    // The cutoff comes from the range passed in, before auto ranging may choose another one.
    const double cutoff = rangeIndex < kAmplitudeRangesVK7 ? calibration_.cutoffFrequencies[rangeIndex] : 0.0;
    const double corrected = amplitude * gainFactor_ *
                             amplitudeCorrectionVK7(type, amplitude, currentFrequencyVK7(settings), cutoff,
                                                    waveformLength_);
    if (settings.amplitudeAutoRanging) {
        const auto& ranges = *getGeneratorInfo().amplitudeRanges;
        // The corrected amplitude decides, not the requested one: 0.1 V with a gain factor of 1.5
        // and a correction of 1 becomes 0.15 V, too much for 0.12 V, so range 1 is taken. A value
        // above 12 V stays in the last range.
        rangeIndex = kAmplitudeRangesVK7 - 1;
        for (std::uint32_t i = 0; i < kAmplitudeRangesVK7; ++i) {
            if (ranges[i] >= corrected) {
                rangeIndex = i;
                break;
            }
        }
    }
    return gainCodesVK7(calibration_, rangeIndex, corrected);
}

void HardwareGeneratorVK7::onAmplitudeChanged(const GeneratorSettings* settings) {
    const std::uint32_t type = signalTypeOf(*settings);
    // Signal types without an amplitude are treated as 0 V, whatever the settings still hold.
    const double amplitude = isSignalTypeIn(kSignalTypesWithAmplitude, type) ? settings->amplitude : 0.0;
    // With a three-row calibration even 0 V takes the other branch, where the fine offset is set
    // for the gain code.
    if (amplitude == 0.0 && !calibration_.fineOffsetHasThreeRows) {
        setGainDacs(0, 0);
        setRangeSwitch(kRangeSwitchOff);
        setOffsetDacs(lastOffset_, 0.0);
    } else {
        std::uint32_t range = static_cast<std::uint32_t>(settings->amplitudeRangeIndex);
        // A negative index has become a large unsigned number by now, so it ends up in the largest
        // range too.
        if (range >= kAmplitudeRangesVK7)
            range = kAmplitudeRangesVK7 - 1;
        const GainCodesVK7 gain = amplitudeToDac(amplitude, range, *settings);
        rangeIndex_ = range;
        setGainDependentOffset(gain.code);
        // Lowering the gain before switching up a range, and switching down before raising it,
        // keeps the output from overshooting in between.
        if (gain.code < converterShadow_[1]) {
            setGainDacs(gain.code, gain.fine);
            setRangeSwitch(kRangeSwitchCodes[range]);
        } else {
            setRangeSwitch(kRangeSwitchCodes[range]);
            setGainDacs(gain.code, gain.fine);
        }
    }
    // onSignalTypeChanged rebuilds when the emphasis differs and then calls this method again.
    // That second pass finds emphasis_ up to date, so the recursion stops there.
    if (type == kSignalTypeSquare && currentFrequencyVK7(*settings) > 1e4)
        onSignalTypeChanged(settings);  // the edge emphasis depends on the amplitude
}

void HardwareGeneratorVK7::onOffsetChanged(const GeneratorSettings* settings) {
    setOffsetDacs(settings->offset, lastOffsetCorrection_);
}

// Frequency and the DAC clock.

void HardwareGeneratorVK7::onFrequencyChanged(const GeneratorSettings* settings) {
    const bool wasRunning = pause(settings);
    const std::uint32_t type = signalTypeOf(*settings);
    std::uint32_t mode = kFrequencyModeSignal;
    double frequency = settings->frequency[kFrequencyModeSignal];
    // DC ignores the frequency settings and plays at a fixed 240 MHz sample rate.
    if (type == kSignalTypeDC) {
        mode = kFrequencyModeSample;
        frequency = 2.4e8;
    } else if (type == kSignalTypeNoise) {
        mode = kFrequencyModeSample;
        frequency = settings->frequency[kFrequencyModeSample];
    } else if (type == kSignalTypeArbitrary) {
        mode = static_cast<std::uint32_t>(settings->frequencyMode);
        frequency = currentFrequencyVK7(*settings);
    }
    std::uint64_t n = type == kSignalTypePulse ? pulseDataLengthVK7(frequency, settings->width) : settings->dataLength;
    double clock = 0.0;
    std::uint32_t dividerLessOne = 0;
    // The call also fills in the DAC clock and the divider, and n is compared with the stored
    // length only after it.
    const double effective =
        quantizeGeneratorFrequencyVK7(*getGeneratorVerify(), frequency, mode, type, n, &clock, &dividerLessOne);
    // A pulse can need new samples at an unchanged length, when its high part covers a different
    // number of them.
    if (n != waveformLength_ || waveformInvalid_ ||
        (lastSignalType_ == kSignalTypePulse &&
         pulseHighLengthVK7(n, settings->width, effective) != pulseHighLength_))
        onSignalTypeChanged(settings);
    // This follows a possible rebuild because the correction also reads waveformLength_.
    if (type == kSignalTypeSine || type == kSignalTypeTriangle || type == kSignalTypeSquare)
        onAmplitudeChanged(settings);  // the corrections depend on the frequency
    setDacClock(clock, dividerLessOne);
    resume(wasRunning, settings);
}

// Leaves the generator idle, so the caller must have paused it and must start it afterwards, as
// onFrequencyChanged does.
void HardwareGeneratorVK7::setDacClock(double hertz, std::uint32_t dividerLessOne) {
    FX2& fx2 = controller();
    std::lock_guard lock(clockMutex_);
    writeDacClock(hertz);
    fx2.writeFpga8(kControl, kControlStop);
    fx2.writeFpga8(kControl, kControlIdle);
    fx2.writeFpga32(kClockDivider, dividerLessOne);
}

// Both callers hold clockMutex_ already. Taking it here as well would lock a std::mutex twice on
// one thread.
void HardwareGeneratorVK7::writeDacClock(double hertz) {
    FX2& fx2 = controller();
    const auto block = dacClockBlockVK7(hertz);
    fx2.i2cWrite(kClockChipAddressVK7, block.data(), static_cast<std::uint32_t>(block.size()), true);
    // The chip takes the new divider over in three steps.
    for (const std::uint8_t value : {0x10, 0x00, 0x60})
        fx2.i2cWriteRegister8(kClockChipAddressVK7, 0x3F, value);
    dacClock_ = hertz;
}

void HardwareGeneratorVK7::restoreDacClock() {
    // With the output off nothing needs restoring, because switching it on programs the clock
    // through onFrequencyChanged.
    if (!outputOn_)
        return;
    FX2& fx2 = controller();
    std::lock_guard lock(clockMutex_);
    const bool running = running_;
    if (running)
        fx2.writeFpga8(kControl, kControlIdle);
    // Read under the lock: a frequency change on another thread either finished before and its
    // clock is used, or it waits and writes its own clock after this one. An older clock can
    // therefore not overwrite a newer one.
    const double clock = dacClock_;
    if (const auto hold = restoreHoldForTests.load())
        hold();
    writeDacClock(clock);
    // The control byte of the last start is put back, so trigger and burst bits survive the
    // restore.
    if (running)
        fx2.writeFpga8(kControl, control_);
}

// Trigger outputs and hardware IO.

void HardwareGeneratorVK7::onTriggerOutputChanged(std::uint32_t outputId, const TriggerOutputSettings* output) {
    std::uint8_t copy89 = triggerOutputShadow89_;
    for (const TriggerOutputField& field : kTriggerOutputFields) {
        if (field.id != outputId)
            continue;
        // A null, disabled or out-of-range setting clears the field. With 0x31 in the register,
        // event 1 on "EXT 2" replaces the bits under 0x0C by 8 and gives 0x39.
        std::uint8_t value = field.values[0];
        if (output != nullptr && output->enabled && output->event >= 0 && output->event <= 5)
            value = field.values[static_cast<std::size_t>(output->event) + 1];
        copy89 = static_cast<std::uint8_t>((copy89 & ~field.mask) | value);
    }
    // An unknown output id leaves the copy unchanged, so nothing is written. After a failed write
    // the shadow keeps the old value and the next call tries again.
    if (copy89 != triggerOutputShadow89_ && controller().writeFpga8(kTriggerOutputs89, copy89))
        triggerOutputShadow89_ = copy89;
}

bool HardwareGeneratorVK7::triggerOutput(std::uint32_t outputId) {
    if (outputId != kTriggerExt3)
        return false;
    FX2& fx2 = controller();
    // The pulse is a 1 followed by a 0, and the 0 is not sent when the 1 failed.
    return fx2.writeFpga8(kManualTrigger, 1) && fx2.writeFpga8(kManualTrigger, 0);
}

HardwareIoResult HardwareGeneratorVK7::hardwareIo(std::uint32_t id, const void* input, std::uint32_t inputLength,
                                                  void* output, std::uint32_t* outputLength) {
    // The four ids are taken as one contiguous block. An id added inside it needs its own case
    // below, or the default would answer it with the output limit.
    if (id < HW_IO_GENERATOR_CUTOFF_TABLE || id > HW_IO_GENERATOR_OUTPUT_LIMIT)
        return AbstractHardwareGeneratorFX2::hardwareIo(id, input, inputLength, output, outputLength);
    const bool hasInput = input != nullptr || inputLength != 0;
    double requested = 0.0;
    if (id == HW_IO_GENERATOR_SET_GAIN_FACTOR) {
        if (input == nullptr || inputLength < sizeof requested)
            return IO_INVALID_ARGUMENT;
        std::memcpy(&requested, input, sizeof requested);
        if (std::isnan(requested))
            return IO_INVALID_ARGUMENT;  // would leave no gain point to interpolate at
    } else if (hasInput) {
        return IO_INVALID_ARGUMENT;
    }
    const std::uint32_t needed =
        id == HW_IO_GENERATOR_CUTOFF_TABLE ? sizeof calibration_.cutoffFrequencies : sizeof(double);
    // outputLength brings the capacity in and takes the bytes written out. The check stands before
    // the switch, so a buffer that is too small leaves the gain factor unchanged.
    if (output == nullptr || outputLength == nullptr || *outputLength < needed)
        return IO_BUFFER_TOO_SMALL;
    switch (id) {
        case HW_IO_GENERATOR_CUTOFF_TABLE:
            std::memcpy(output, calibration_.cutoffFrequencies.data(), needed);
            *outputLength = needed;
            return IO_OK;
        case HW_IO_GENERATOR_GAIN_FACTOR:
            return answerDouble(gainFactor_, output, outputLength);
        case HW_IO_GENERATOR_SET_GAIN_FACTOR:
            // A request of 3.0 is stored as 2.0, and the answer tells the caller which value
            // counts. It reaches the hardware the next time the amplitude is applied.
            gainFactor_ = std::clamp(requested, 1.0, 2.0);
            return answerDouble(gainFactor_, output, outputLength);
        default:
            return answerDouble(kGeneratorOutputLimitVK7, output, outputLength);
    }
}

}  // namespace Marlix
