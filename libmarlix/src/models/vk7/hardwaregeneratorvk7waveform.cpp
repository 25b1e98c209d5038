// The VK7 generator's waveforms: when to rebuild one, how, and the upload into its memory.
#include <cmath>
#include <vector>

#include "hardware/generatorinfo.h"
#include "models/vk7/generatorfrequencyvk7.h"
#include "models/vk7/generatorregistersvk7.h"
#include "models/vk7/hardwaregeneratorvk7.h"
#include "models/vk7/waveformuploadvk7.h"

namespace Marlix {

using namespace GeneratorRegisterVK7;

namespace {

// Noise and DC have fixed lengths, 524288 and 1024 samples, and ignore the data length in the
// settings.
constexpr std::uint64_t kNoiseLength = 0x80000;
constexpr std::uint64_t kDCLength = 1024;

// Returns null when the settings hold no data; uploadWaveform turns that into a failed upload.
const std::uint16_t* dataSamples(const GeneratorSettings& settings) {
    return settings.data != nullptr ? static_cast<const std::uint16_t*>(settings.data->samples) : nullptr;
}

// Such data goes to the memory through uploadData, without the synthesis and length adjustment
// that other waveforms get.
bool playsDataBySample(const GeneratorSettings& settings, std::uint32_t type) {
    return type == kSignalTypeArbitrary && settings.frequencyMode == static_cast<std::int32_t>(kFrequencyModeSample);
}

}  // namespace

// Compares the settings with the values remembered from the last build. A parameter counts only
// for signal types that use it, so a new symmetry, for instance, causes no upload for a type
// without one.
bool HardwareGeneratorVK7::needsRebuild(const GeneratorSettings& settings, std::uint32_t previousType,
                                        std::uint64_t n, EmphasisPairVK7 emphasis) const {
    const auto type = static_cast<std::uint32_t>(settings.signalType);
    if (n != waveformLength_ || waveformInvalid_ || type != previousType)
        return true;
    if (type == kSignalTypeSquare && emphasis != emphasis_)
        return true;
    if (isSignalTypeIn(kSignalTypesWithPhase, type) && settings.phase != lastPhase_)
        return true;
    if (isSignalTypeIn(kSignalTypesWithSymmetry, type) && settings.symmetry != lastSymmetry_)
        return true;
    // The width is compared as a count of high samples, so a change too small to move the edge by
    // a sample keeps the waveform.
    if (isSignalTypeIn(kSignalTypesWithWidth, type) &&
        pulseHighLengthVK7(n, settings.width, settings.frequency[kFrequencyModeSignal]) != pulseHighLength_)
        return true;
    return isSignalTypeIn(kSignalTypesWithEdgeTime, type) &&
           (settings.leadingEdgeTime != lastLeadingEdgeTime_ || settings.trailingEdgeTime != lastTrailingEdgeTime_);
}

void HardwareGeneratorVK7::onSignalTypeChanged(const GeneratorSettings* settings) {
    // Kept aside because lastSignalType_ is overwritten at once: the handlers called below must
    // already see the new type, while needsRebuild has to compare with the old one.
    const std::uint32_t previousType = lastSignalType_;
    const auto type = static_cast<std::uint32_t>(settings->signalType);
    lastSignalType_ = type;

    if (playsDataBySample(*settings, type)) {
        // Coming from arbitrary data, the memory may already hold these samples, so they are sent
        // again only when length, phase or a failed upload requires it.
        if (previousType == kSignalTypeArbitrary) {
            if (settings->dataLength != waveformLength_ || waveformInvalid_ || settings->phase != lastPhase_)
                onDataChanged(settings);
        } else {
            onDataChanged(settings);
            // onDataChanged does not touch the gain, so the amplitude has to be applied here after
            // DC.
            if (previousType == kSignalTypeDC)
                onAmplitudeChanged(settings);
        }
        return;
    }

    std::uint64_t n = 0;
    const double frequency = currentFrequencyVK7(*settings);
    if (type == kSignalTypeNoise) {
        n = kNoiseLength;
    } else if (type == kSignalTypeDC) {
        n = kDCLength;
    } else if (type == kSignalTypePulse) {
        n = pulseDataLengthVK7(frequency, settings->width);
    } else {
        n = settings->dataLength;
        // The returned frequency is not used; the call is made for n, the length that goes with
        // this frequency.
        quantizeGeneratorFrequencyVK7(*getGeneratorVerify(), frequency,
                                      static_cast<std::uint32_t>(settings->frequencyMode), type, n);
    }
    const EmphasisPairVK7 emphasis = squareEmphasisVK7(type, frequency, settings->amplitude);
    if (!needsRebuild(*settings, previousType, n, emphasis))
        return;

    const bool wasRunning = pause(settings);
    bool uploaded = false;
    const std::uint16_t* data = dataSamples(*settings);
    // Data that already has the right length and needs no rotation is sent straight from the
    // settings, without a copy. A phase of 1.0 is a whole turn and equals 0.
    if (type == kSignalTypeArbitrary && n == settings->dataLength && (settings->phase == 0.0 || settings->phase == 1.0)) {
        lastPhase_ = settings->phase;
        uploaded = uploadWaveform(data, n);
    } else {
        std::vector<std::uint16_t> samples = synthesizeWaveformVK7(*settings, n, emphasis);
        // From here to the upload, the values the waveform was built from are remembered. One left
        // out would make needsRebuild ask for a new upload on each call.
        emphasis_ = emphasis;
        if (type == kSignalTypePulse)
            pulseHighLength_ = pulseHighLengthVK7(n, settings->width, settings->frequency[kFrequencyModeSignal]);
        if (isSignalTypeIn(kSignalTypesWithPhase, type)) {
            rotateToPhaseVK7(samples, settings->phase);
            lastPhase_ = settings->phase;
        }
        if (isSignalTypeIn(kSignalTypesWithSymmetry, type))
            lastSymmetry_ = settings->symmetry;
        if (isSignalTypeIn(kSignalTypesWithEdgeTime, type)) {
            lastLeadingEdgeTime_ = settings->leadingEdgeTime;
            lastTrailingEdgeTime_ = settings->trailingEdgeTime;
        }
        // Done last, on the finished samples. Data sent by the direct branch above goes out as it
        // is.
        clearLowBitsVK7(samples);
        uploaded = uploadWaveform(samples.data(), n);
    }
    waveformInvalid_ = false;
    // onFrequencyChanged compares its own n with this length, so it must be set before that call,
    // or the two handlers would keep calling each other.
    waveformLength_ = n;  // the amplitude corrections read it, whatever the upload did
    onAmplitudeChanged(settings);
    onFrequencyChanged(settings);
    resume(wasRunning, settings);
    // Marked only now: inside the hook the mark would send onFrequencyChanged back here.
    waveformInvalid_ = !uploaded;
}

// Shared by the five parameter handlers below. A parameter the current type does not use is
// ignored here, and it is picked up from the settings once a type that needs it is selected.
void HardwareGeneratorVK7::onParameterChanged(const GeneratorSettings* settings, std::uint32_t typesWithParameter) {
    if (isSignalTypeIn(typesWithParameter, static_cast<std::uint32_t>(settings->signalType)))
        onSignalTypeChanged(settings);
}

void HardwareGeneratorVK7::onPhaseChanged(const GeneratorSettings* settings) {
    onParameterChanged(settings, kSignalTypesWithPhase);
}

void HardwareGeneratorVK7::onSymmetryChanged(const GeneratorSettings* settings) {
    onParameterChanged(settings, kSignalTypesWithSymmetry);
}

void HardwareGeneratorVK7::onWidthChanged(const GeneratorSettings* settings) {
    onParameterChanged(settings, kSignalTypesWithWidth);
}

void HardwareGeneratorVK7::onLeadingEdgeTimeChanged(const GeneratorSettings* settings) {
    onParameterChanged(settings, kSignalTypesWithEdgeTime);
}

void HardwareGeneratorVK7::onTrailingEdgeTimeChanged(const GeneratorSettings* settings) {
    onParameterChanged(settings, kSignalTypesWithEdgeTime);
}

void HardwareGeneratorVK7::onDataChanged(const GeneratorSettings* settings) {
    if (!settings->outputOn) {
        // Length 0 marks the memory as outdated, since uploadWaveform accepts no empty waveform.
        // Switching the output on then finds a different length and rebuilds.
        waveformLength_ = 0;
        return;
    }
    if (!playsDataBySample(*settings, static_cast<std::uint32_t>(settings->signalType))) {
        // The 0 makes onFrequencyChanged see a changed length, which leads it to
        // onSignalTypeChanged and a rebuild with the new data.
        waveformLength_ = 0;
        onFrequencyChanged(settings);
        return;
    }
    const bool wasRunning = pause(settings);
    lastSignalType_ = static_cast<std::uint32_t>(settings->signalType);
    const bool uploaded = uploadData(*settings);
    // Set before resume, because start divides this length by the segment count in the burst modes
    // that use segments.
    waveformLength_ = settings->dataLength;
    lastPhase_ = settings->phase;
    resume(wasRunning, settings);
    waveformInvalid_ = !uploaded;
}

bool HardwareGeneratorVK7::uploadData(const GeneratorSettings& settings) {
    const std::uint16_t* data = dataSamples(settings);
    const std::uint64_t n = settings.dataLength;
    // Null data is passed on to be refused there; the copy below must not be built from a null
    // pointer.
    if (settings.phase == 0.0 || data == nullptr)
        return uploadWaveform(data, n);
    // The rotation works on a copy, so the samples held by the settings keep their order.
    std::vector<std::uint16_t> rotated(data, data + n);
    rotateToPhaseVK7(rotated, settings.phase);
    return uploadWaveform(rotated.data(), n);
}

bool HardwareGeneratorVK7::uploadWaveform(const std::uint16_t* samples, std::uint64_t n) {
    // Refused before any register is touched. With n at 0, the period register's n - 1 would wrap
    // to 0xFFFFFFFF.
    if (samples == nullptr || n == 0)
        return false;
    FX2& fx2 = controller();
    fx2.writeFpga8(kControl, kControlIdle);
    fx2.writeFpga8(kControl, kControlUpload);
    const std::uint64_t repetitions = uploadRepetitionsVK7(n);
    bool written = false;
    // The block length is in bytes, two per sample. A single repetition goes out from the caller's
    // buffer, without building a second one.
    if (repetitions == 1) {
        written = fx2.writeDataBlock(samples, static_cast<std::uint32_t>(2 * n));
    } else {
        const std::vector<std::uint16_t> memory = replicateWaveformVK7({samples, n}, repetitions);
        written = fx2.writeDataBlock(memory.data(), static_cast<std::uint32_t>(2 * memory.size()));
    }
    fx2.writeFpga8(kControl, kControlStop);
    // The count covers all repetitions, while the period register holds one period less one. With
    // 1000 samples repeated 4 times, 8000 bytes are sent, the count is 4000 and the period
    // register gets 999.
    fx2.writeFpga32(kSampleCount, static_cast<std::uint32_t>(repetitions * n));
    fx2.writeFpga32(kPeriodLength, static_cast<std::uint32_t>(n - 1));
    // The registers are set even when the transfer failed; the result lets the caller set
    // waveformInvalid_, so that the next change uploads again.
    return written;
}

}  // namespace Marlix
