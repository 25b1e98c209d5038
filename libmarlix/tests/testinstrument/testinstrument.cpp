/*
 * Builds the hardware objects of the emulated test instruments on a given transport. The two build
 * functions bring up a controller, checking its firmware and loading its FPGA image, then read the
 * identity record from its EEPROM and make the parts that go with it. The factories at the end
 * wrap them, and the measuring ones add an oscilloscope on the same controller. A step that fails
 * throws, which ends the whole build. A reference the model has no part for is left as the caller
 * passed it.
 */
#include "testinstrument/testinstrument.h"

#include <memory>
#include <vector>

#include "base/eeprom.h"
#include "base/exceptions.h"
#include "base/iffchunk.h"
#include "testinstrument/testoscilloscope.h"
#include "usb/eepromblock.h"
#include "usb/embeddedimages.h"

namespace Marlix::Testing {

namespace {

void addInternalAddress(I2CHostInfo& info) {
    // The arguments are a count and a value: one element holding the address.
    info.internalAddresses = std::make_unique<std::vector<uint16_t>>(1, kTestInternalAddress);
}

template <class Transport>
ObjectRef<Transport> transportOf(const ObjectRef<AbstractUSBIO>& transport) {
    // A null transport and one of the other controller family both give a null pointer here, so
    // both end in the exception.
    auto* typed = dynamic_cast<Transport*>(transport.get());
    if (typed == nullptr)
        throw EInitializationFailed("Wrong transport");
    return ObjectRef<Transport>(typed);
}

void loadFpga(AbstractFX& controller, const ImageRecord& image) {
    // Turns the false result into an exception, so no hardware is made on a controller without its
    // image.
    if (!controller.loadFpgaImage(image))
        throw EInitializationFailed("FPGA configuration");
}

// The result points into the EEPROM's chunk tree, so the caller must hold its eeprom reference for
// as long as it uses the chunk. No EEPROM data, no root and no EIDT chunk all end in the same
// exception.
const IffChunk& identityChunk(const ObjectRef<EepromIFF>& eeprom) {
    const IffChunk* identity =
        eeprom && eeprom->root() != nullptr ? eeprom->root()->findChunk(chunkId("EIDT")) : nullptr;
    if (identity == nullptr)
        throw EInvalidEeprom("Invalid EEPROM");
    return *identity;
}

}  // namespace

TestGeneratorFX2::TestGeneratorFX2(const ObjectRef<FX2>& controller)
    : AbstractHardwareUSB(ObjectRef<AbstractUSBIO>(controller->usbIo())),
      AbstractHardwareGeneratorFX2(controller) {}

// The settings are ignored: running or not is just the controller's auxiliary flag, which stop()
// clears again.
void TestGeneratorFX2::start(const GeneratorSettings*) {
    AbstractHardwareFX2::controller().setAuxiliaryFlag(1);
}

void TestGeneratorFX2::stop(const GeneratorSettings*) {
    AbstractHardwareFX2::controller().setAuxiliaryFlag(0);
}

TestI2CHostFX2::TestI2CHostFX2(const ObjectRef<FX2>& controller)
    : AbstractHardwareUSB(ObjectRef<AbstractUSBIO>(controller->usbIo())),
      AbstractHardwareI2CHostFX2(controller) {
    addInternalAddress(i2cHostInfo());
}

// Takes the identity while being constructed, where the FX2 classes get it through setIdentity()
// afterwards.
TestI2CHostFX3::TestI2CHostFX3(const ObjectRef<FX3>& controller, const uint8_t* identity,
                               std::size_t identitySize)
    : AbstractHardwareUSB(ObjectRef<AbstractUSBIO>(controller->usbIo())),
      AbstractHardwareI2CHostFX3(controller) {
    addInternalAddress(i2cHostInfo());
    copyIdentityRecord(identity, identitySize, deviceInfo());
}

namespace {

// The controller with the generator and the I2C host on it, as the FX2 model factories make them;
// the identity record is kept for an oscilloscope made beside them.
ObjectRef<FX2> buildDeviceFX2(const ObjectRef<AbstractUSBIO>& transport,
                              ObjectRef<AbstractHardware>& generator, ObjectRef<AbstractHardware>& i2cHost,
                              std::vector<uint8_t>* identityRecord = nullptr) {
    // The caller's generator and i2cHost are assigned only after the last step that checks for
    // failure, so a build that one of these checks ends leaves both as they were.
    const ObjectRef<FX2> controller(new FX2(transportOf<AbstractUSBIOFX2>(transport)));
    controller->checkFirmwareVersion(kTestFirmwareFX2);
    if (!controller->enableEventPipe())
        throw EInitializationFailed("Event pipe enable");
    loadFpga(*controller, FpgaVK7);
    const ObjectRef<EepromIFF> eeprom = readEepromIff(*controller);
    const IffChunk& identity = identityChunk(eeprom);
    // Copies the bytes, because the chunk belongs to the local eeprom while the measuring
    // factories need the record after this function has returned.
    if (identityRecord != nullptr)
        identityRecord->assign(identity.data(), identity.data() + identity.size());

    // Held by its own type until the identity is set; only then does the caller get it as plain
    // hardware.
    const ObjectRef<TestGeneratorFX2> madeGenerator(new TestGeneratorFX2(controller));
    madeGenerator->setIdentity(identity.data(), identity.size());
    const ObjectRef<TestI2CHostFX2> madeHost(new TestI2CHostFX2(controller));
    madeHost->setIdentity(identity.data(), identity.size());
    generator = madeGenerator;
    i2cHost = madeHost;
    return controller;
}

// Unlike the FX2 build, this one enables no event pipe, makes no generator and reads the EEPROM
// through the signed variant.
ObjectRef<FX3> buildDeviceFX3(const ObjectRef<AbstractUSBIO>& transport,
                              ObjectRef<AbstractHardware>& i2cHost) {
    const ObjectRef<FX3> controller(new FX3(transportOf<AbstractUSBIOFX3>(transport)));
    controller->checkFirmwareVersion(kTestFirmwareFX3);
    loadFpga(*controller, FpgaVK8);
    const ObjectRef<EepromIFF> eeprom = controller->readSignedEepromIff();
    const IffChunk& identity = identityChunk(eeprom);
    i2cHost = ObjectRef<AbstractHardware>(new TestI2CHostFX3(controller, identity.data(), identity.size()));
    return controller;
}

}  // namespace

// The unnamed oscilloscope parameter keeps the signature that InstrumentFactory asks for.
void createTestDeviceFX2(const ObjectRef<AbstractUSBIO>& transport, ObjectRef<AbstractHardware>&,
                         ObjectRef<AbstractHardware>& generator, ObjectRef<AbstractHardware>& i2cHost) {
    buildDeviceFX2(transport, generator, i2cHost);
}

void createTestDeviceFX3(const ObjectRef<AbstractUSBIO>& transport, ObjectRef<AbstractHardware>&,
                         ObjectRef<AbstractHardware>&, ObjectRef<AbstractHardware>& i2cHost) {
    buildDeviceFX3(transport, i2cHost);
}

void createMeasuringDeviceFX2(const ObjectRef<AbstractUSBIO>& transport,
                              ObjectRef<AbstractHardware>& oscilloscope,
                              ObjectRef<AbstractHardware>& generator, ObjectRef<AbstractHardware>& i2cHost) {
    std::vector<uint8_t> identity;
    // Generator and host are already handed out when this returns; the oscilloscope follows on the
    // same controller with the saved identity bytes.
    const ObjectRef<FX2> controller = buildDeviceFX2(transport, generator, i2cHost, &identity);
    const ObjectRef<TestOscilloscopeFX2> made(new TestOscilloscopeFX2(controller));
    made->setIdentity(identity.data(), identity.size());
    oscilloscope = made;
}

void createStreamMeasuringDeviceFX2(const ObjectRef<AbstractUSBIO>& transport,
                                    ObjectRef<AbstractHardware>& oscilloscope,
                                    ObjectRef<AbstractHardware>& generator,
                                    ObjectRef<AbstractHardware>& i2cHost) {
    std::vector<uint8_t> identity;
    const ObjectRef<FX2> controller = buildDeviceFX2(transport, generator, i2cHost, &identity);
    // The one difference from the factory above is the oscilloscope class.
    const ObjectRef<TestStreamOscilloscopeFX2> made(new TestStreamOscilloscopeFX2(controller));
    made->setIdentity(identity.data(), identity.size());
    oscilloscope = made;
}

void createMeasuringDeviceFX3(const ObjectRef<AbstractUSBIO>& transport,
                              ObjectRef<AbstractHardware>& oscilloscope, ObjectRef<AbstractHardware>&,
                              ObjectRef<AbstractHardware>& i2cHost) {
    const ObjectRef<FX3> controller = buildDeviceFX3(transport, i2cHost);
    // No identity is passed on here, so the FX3 build has no need to keep a copy of the record.
    oscilloscope = ObjectRef<AbstractHardware>(new TestOscilloscopeFX3(controller));
}

}  // namespace Marlix::Testing
