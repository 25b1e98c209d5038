// Clock sources and clock outputs: one set of rules over two lines of the oscilloscope.
#include "api/scopecall.h"
#include "base/numberutils.h"
#include "libmarlix.h"

namespace Marlix::Api {
namespace {

// Holds what differs between clock sources and clock outputs, so that the functions below are
// written once and reach the oscilloscope through these member pointers.
struct ClockLine {
    // How many indexes there are. A bound of 3 admits the masks 1, 2 and 4.
    uint32_t bound;
    // One bit for each index that has a frequency.
    uint32_t withFrequency;
    // Gives a mask with a bit for each line, whereas selected gives a plain index; the two must
    // not be mixed.
    uint32_t (Oscilloscope::*listed)() const;
    uint32_t (Oscilloscope::*selected)() const;
    void (Oscilloscope::*select)(uint32_t);
    const std::vector<double>& (Oscilloscope::*frequenciesFor)(uint32_t) const;
    double (Oscilloscope::*frequency)() const;
    void (Oscilloscope::*setFrequency)(double);
};

// The entries follow the order of the fields. Some neighbours, such as listed and selected, have
// the same type, so swapping them would still compile.
constexpr ClockLine kSource{kClockSourceBound,
                            kClockSourcesWithFrequency,
                            &Oscilloscope::getClockSources,
                            &Oscilloscope::getClockSource,
                            &Oscilloscope::setClockSource,
                            &Oscilloscope::getClockSourceFrequenciesFor,
                            &Oscilloscope::getClockSourceFrequency,
                            &Oscilloscope::setClockSourceFrequency};
constexpr ClockLine kOutput{kClockOutputBound,
                            kClockOutputsWithFrequency,
                            &Oscilloscope::getClockOutputs,
                            &Oscilloscope::getClockOutput,
                            &Oscilloscope::setClockOutput,
                            &Oscilloscope::getClockOutputFrequenciesFor,
                            &Oscilloscope::getClockOutputFrequency,
                            &Oscilloscope::setClockOutputFrequency};

// Also sets NOT_SUPPORTED when the selected line has no frequency, so callers need only return
// their 0.
bool selectedHasFrequency(const Oscilloscope& scope, const ClockLine& line) {
    return supported(Common::hasBit(line.withFrequency, (scope.*line.selected)()));
}

uint32_t getLines(uint32_t handle, const ClockLine& line) {
    return withScope(handle, 0u, [&](const Oscilloscope& scope) { return (scope.*line.listed)(); });
}

// The oscilloscope keeps an index and the caller gets a mask: index 2 comes back as 4.
uint32_t getLine(uint32_t handle, const ClockLine& line) {
    return withScope(handle, 0u,
                     [&](const Oscilloscope& scope) { return indexMask<uint32_t>((scope.*line.selected)()); });
}

// The answer is read back from the oscilloscope, not taken from the request. Mask 2 asks for index
// 1; if index 0 stays selected, the caller gets mask 1 and INVALID_VALUE. Mask 3 has two bits set,
// so nothing is selected and the mask in effect is returned.
uint32_t setLine(uint32_t handle, const ClockLine& line, uint32_t mask) {
    return withScope(handle, 0u, [&](Oscilloscope& scope) {
        return setEnumeration<uint32_t>(
            mask, line.bound, [&] { return (scope.*line.selected)(); },
            [&](uint32_t index) { (scope.*line.select)(index); });
    });
}

// 0.0 means failure or a selected line without a frequency.
double getFrequency(uint32_t handle, const ClockLine& line) {
    return withScope(handle, 0.0, [&](const Oscilloscope& scope) {
        return selectedHasFrequency(scope, line) ? (scope.*line.frequency)() : 0.0;
    });
}

// Acts on the selected line only, so the line has to be chosen before its frequency. A request
// that acceptPositive refuses changes nothing and returns the frequency in effect.
double setFrequency(uint32_t handle, const ClockLine& line, double frequency) {
    return withScope(handle, 0.0, [&](Oscilloscope& scope) {
        if (!selectedHasFrequency(scope, line))
            return 0.0;
        if (!acceptPositive(frequency))
            return (scope.*line.frequency)();
        (scope.*line.setFrequency)(frequency);
        // The list belongs to the line selected now. It may be empty, and front and back must not
        // be called on an empty vector, so the frequency taken is then returned without a
        // comparison.
        const std::vector<double>& listed = (scope.*line.frequenciesFor)((scope.*line.selected)());
        const double taken = (scope.*line.frequency)();
        return listed.empty() ? taken : reportTaken(frequency, taken, listed.front(), listed.back());
    });
}

uint32_t getFrequencies(uint32_t handle, const ClockLine& line, double* frequencies, uint32_t count) {
    return withScope(handle, 0u, [&](const Oscilloscope& scope) {
        if (!selectedHasFrequency(scope, line))
            return 0u;
        return copyDoublesOut((scope.*line.frequenciesFor)((scope.*line.selected)()), frequencies, count);
    });
}

// Unlike getFrequencies, this answers for the line the mask names and leaves the selection as it
// is.
uint32_t getFrequenciesEx(uint32_t handle, const ClockLine& line, uint32_t mask, double* frequencies,
                          uint32_t count) {
    return withScope(handle, 0u, [&](const Oscilloscope& scope) {
        const auto index = maskIndex(mask, line.bound);
        // The line must both have a frequency and be listed by this oscilloscope: with bits 110
        // and 011 only index 1 passes. A bad mask stops at the first test, so its INVALID_VALUE is
        // not overwritten by NOT_SUPPORTED.
        if (!index || !supported(Common::hasBit(line.withFrequency & (scope.*line.listed)(), *index)))
            return 0u;
        return copyDoublesOut((scope.*line.frequenciesFor)(*index), frequencies, count);
    });
}

}  // namespace
}  // namespace Marlix::Api

