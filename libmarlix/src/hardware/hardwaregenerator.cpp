/*
 * Supplies the default behaviour of generator hardware, on which a model builds by overriding what
 * it supports. Construction installs a verification object that works from this object's own
 * capability record. The change hooks do nothing, optional operations report that they are
 * unavailable, and the two event functions forward to the listener list of the base class.
 */
#include "hardware/hardwaregenerator.h"

#include <stdexcept>

namespace Marlix {

AbstractHardwareGenerator::AbstractHardwareGenerator() {
    // The record is still at its defaults here; the verification object keeps its address, so
    // limits a model fills in later take effect without a new installation.
    installVerify(new AbstractHardwareGeneratorVerify(&info_));
}

AbstractHardwareGenerator::~AbstractHardwareGenerator() = default;

void AbstractHardwareGenerator::setControllable(bool controllable) {
    // Exchanging the flag in one atomic step lets just one of several threads making the same
    // change see the old value and raise the event. The new state is stored before listeners run,
    // so they can read it back.
    if (controllable_.exchange(controllable) != controllable) {
        notifyListeners(kHardwareEventControllableChanged, 0);
    }
}

void AbstractHardwareGenerator::notifyBurstCompleted() {
    notifyListeners(kHardwareEventBurstCompleted, 0);
}

void AbstractHardwareGenerator::deviceOperation(GeneratorSettings*, bool*, bool*) {
    throw std::runtime_error("Not supported");
}

std::uint32_t AbstractHardwareGenerator::getAmplitudeRangeIndex() {
    return 0;
}

std::uint32_t AbstractHardwareGenerator::getStatus() {
    return 4;
}

void AbstractHardwareGenerator::onOutputOnChanged(const GeneratorSettings*) {}
void AbstractHardwareGenerator::onOutputInvertChanged(const GeneratorSettings*) {}
void AbstractHardwareGenerator::onSignalTypeChanged(const GeneratorSettings*) {}
void AbstractHardwareGenerator::onAmplitudeChanged(const GeneratorSettings*) {}
void AbstractHardwareGenerator::onFrequencyChanged(const GeneratorSettings*) {}
void AbstractHardwareGenerator::onOffsetChanged(const GeneratorSettings*) {}
void AbstractHardwareGenerator::onPhaseChanged(const GeneratorSettings*) {}
void AbstractHardwareGenerator::onSymmetryChanged(const GeneratorSettings*) {}
void AbstractHardwareGenerator::onWidthChanged(const GeneratorSettings*) {}
void AbstractHardwareGenerator::onLeadingEdgeTimeChanged(const GeneratorSettings*) {}
void AbstractHardwareGenerator::onTrailingEdgeTimeChanged(const GeneratorSettings*) {}
void AbstractHardwareGenerator::onDataChanged(const GeneratorSettings*) {}
void AbstractHardwareGenerator::onTriggerOutputChanged(std::uint32_t, const TriggerOutputSettings*) {}

bool AbstractHardwareGenerator::triggerOutput(std::uint32_t) {
    return false;
}

}  // namespace Marlix
