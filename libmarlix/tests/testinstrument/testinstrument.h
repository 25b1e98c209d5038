#pragma once
// A test instrument on the USB hardware layers, brought up as the model factories bring up theirs:
// an I2C host on either controller family and, on the FX2, a generator. Its device factories take
// the transport and fill the hardware references of a device item.
#include <cstdint>

#include "base/objectref.h"
#include "hardware/hardware.h"
#include "usb/fx2.h"
#include "usb/fx3.h"
#include "usb/usbio.h"
#include "usbhardware/hardwaregeneratorusb.h"
#include "usbhardware/hardwarei2chostusb.h"

namespace Marlix::Testing {

// The instrument's own EEPROM, which callers may not reach.
inline constexpr uint16_t kTestInternalAddress = 0x51;
// The rows of the product table the instruments stand in for: VK7 (FX2) and VK8D (FX3).
inline constexpr uint64_t kTestFirmwareFX2 = uint64_t{2} << 48 | uint64_t{2} << 32 | uint64_t{12} << 16;
inline constexpr uint64_t kTestFirmwareFX3 = uint64_t{1} << 48 | uint64_t{1} << 32 | uint64_t{3} << 16;

class TestGeneratorFX2 : public AbstractHardwareGeneratorFX2 {
  public:
    explicit TestGeneratorFX2(const ObjectRef<FX2>& controller);

    // The auxiliary flag is on while the generator runs.
    void start(const GeneratorSettings* settings) override;
    void stop(const GeneratorSettings* settings) override;

  protected:
    ~TestGeneratorFX2() override = default;
};

class TestI2CHostFX2 : public AbstractHardwareI2CHostFX2 {
  public:
    explicit TestI2CHostFX2(const ObjectRef<FX2>& controller);
    // For tests that follow the controller's life.
    using AbstractHardwareFX2::controller;

  protected:
    ~TestI2CHostFX2() override = default;
};

class TestI2CHostFX3 : public AbstractHardwareI2CHostFX3 {
  public:
    // The identity record comes from the signed EEPROM tree.
    TestI2CHostFX3(const ObjectRef<FX3>& controller, const uint8_t* identity, std::size_t identitySize);
    using AbstractHardwareFX3::controller;

  protected:
    ~TestI2CHostFX3() override = default;
};

// Throw EInvalidFirmwareVersion, EInitializationFailed or EInvalidEeprom as the model factories do;
// the oscilloscope reference is left as it is.
void createTestDeviceFX2(const ObjectRef<AbstractUSBIO>& transport, ObjectRef<AbstractHardware>& oscilloscope,
                         ObjectRef<AbstractHardware>& generator, ObjectRef<AbstractHardware>& i2cHost);
void createTestDeviceFX3(const ObjectRef<AbstractUSBIO>& transport, ObjectRef<AbstractHardware>& oscilloscope,
                         ObjectRef<AbstractHardware>& generator, ObjectRef<AbstractHardware>& i2cHost);
// The same instruments with the test oscilloscope (testoscilloscope.h) beside them.
void createMeasuringDeviceFX2(const ObjectRef<AbstractUSBIO>& transport,
                              ObjectRef<AbstractHardware>& oscilloscope,
                              ObjectRef<AbstractHardware>& generator, ObjectRef<AbstractHardware>& i2cHost);
// As createMeasuringDeviceFX2 with the stream-only oscilloscope (TestStreamOscilloscopeFX2).
void createStreamMeasuringDeviceFX2(const ObjectRef<AbstractUSBIO>& transport,
                                    ObjectRef<AbstractHardware>& oscilloscope,
                                    ObjectRef<AbstractHardware>& generator,
                                    ObjectRef<AbstractHardware>& i2cHost);
void createMeasuringDeviceFX3(const ObjectRef<AbstractUSBIO>& transport,
                              ObjectRef<AbstractHardware>& oscilloscope,
                              ObjectRef<AbstractHardware>& generator, ObjectRef<AbstractHardware>& i2cHost);

}  // namespace Marlix::Testing
