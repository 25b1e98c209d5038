// The VK8's device requests, reaching its EEPROM and main unit through the controller.
#include "models/vk8/busybeebus.h"
#include "models/vk8/deviceiovk8.h"
#include "models/vk8/hardwareoscilloscopevk8.h"

namespace Marlix {
namespace {

// Answers device requests by handing deviceIoVK8 a snapshot of the instrument's state, together
// with callbacks for the EEPROM and one main unit register. When it returns no result, the request
// passes on to the base class.
constexpr std::uint8_t kMainUnitIoRegister = 31;

}  // namespace

HardwareIoResult HardwareOscilloscopeVK8::hardwareIo(std::uint32_t id, const void* input, std::uint32_t inputLength,
                                                     void* output, std::uint32_t* outputLength) {
    FX3& fx3 = controller();
    DeviceIoAccessVK8 access;
    access.constructed = constructionComplete_;
    access.serialNumber = getDeviceInfo().serialNumber;
    for (std::size_t c = 0; c < kChannelsVK8; ++c)
        access.outputFlags[c] = calibration_.hasOutput(c);
    // Both values follow the converter mode of the last start, where setUpClockAndConverter chose
    // them.
    access.rangeCount = rangeCount_;
    access.gainCode = gainCode_;
    // The callbacks refer to the controller instead of owning it, so they must not be kept beyond
    // its lifetime.
    access.writeEeprom = [&fx3](std::uint16_t address, const std::uint8_t* data, std::uint32_t length) {
        return fx3.writeEeprom(address, data, length);
    };
    access.readMainRegister = [&fx3](std::uint8_t* value) {
        return fx3.i2cReadRegister8(kMainUnitAddressVK8, kMainUnitIoRegister, value) == I2C_OK;
    };
    access.writeMainRegister = [&fx3](std::uint8_t value) {
        return fx3.i2cWriteRegister8(kMainUnitAddressVK8, kMainUnitIoRegister, value) == I2C_OK;
    };
    if (const auto result = deviceIoVK8(access, id, input, inputLength, output, outputLength))
        return *result;
    return AbstractHardwareOscilloscopeFX3::hardwareIo(id, input, inputLength, output, outputLength);
}

}  // namespace Marlix
