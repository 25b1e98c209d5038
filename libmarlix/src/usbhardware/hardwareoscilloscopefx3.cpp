/*
 * Ties the USB oscilloscope to an FX3 controller: both layers work on that one controller's
 * transport, the constructor installs the FX3 verify object, and device requests run through the
 * USB layer before the FX3 layer.
 */
#include "usbhardware/hardwareoscilloscopefx3.h"

#include "hardware/hardwareoscilloscopeverifyfx.h"

namespace Marlix {

// AbstractHardwareUSB is a virtual base, so its initializer here is skipped while a derived model
// is built; the model's own constructor supplies the transport.
AbstractHardwareOscilloscopeFX3::AbstractHardwareOscilloscopeFX3(const ObjectRef<FX3>& controller,
                                                                 std::uint16_t channelCount)
    : AbstractHardwareUSB(ObjectRef<AbstractUSBIO>(controller->usbIo())),
      AbstractHardwareOscilloscopeUSB(ObjectRef<AbstractUSBIO>(controller->usbIo()), channelCount),
      AbstractHardwareFX3(controller) {
    AbstractHardwareOscilloscope::installVerify(
        new AbstractHardwareOscilloscopeVerifyFX3(&getOscilloscopeInfo()));
}

AbstractHardwareOscilloscopeFX3::~AbstractHardwareOscilloscopeFX3() = default;

HardwareIoResult AbstractHardwareOscilloscopeFX3::hardwareIo(std::uint32_t id, const void* input,
                                                             std::uint32_t inputLength, void* output,
                                                             std::uint32_t* outputLength) {
    const HardwareIoResult result =
        AbstractHardwareUSB::hardwareIo(id, input, inputLength, output, outputLength);
    // Only IO_NOT_SUPPORTED moves on: a request the USB layer knows but rejects, say with
    // IO_INVALID_ARGUMENT, keeps that result.
    if (result != IO_NOT_SUPPORTED)
        return result;
    return AbstractHardwareFX3::hardwareIo(id, input, inputLength, output, outputLength);
}

}  // namespace Marlix
