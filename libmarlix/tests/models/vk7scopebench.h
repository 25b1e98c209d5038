#pragma once
// The VK7 oscilloscope object on the emulated VK7 of the generator bench, built from an EEPROM
// tree that holds both calibrations as the emulator writes them, or from a tree the test builds.
#include <cstdint>
#include <vector>

#include "emulator/vk7/vk7scopecalibration.h"
#include "models/vk7/hardwareoscilloscopevk7.h"
#include "models/vk7generatorbench.h"

namespace Marlix::Testing {

inline Emulator::EepromContent vk7InstrumentContent(
    const Emulator::Vk7ScopeCalibrationOptions& options = {},
    const Emulator::Vk7ScopeModel& model = Emulator::Vk7ScopeModel::standard()) {
    Emulator::EepromContent content;
    content.serialNumber = 27001;
    Emulator::addVk7GeneratorCalibration(content, {}, {});
    Emulator::addVk7ScopeCalibration(content, model, options);
    return content;
}

inline std::vector<uint8_t> vk7InstrumentTree(
    const Emulator::Vk7ScopeCalibrationOptions& options = {},
    const Emulator::Vk7ScopeModel& model = Emulator::Vk7ScopeModel::standard()) {
    return Emulator::identityTree(vk7InstrumentContent(options, model));
}

// A level-3 resistance option whose source converter reaches the 2 kOhm range's full scale.
inline Emulator::Vk7ScopeModel level3Model() {
    Emulator::Vk7ScopeModel model = Emulator::Vk7ScopeModel::standard();
    for (auto& parts : model.ohm) {
        parts.inputResistance = 1e6f;
        parts.converterSourceResistance[0] = 1e4f;
        parts.sourceDacMin = 100;
        parts.sourceDacMax = 4000;
        parts.sourceDacFullScale = 10.0f;
    }
    return model;
}

inline std::vector<uint8_t> treeWithOhmLevel(uint16_t level,
                                            const Emulator::Vk7ScopeModel& model = Emulator::Vk7ScopeModel::standard()) {
    Emulator::Vk7ScopeCalibrationOptions options;
    options.ohmOptionLevel = level;
    return vk7InstrumentTree(options, model);
}

// Opens to the tests the operations that a measurement start uses and the state it leaves.
class BenchOscilloscopeVK7 final : public HardwareOscilloscopeVK7 {
  public:
    // The USB part is a virtual base, which the most derived class builds.
    BenchOscilloscopeVK7(const ObjectRef<FX2>& controller, const EepromIFF& eeprom)
        : AbstractHardwareUSB(ObjectRef<AbstractUSBIO>(controller->usbIo())),
          HardwareOscilloscopeVK7(controller, eeprom) {}
    using HardwareOscilloscopeVK7::keptSettings;
    using HardwareOscilloscopeVK7::lastTemperature;
    using HardwareOscilloscopeVK7::memoryLayout;
    using HardwareOscilloscopeVK7::ohmSourceVolts;
    using HardwareOscilloscopeVK7::readTemperature;
    using HardwareOscilloscopeVK7::restoreLinkedGeneratorDacClock;
    using HardwareOscilloscopeVK7::setFrontEnd;
    using HardwareOscilloscopeVK7::setOhmSource;
};

class Vk7ScopeBench : public Vk7GeneratorBench {
  public:
    using Vk7GeneratorBench::Vk7GeneratorBench;
    ~Vk7ScopeBench() { scope = nullptr; }

    BenchOscilloscopeVK7& buildScope(const std::vector<uint8_t>& tree = vk7InstrumentTree()) {
        scope = ObjectRef<BenchOscilloscopeVK7>(new BenchOscilloscopeVK7(fx2, *eepromOf(tree)));
        return *scope;
    }

    ObjectRef<BenchOscilloscopeVK7> scope;
};

}  // namespace Marlix::Testing
