/*
 * Wraps a fixed voltage or a shared source in the functions through which a channel is sampled.
 */
#include "emulator/channelinputs.h"

namespace Marlix::Emulator {

ChannelInput constantInput(double volts) {
    return {[volts](int64_t) { return volts; }, [volts] { return std::optional<double>(volts); }, {}};
}

// The functions share ownership of the source, which therefore outlives the caller's pointer. The
// origin is set on the source, not kept per input.
ChannelInput sourceInput(const std::shared_ptr<InputSource>& source, double origin, double sampleFrequency) {
    source->setOrigin(origin);
    return {[source, sampleFrequency](int64_t sample) { return source->voltsAt(sample, sampleFrequency); },
            [source] { return source->steadyVolts(); },
            [source, sampleFrequency] { return source->pinned(sampleFrequency); },
            {},
            [source, sampleFrequency] { return source->pinnedRuns(sampleFrequency); }};
}

}  // namespace Marlix::Emulator
