/*
 * Sorts a resolution and sample frequency into a band and clock mode, and gives the highest sample
 * frequency for a resolution and number of active channels. Both take their limits from the
 * verification data, though the band choice can use fixed edges instead. Neither keeps any state.
 */
#include "models/vk8/clockbandvk8.h"

#include <cstddef>

namespace Marlix {

namespace {

using Data = VerificationDataVK8;

}  // namespace

void clockBandVK8(const VerificationDataVK8& data, std::uint32_t& band, std::uint32_t& clockMode,
                  std::uint8_t resolution, double frequency, bool fixedLimits) {
    if (resolution == 8) {
        const double slowEdge = fixedLimits ? 200e6 : data.sampleFrequencyMax(Data::k8BitMoreChannels);
        const double middleEdge = fixedLimits ? 500e6 : data.sampleFrequencyMax(Data::k8BitTwoChannels);
        // Edges belong to the slower band. With the fixed limits 200 MHz gives band 2, 300 MHz
        // band 1 and 600 MHz band 0.
        band = frequency <= slowEdge ? 2 : frequency <= middleEdge ? 1 : 0;
        clockMode = band;
    } else if (resolution == 12) {
        const double slowEdge = fixedLimits ? 100e6 : data.sampleFrequencyMax(Data::k12BitMoreChannels);
        const double middleEdge = fixedLimits ? 200e6 : data.sampleFrequencyMax(Data::k12BitTwoChannels);
        band = frequency <= slowEdge ? 5 : frequency <= middleEdge ? 4 : 3;
        // Bands 3 to 5 map to clock modes 1 to 3, so 150 MHz with the fixed limits gives band 4
        // and clock mode 2.
        clockMode = band - 2;
    } else if (resolution == 14 || resolution == 16) {
        // Frequency and fixedLimits do not matter here: the result equals that of the slowest
        // 12-bit band.
        band = 5;
        clockMode = 3;
    } else {
        band = 6;
        clockMode = 4;
    }
}

double sampleFrequencyMaxVK8(const VerificationDataVK8& data, std::uint8_t resolution, std::uint8_t activeChannels) {
    // The limits of one, two and more channels follow each other.
    const std::size_t sharing = activeChannels <= 1 ? 0 : activeChannels == 2 ? 1 : 2;
    switch (resolution) {
        case 8:
            return data.sampleFrequencyMax(Data::k8BitOneChannel + 8 * sharing);
        case 12:
            return data.sampleFrequencyMax(Data::k12BitOneChannel + 8 * sharing);
        case 14:
            // 14 and 16 bits use the limit for more than two channels whatever the number of
            // active ones; 16 bits get a sixteenth of it.
            return data.sampleFrequencyMax(Data::k12BitMoreChannels);
        case 16:
            return data.sampleFrequencyMax(Data::k12BitMoreChannels) * 0.0625;
        default:
            return 0.0;
    }
}

}  // namespace Marlix