extern "C" {

using namespace Marlix::Api;

// The exports from here on only choose the table, kSource or kOutput; checks and statuses come
// from the shared functions.
MARLIX_API uint32_t ScpGetClockSources(uint32_t handle) {
    return getLines(handle, kSource);
}
MARLIX_API uint32_t ScpGetClockSource(uint32_t handle) {
    return getLine(handle, kSource);
}
MARLIX_API uint32_t ScpSetClockSource(uint32_t handle, uint32_t source) {
    return setLine(handle, kSource, source);
}
MARLIX_API double ScpGetClockSourceFrequency(uint32_t handle) {
    return getFrequency(handle, kSource);
}
// Returns the frequency in effect afterwards, which can differ from the request.
MARLIX_API double ScpSetClockSourceFrequency(uint32_t handle, double frequency) {
    return setFrequency(handle, kSource, frequency);
}
MARLIX_API uint32_t ScpGetClockSourceFrequencies(uint32_t handle, double* frequencies, uint32_t count) {
    return getFrequencies(handle, kSource, frequencies, count);
}
MARLIX_API uint32_t ScpGetClockSourceFrequenciesEx(uint32_t handle, uint32_t source, double* frequencies,
                                                   uint32_t count) {
    return getFrequenciesEx(handle, kSource, source, frequencies, count);
}

MARLIX_API uint32_t ScpGetClockOutputs(uint32_t handle) {
    return getLines(handle, kOutput);
}
MARLIX_API uint32_t ScpGetClockOutput(uint32_t handle) {
    return getLine(handle, kOutput);
}
// Both the argument and the result are masks with one bit: 4 asks for index 2, the highest that
// the bound of 3 allows.
MARLIX_API uint32_t ScpSetClockOutput(uint32_t handle, uint32_t output) {
    return setLine(handle, kOutput, output);
}
MARLIX_API double ScpGetClockOutputFrequency(uint32_t handle) {
    return getFrequency(handle, kOutput);
}
MARLIX_API double ScpSetClockOutputFrequency(uint32_t handle, double frequency) {
    return setFrequency(handle, kOutput, frequency);
}
MARLIX_API uint32_t ScpGetClockOutputFrequencies(uint32_t handle, double* frequencies, uint32_t count) {
    return getFrequencies(handle, kOutput, frequencies, count);
}
// Lets a caller see the frequencies of an output before selecting it.
MARLIX_API uint32_t ScpGetClockOutputFrequenciesEx(uint32_t handle, uint32_t output, double* frequencies,
                                                   uint32_t count) {
    return getFrequenciesEx(handle, kOutput, output, frequencies, count);
}

}  // extern "C"
