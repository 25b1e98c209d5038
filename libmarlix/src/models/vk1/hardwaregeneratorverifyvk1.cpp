/*
 * Answers what the generator would really produce for a wanted setting, without touching the
 * instrument. Each method lets the base class apply its general rules first and then rounds the
 * result as the hardware does, so these roundings must stay in step with those of
 * HardwareGeneratorVK1.
 */
#include "models/vk1/hardwaregeneratorverifyvk1.h"

#include "models/roundedsteps.h"
#include "models/vk1/datalengthvk1.h"
#include "models/vk1/generatorfrequencyvk1.h"

namespace Marlix {

double HardwareGeneratorVerifyVK1::verifyFrequency(double frequency, std::uint32_t frequencyMode,
                                                   std::uint32_t signalType, std::uint64_t dataLength,
                                                   double width) const {
    double verified = AbstractHardwareGeneratorVerify::verifyFrequency(frequency, frequencyMode, signalType,
                                                                       dataLength, width);
    // 0: the type has no frequency in that mode, and no clock setting makes one.
    if (!(verified > 0.0)) {
        return 0.0;
    }
    GeneratorFrequencyCodeVK1 code;
    // The quantiser writes the reachable frequency back into verified; the register code it fills
    // is dropped.
    quantizeGeneratorFrequencyVK1(code, verified, frequencyMode, dataLengthArgumentVK1(dataLength), info());
    return verified;
}

double HardwareGeneratorVerifyVK1::verifyOffset(double offset, std::uint32_t signalType, double amplitude) const {
    // 100 steps per volt, so 1.234 V becomes 1.23 V.
    return roundedToSteps(AbstractHardwareGeneratorVerify::verifyOffset(offset, signalType, amplitude), 100.0);
}

std::uint64_t HardwareGeneratorVerifyVK1::verifyDataLength(std::uint64_t length, std::uint32_t signalType) const {
    // This call receives no symmetry, so 0.0 stands in for it.
    return quantizeDataLengthVK1(signalType, 0.0,
                                 dataLengthArgumentVK1(AbstractHardwareGeneratorVerify::verifyDataLength(length, signalType)));
}

}  // namespace Marlix
