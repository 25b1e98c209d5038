// The Hlp functions: pointer arrays for callers, and the spur compensation of records taken by
// time-interleaved converters.
#include <cmath>
#include <cstdint>

#include "api/guard.h"
#include "api/library.h"
#include "api/pointerarrays.h"
#include "libmarlix.h"

namespace {

// The samples first, first + step, first + 2 step, ... below count; sums in extended precision.
template <class Visit>
void forEachOfPhase(double* data, uint64_t count, uint64_t first, uint64_t step, Visit&& visit) {
    for (uint64_t i = first; i < count; i += step)
        visit(data[i]);
}

// Each converter's own offset: every phase ends with a mean of 0.
void levelPhases(double* data, uint64_t count, uint16_t phases) {
    for (uint64_t phase = 0; phase < phases && phase < count; ++phase) {
        long double sum = 0;
        uint64_t samples = 0;
        forEachOfPhase(data, count, phase, phases, [&](double sample) {
            sum += sample;
            ++samples;
        });
        const long double mean = sum / static_cast<long double>(samples);
        forEachOfPhase(data, count, phase, phases,
                       [&](double& sample) { sample = static_cast<double>(sample - mean); });
    }
}

// Each converter's own gain: every phase is scaled to the sum of absolute values of the first phase
// that has one.
void scalePhases(double* data, uint64_t count, uint16_t phases) {
    long double reference = 0;
    for (uint64_t phase = 0; phase < phases && phase < count; ++phase) {
        long double sum = 0;
        forEachOfPhase(data, count, phase, phases, [&](double sample) { sum += std::fabs(sample); });
        if (sum == 0)
            continue;
        if (reference == 0) {
            reference = sum;
            continue;
        }
        const long double factor = reference / sum;
        forEachOfPhase(data, count, phase, phases,
                       [&](double& sample) { sample = static_cast<double>(sample * factor); });
    }
}

}  // namespace

extern "C" {

using namespace Marlix::Api;

MARLIX_API void** HlpPointerArrayNew(uint32_t count) {
    return guarded(static_cast<void**>(nullptr), [=]() -> void** {
        if (!checkInitialized())
            return nullptr;
        return pointerArrays().create(count);
    });
}

MARLIX_API void HlpPointerArraySet(void** array, uint32_t index, void* value) {
    guarded([=] {
        if (checkInitialized())
            pointerArrays().set(array, index, value);
    });
}

MARLIX_API void HlpPointerArrayDelete(void** array) {
    guarded([=] {
        if (checkInitialized())
            pointerArrays().remove(array);
    });
}

// Reports no status and needs no LibInit: it touches only the caller's samples.
MARLIX_API void HlpDoAdcSpurCompensation(double* data, uint64_t count, uint16_t phasesToLevel,
                                         uint16_t phasesToScale) {
    if (data == nullptr || count == 0)
        return;
    long double sum = 0;
    for (uint64_t i = 0; i < count; ++i)
        sum += data[i];
    const long double mean = sum / static_cast<long double>(count);
    for (uint64_t i = 0; i < count; ++i)
        data[i] = static_cast<double>(data[i] - mean);
    if (phasesToLevel != 0)
        levelPhases(data, count, phasesToLevel);
    if (phasesToScale != 0)
        scalePhases(data, count, phasesToScale);
    for (uint64_t i = 0; i < count; ++i)
        data[i] = static_cast<double>(data[i] + mean);
}

}  // extern "C"
