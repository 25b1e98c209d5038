// The loadable driver module: its one export builds a bus from a scenario file and hands the driver
// port the table that serves it.
#include <algorithm>
#include <cstring>
#include <exception>
#include <string>

#include "emulator/bus.h"
#include "emulator/drivertableadapter.h"
#include "emulator/emulateddevice.h"
#include "emulator/scenario.h"

namespace {

void writeError(const std::string& text, char* error, uint32_t errorSize) {
    if (error == nullptr || errorSize == 0)
        return;
    const std::size_t length = std::min<std::size_t>(text.size(), errorSize - 1);
    std::memcpy(error, text.data(), length);
    error[length] = '\0';
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int32_t marlix_emulator_create_driver(const char* scenarioPath,
                                                                                        MarlixDriverTable* table,
                                                                                        char* error,
                                                                                        uint32_t errorSize) {
    if (scenarioPath == nullptr || table == nullptr) {
        writeError("no scenario or no table", error, errorSize);
        return 0;
    }
    try {
        std::string reason;
        const auto scenario = Marlix::Emulator::loadScenario(scenarioPath, reason);
        if (!scenario) {
            writeError(reason, error, errorSize);
            return 0;
        }
        auto bus = std::make_shared<Marlix::Emulator::Bus>();
        // What the tests inspect; a program's long session would only pile it up.
        bus->setKnobsOnPlug([](Marlix::Emulator::EmulatedDevice& device) { device.keepRequestLog(false); });
        Marlix::Emulator::applyScenario(*bus, *scenario);
        *table = Marlix::Emulator::driverTableFor(std::move(bus));
        return 1;
    } catch (const std::exception& failure) {
        writeError(failure.what(), error, errorSize);
        return 0;
    }
}
