/*
 * Drives the VK1's generator through FPGA registers, potentiometer and relay commands and the
 * waveform memory. Starting, stopping and new data all lead to applyLocked, which compares the
 * wanted settings with those last programmed to decide what to send again. Playback is held before
 * new levels, samples and clock are written and released by the last control write. The copy in
 * applied_ lets restoreAfterFpgaLoad program a fresh FPGA image, and mutex_ keeps two passes from
 * mixing. A counted burst without trigger input ends in notifyBurstCompleted, which does not take
 * that lock.
 */
#include "models/vk1/hardwaregeneratorvk1.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>

#include "models/vk1/datalengthvk1.h"
#include "models/vk1/generatorfrequencyvk1.h"
#include "models/vk1/hardwaregeneratorverifyvk1.h"
#include "models/vk1/identityvk1.h"
#include "models/vk1/potentiometersvk1.h"
#include "models/vk1/waveformvk1.h"

namespace Marlix {

namespace {

constexpr std::uint16_t kClockCodeRegister = 41;
constexpr std::uint16_t kIncrementRegister = 44;
constexpr std::uint16_t kControlRegister = 48;
constexpr std::uint16_t kBurstCountRegister = 49;
constexpr std::uint16_t kDividerRegister = 52;

constexpr std::uint8_t kControlHeld = 0x15;
constexpr std::uint8_t kControlPlaying = 0xD7;
constexpr std::uint8_t kControlCountedBurst = 0x20;
constexpr std::uint8_t kControlAwaitsTriggerInput = 0x08;

constexpr std::uint8_t kRelayCommand = 0xF5;
constexpr std::uint32_t kNoSignalType = 7;
constexpr double kUnknownLevel = 24.0;
constexpr std::uint32_t kTriggerInputId = 0x300200;
constexpr double kSampleRateMax = 5e7;

// Noise plays its memory at the 50 MHz clock, one sample per clock.
constexpr std::uint8_t kNoiseIncrement[3] = {0x20, 0x00, 0x00};
// Clock code 16 + 1 selects clock 1. The increment of 32 runs through the 2^23 accumulator steps
// in 262144 clocks, the greatest data length.
constexpr std::uint8_t kNoiseClockCode = 0x11;

bool triggerInputEnabled(const GeneratorSettings& settings) {
    return !settings.triggerInputSettings.empty() && settings.triggerInputSettings[0] != nullptr &&
           settings.triggerInputSettings[0]->enabled;
}

// Signal types without a frequency mode play at the signal frequency's setting.
std::size_t frequencyIndex(std::int32_t mode) {
    // Anything but the sample mode, a negative value included, falls back to the signal index, so
    // the result fits the two-entry frequency arrays.
    return mode == static_cast<std::int32_t>(kFrequencyModeSample) ? kFrequencyModeSample
                                                                   : kFrequencyModeSignal;
}

}  // namespace

HardwareGeneratorVK1::HardwareGeneratorVK1(const ObjectRef<FX2>& controller, const EepromVK1& eeprom)
    : AbstractHardwareUSB(ObjectRef<AbstractUSBIO>(controller->usbIo())),
      AbstractHardwareGeneratorFX2(controller) {
    forgetApplied();
    // The verifier gets a pointer to the info, which is filled only below. The calibration has to
    // be read before that, because fillGeneratorInfo takes the highest signal frequency from it.
    installVerify(new HardwareGeneratorVerifyVK1(&generatorInfo()));
    readCalibration(eeprom);
    fillGeneratorInfo();
}

HardwareGeneratorVK1::~HardwareGeneratorVK1() = default;

void HardwareGeneratorVK1::readCalibration(const EepromVK1& eeprom) {
    // readGeneratorCalibrationVK1 does not check the length itself, so a missing or short image
    // must be turned away here.
    if (eeprom.image() == nullptr || eeprom.size() < kEepromSizeVK1)
        throw ENoCalibration();
    try {
        fillDeviceInfoVK1(eeprom.image(), deviceInfo());
    } catch (const std::exception&) {
        throw ENoCalibration();
    }
    calibration_ = readGeneratorCalibrationVK1(eeprom.image());
}

void HardwareGeneratorVK1::fillGeneratorInfo() {
    GeneratorInfo& info = generatorInfo();
    info.connectorType = 1;
    info.hasOutputInvert = false;
    info.burstCountMax = 0xFFFF;
    info.burstSampleCountMin = 0;
    info.burstSampleCountMax = 0;
    info.modes = 3;
    info.isDifferential = false;
    info.impedance = 50.0;
    info.resolution = 14;
    info.signalTypes = 0x3F;
    info.phaseSignalTypes = 0;
    info.edgeTimeSignalTypes = 0;
    info.amplitudeMin = 0.0;
    info.amplitudeMax = 12.0;
    info.amplitudeRanges = std::make_unique<std::vector<double>>(std::vector<double>{0.12, 1.2, 12.0});
    info.frequencyMin = {0.001, 1.0};
    info.frequencyModes = {1, 1, 1, 0, 0, 3, 0};
    for (const std::uint32_t type :
         {kSignalTypeSine, kSignalTypeTriangle, kSignalTypeSquare, kSignalTypeArbitrary})
        info.frequencyMax[kFrequencyModeSignal][type] = calibration_.maxSignalFrequency;
    // Arbitrary data is the only type given a sample-rate limit here.
    info.frequencyMax[kFrequencyModeSample][kSignalTypeArbitrary] = kSampleRateMax;
    info.offsetMax = 12.0;
    info.offsetMin = -12.0;
    info.amplitudeOffsetCoupled = true;
    info.outputValueMin = -12.0;
    info.outputValueMax = 12.0;
    info.phaseMax = 0.0;
    info.phaseMin = 0.0;
    info.symmetryMax = 1.0;
    info.symmetryMin = 0.0;
    info.widthMin = 0.0;
    info.edgeTimeMin = 0.0;
    info.dataRawType = 7;
    info.dataRawValueMin = 1;
    // Zero lies midway: 1 and 0xFFFF are both 32767 away from 0x8000.
    info.dataRawValueZero = 0x8000;
    info.dataRawValueMax = 0xFFFF;
    info.dataLengthMin = 2;
    info.dataLengthMax = 0x40000;
    info.triggerInputs.push_back(
        std::make_unique<TriggerInputInfo>(TriggerInputInfo{kTriggerInputId, "GEN TRIG IN", 2}));
}

void HardwareGeneratorVK1::notifyBurstCompleted() {
    // Only a burst started with the auxiliary flag ends here; the exchange lets one completion through.
    if (!auxiliaryFlag_.exchange(false))
        return;
    // With running_ off, a later applySettings stops after the held control word and does not play
    // the burst again.
    running_ = false;
    AbstractHardwareGeneratorFX2::notifyBurstCompleted();
}

void HardwareGeneratorVK1::start(const GeneratorSettings* settings) {
    // Must come before the settings are applied, since applyLocked programs nothing beyond the
    // held state while running_ is false.
    running_ = true;
    applySettings(*settings);
}

void HardwareGeneratorVK1::stop(const GeneratorSettings* settings) {
    // If the output stays on, the pass only holds playback, and the remembered values survive for
    // the next start.
    running_ = false;
    applySettings(*settings);
}

void HardwareGeneratorVK1::onDataChanged(const GeneratorSettings* settings) {
    applySettings(*settings, true);
}

// Does nothing while the output is off, as the next start programs everything anyway. It calls
// applyLocked directly because it already holds the mutex that applySettings would take.
void HardwareGeneratorVK1::restoreAfterFpgaLoad() {
    std::lock_guard lock(mutex_);
    if (!outputOn_)
        return;
    forgetApplied();
    // forgetApplied has just cleared the flag. Setting it again keeps applyLocked from seeing a
    // change of output, so the relay is not switched and the levels do not pass through zero.
    outputOn_ = true;
    applyLocked(applied_);
}

void HardwareGeneratorVK1::applySettings(const GeneratorSettings& settings, bool dataChanged) {
    std::lock_guard lock(mutex_);
    // The flag outlasts a pass that returns early because the generator is stopped, so the new
    // samples are still written at the next start.
    if (dataChanged)
        dataChanged_ = true;
    applyLocked(settings);
}

// Makes applied_ independent of the caller's trigger settings by pointing it at copies owned here.
// The caller must hold the mutex.
void HardwareGeneratorVK1::keepCopy(const GeneratorSettings& settings) {
    // The copies are built in local vectors first because settings may be applied_ itself, as in
    // restoreAfterFpgaLoad; its pointers then lead into appliedInputs_ and appliedOutputs_, which
    // must stay intact until they are read.
    std::vector<TriggerInputSettings> inputs;
    for (const TriggerInputSettings* input : settings.triggerInputSettings)
        inputs.push_back(input != nullptr ? *input : TriggerInputSettings{});
    std::vector<TriggerOutputSettings> outputs;
    for (const TriggerOutputSettings* output : settings.triggerOutputSettings)
        outputs.push_back(output != nullptr ? *output : TriggerOutputSettings{});
    applied_ = settings;
    appliedInputs_ = std::move(inputs);
    appliedOutputs_ = std::move(outputs);
    // The assignment above copied the old pointers, and the list sizes match, so each entry can be
    // aimed at its copy in place.
    for (std::size_t i = 0; i < appliedInputs_.size(); ++i)
        applied_.triggerInputSettings[i] = &appliedInputs_[i];
    for (std::size_t i = 0; i < appliedOutputs_.size(); ++i)
        applied_.triggerOutputSettings[i] = &appliedOutputs_[i];
}

// Sets the remembered values so that the next running pass sends levels and waveform again: 24 V
// lies outside the 12 V limits, and the type matches no real one. Phase and symmetry can simply be
// 0, because the change of type rebuilds the waveform with whatever they are.
void HardwareGeneratorVK1::forgetApplied() {
    outputOn_ = false;
    lastSignalType_ = kNoSignalType;
    lastBurstCount_ = 0;
    dcPositive_ = false;
    previousDcPositive_ = true;
    lastAmplitude_ = kUnknownLevel;
    lastOffset_ = kUnknownLevel;
    dataChanged_ = false;
    potTarget_ = kPotTargetUnknownVK1;
    lastPhase_ = 0.0;
    lastSymmetry_ = 0.0;
    lastFrequency_ = {};
}

// Needs the mutex held. The order matters: relay, hold, levels, waveform, burst count, clock, and
// last the control byte that lets it play.
void HardwareGeneratorVK1::applyLocked(const GeneratorSettings& settings) {
    keepCopy(settings);
    const GeneratorSettings& s = applied_;
    FX2& fx2 = controller();
    if (s.outputOn != outputOn_) {
        // The relay switches with both levels at zero. The remembered levels are zeroed to match,
        // so the comparison further down sees any other wanted level as a change.
        lastAmplitude_ = 0.0;
        lastOffset_ = 0.0;
        setLevels(0.0, 0.0);
        switchRelay(s.outputOn);
        outputOn_ = s.outputOn;
    }
    if (!s.outputOn) {
        // Off forgets every value applied, so that the next start programs all of them.
        forgetApplied();
        running_ = false;
        fx2.writeFpga8(kControlRegister, kControlHeld);
        return;
    }
    fx2.writeFpga8(kControlRegister, kControlHeld);
    // Nothing below has been marked as programmed yet, so changes made while stopped are still
    // found at the next start.
    if (!running_)
        return;

    const auto type = static_cast<std::uint32_t>(s.signalType);
    bool polarityChanged = false;
    if (s.amplitude != lastAmplitude_ || s.offset != lastOffset_) {
        if (type == kSignalTypeDC) {
            // The DC level is the amplitude chain's, over an all-positive or all-negative waveform.
            setLevels(std::fabs(s.offset), 0.0);
            lastOffset_ = s.offset;
            dcPositive_ = s.offset > 0.0;
            polarityChanged = dcPositive_ != previousDcPositive_;
            previousDcPositive_ = dcPositive_;
        } else {
            setLevels(s.amplitude, s.offset);
            lastAmplitude_ = s.amplitude;
            lastOffset_ = s.offset;
        }
    }

    bool built = false;
    if (type != lastSignalType_ || (type == kSignalTypeDC && polarityChanged)) {
        // The level chains are used differently for DC, so a change of type may need new levels
        // even if the numbers are equal. Going from a sine with 1 V offset to DC at 1 V, the
        // comparison above sees no change, yet the 1 V has to move from the offset chain to the
        // amplitude chain. The other branch does the reverse.
        if (type == kSignalTypeDC) {
            dcPositive_ = !(s.offset < 0.0);
            setLevels(std::fabs(lastOffset_), 0.0);
        } else if (lastSignalType_ == kSignalTypeDC) {
            setLevels(s.amplitude, s.offset);
            lastAmplitude_ = s.amplitude;
            lastOffset_ = s.offset;
        }
        synthesize(s, type != kSignalTypeDC || dcPositive_);
        lastSignalType_ = type;
        built = true;
    } else if (type == kSignalTypeArbitrary && dataChanged_) {
        synthesize(s, true);
        dataChanged_ = false;
        built = true;
    }
    if (s.phase != lastPhase_ || s.symmetry != lastSymmetry_) {
        // A DC waveform keeps its polarity.
        synthesize(s, type != kSignalTypeDC || dcPositive_);
        built = true;
    }
    lastPhase_ = s.phase;
    lastSymmetry_ = s.symmetry;

    // The register has 16 bits, and burstCountMax of 0xFFFF is the largest count that survives the
    // cast.
    const auto burstCount = static_cast<std::uint16_t>(s.burstCount);
    if (burstCount != lastBurstCount_) {
        fx2.writeFpga16(kBurstCountRegister, burstCount);
        lastBurstCount_ = burstCount;
    }

    const std::size_t index = frequencyIndex(s.frequencyMode);
    // A rebuilt waveform forces the clock to be programmed again, because in sample mode the
    // increment depends on the data length: 1024 samples need 2^23 / 1024 = 8192, 2048 samples
    // need 4096.
    if (s.frequencyMode != lastFrequencyMode_ || s.frequency[index] != lastFrequency_[index] || built) {
        if (type == kSignalTypeNoise && built) {
            fx2.writeFpga(kIncrementRegister, kNoiseIncrement, sizeof kNoiseIncrement);
            fx2.writeFpga16(kDividerRegister, 0);
            fx2.writeFpga8(kClockCodeRegister, kNoiseClockCode);
        } else {
            applyFrequency(s);
        }
        // Remembered for noise too, so that a later pass keeps its clock.
        lastFrequencyMode_ = s.frequencyMode;
        lastFrequency_[index] = s.frequency[index];
    }

    const bool triggered = triggerInputEnabled(s);
    // The flags add to 0xD7: a counted burst gives 0xF7, waiting for the trigger input 0xDF, and
    // both 0xFF.
    std::uint8_t control = kControlPlaying;
    if (s.mode == 1)
        control |= kControlCountedBurst;
    if (triggered)
        control |= kControlAwaitsTriggerInput;
    fx2.writeFpga8(kControlRegister, control);
    if (s.mode == 1 && !triggered) {
        // The controller reports the burst's end only while its auxiliary flag is on; the flag goes
        // off with the completion alone.
        fx2.setAuxiliaryFlag(1);
        auxiliaryFlag_ = true;
    }
}

// Programs the clock with the quantisers the verifier uses, so both arrive at the same frequency.
// For a 1 kHz signal, clock 5 of 5 MHz is chosen and the increment is 1677.7 rounded to 1678,
// which gives about 1000.17 Hz. The quantised frequency stays in the local variable; the settings
// keep the wanted one.
void HardwareGeneratorVK1::applyFrequency(const GeneratorSettings& settings) {
    const std::size_t index = frequencyIndex(settings.frequencyMode);
    double frequency = settings.frequency[index];
    GeneratorFrequencyCodeVK1 code;
    if (index == kFrequencyModeSample)
        quantizeGeneratorSampleRateVK1(code, frequency, dataLengthArgumentVK1(settings.dataLength),
                                       generatorInfo());
    else
        quantizeSignalFrequencyVK1(code, frequency, generatorInfo());
    FX2& fx2 = controller();
    fx2.writeFpga(kIncrementRegister, code.increment.data(),
                  static_cast<std::uint32_t>(code.increment.size()));
    fx2.writeFpga16(kDividerRegister, code.divider);
    fx2.writeFpga8(kClockCodeRegister, code.clockCode);
}

void HardwareGeneratorVK1::setLevels(double amplitude, double offset) {
    const LevelSettingVK1 level = levelSettingVK1(calibration_, amplitude, offset);
    // The amplitude writes depend on both the new target and the one left by the previous call, so
    // potTarget_ may be updated only after they are built.
    sendPotWrites(
        amplitudePotWritesVK1(level.amplitude.fine, level.amplitude.coarse, level.target, potTarget_));
    potTarget_ = level.target;
    sendPotWrites(offsetPotWritesVK1(level.offset.fine, level.offset.coarse, level.target));
}

void HardwareGeneratorVK1::sendPotWrites(const std::vector<PotWriteVK1>& writes) {
    FX2& fx2 = controller();
    for (const auto& write : writes) {
        std::uint8_t reply[2] = {};
        // Each write is an exchange of its own with a two-byte reply, sent in the order of the
        // list.
        fx2.transact(write.data(), static_cast<std::uint32_t>(write.size()), reply, sizeof reply);
    }
}

void HardwareGeneratorVK1::switchRelay(bool on) {
    const std::uint8_t command[2] = {kRelayCommand, static_cast<std::uint8_t>(on ? 1 : 0)};
    std::uint8_t reply[2] = {};
    controller().transact(command, sizeof command, reply, sizeof reply);
}

// Fills the waveform memory; applyLocked has put the control register in its held state before
// calling this. The length is quantised first, since both the samples and their placement in
// memory are worked out from n.
void HardwareGeneratorVK1::synthesize(const GeneratorSettings& settings, bool positive) {
    const std::uint32_t n =
        quantizeDataLengthVK1(static_cast<std::uint32_t>(settings.signalType), settings.symmetry,
                              dataLengthArgumentVK1(settings.dataLength));
    const std::vector<std::uint16_t> samples = synthesizeWaveformVK1(settings, n, positive);
    const WaveformPlacementVK1 placement = waveformPlacementVK1(n);
    // The block length is in bytes, two for each sample.
    controller().writeDataBlockAt(placement.mask, placement.step, samples.data(),
                                  static_cast<std::uint32_t>(samples.size() * sizeof(std::uint16_t)));
}

}  // namespace Marlix
