#pragma once
// A measuring instrument of our own with exactly known codes: its input stage takes a source's value
// as the code, rounded and kept to 16 bits. Its register map holds the last trigger position, the
// first valid memory position, the combination mode and the combination's trigger flag (see
// genericlayout.h).
#include "emulator/genericlayout.h"
#include "emulator/measuringinstrument.h"

namespace Marlix::Emulator {

class GenericInstrument : public MeasuringInstrument {
  public:
    explicit GenericInstrument(std::string model = "VK7", uint32_t memorySamples = Generic::kMemorySamples)
        : MeasuringInstrument(Generic::kChannelCount, memorySamples), model_(std::move(model)) {}

    std::string model() const override { return model_; }
    bool readRegisters(uint16_t address, std::span<uint8_t> out) override;
    bool writeRegisters(uint16_t address, std::span<const uint8_t> data) override;

  protected:
    std::optional<Measurement> measurementOf(std::span<const uint8_t> packet) const override;
    uint16_t codeOf(uint8_t channel, double value) const override;

  private:
    const std::string model_;
};

}  // namespace Marlix::Emulator
