#pragma once
// The base of the oscilloscopes with an FX3 controller: the USB oscilloscope with the FX3 binding.
#include "usbhardware/hardwarefx3.h"
#include "usbhardware/hardwareoscilloscopeusb.h"

#include <cstdint>

namespace Marlix {

class AbstractHardwareOscilloscopeFX3 : public AbstractHardwareOscilloscopeUSB, public AbstractHardwareFX3 {
  public:
    // The USB layer's requests first, then the FX3 layer's.
    HardwareIoResult hardwareIo(std::uint32_t id, const void* input, std::uint32_t inputLength, void* output,
                                std::uint32_t* outputLength) override;

  protected:
    AbstractHardwareOscilloscopeFX3(const ObjectRef<FX3>& controller, std::uint16_t channelCount);
    ~AbstractHardwareOscilloscopeFX3() override;
};

}  // namespace Marlix
