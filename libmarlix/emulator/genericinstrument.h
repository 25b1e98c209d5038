#pragma once
// A measuring instrument of our own with exactly known codes: its input stage takes a source's value
// as the code, rounded and kept to 16 bits. Its register map holds the last trigger position, the
// first valid memory position, the combination mode and the combination's trigger flag, the sync
// signal, and the family it stands in for with its trigger stamp and granularity (see
// genericlayout.h). Its combination lines are the pins of a VK7's port expander, which a bench
// plugs on the controller's I2C bus.
#include "emulator/genericlayout.h"
#include "emulator/measuringinstrument.h"
#include "emulator/vk7/vk7wordchip.h"

#include <atomic>
#include <string>

namespace Marlix::Emulator {

class GenericInstrument : public MeasuringInstrument {
  public:
    explicit GenericInstrument(std::string model = "VK7", uint32_t memorySamples = Generic::kMemorySamples)
        : MeasuringInstrument(Generic::kChannelCount, memorySamples), model_(std::move(model)) {}

    std::string model() const override { return model_; }
    bool setUp(std::span<const uint8_t> packet) override;
    bool readRegisters(uint16_t address, std::span<uint8_t> out) override;
    bool writeRegisters(uint16_t address, std::span<const uint8_t> data) override;

    // The test bench's knobs: the family a chain takes it for (kFamilyVK7, kFamilyVK8 or 0) and the
    // granularity of its trigger points; the next set-up packet refused.
    void setStandInFamily(uint8_t family, uint32_t granularity);
    void refuseNextSetUp();
    // The set-up packets it has taken.
    uint64_t setUpCount() const { return setUpCount_; }

    const std::shared_ptr<EmulatedVk7CombiExpander>& combiExpander() const { return combiExpander_; }
    std::shared_ptr<CombinationPins> combinationPins() override { return combiExpander_; }

  protected:
    std::optional<Measurement> measurementOf(std::span<const uint8_t> packet) const override;
    uint16_t codeOf(uint8_t channel, double value) const override;

  private:
    const std::string model_;
    std::atomic<uint8_t> family_{0};
    std::atomic<uint32_t> granularity_{0};
    std::atomic<bool> refuseNextSetUp_{false};
    std::atomic<uint64_t> setUpCount_{0};
    const std::shared_ptr<EmulatedVk7CombiExpander> combiExpander_ = std::make_shared<EmulatedVk7CombiExpander>();
};

}  // namespace Marlix::Emulator
