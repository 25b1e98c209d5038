/*
 * Builds the list item of one USB instrument in steps: open the path, wrap the handle in a
 * transport, check the driver version, then attach the transport, which loads firmware if needed
 * and runs the product's factory. Driver, firmware, EEPROM and initialization failures are
 * recorded as error codes on an item that still exists. ENoFirmware and a path that does not open
 * leave the constructor as exceptions, so no item results.
 */
#include "discovery/devicelistitemusb.h"

#include <stdexcept>
#include <utility>

#include "base/exceptions.h"
#include "base/numberutils.h"
#include "hardware/hardware.h"
#include "platform/driverport.h"

namespace Marlix {
namespace {

// Version words count from the low end: of 0x0008000100000000, word 3 is 8 and word 2 is 1.
uint16_t word(uint64_t version, int index) { return static_cast<uint16_t>(version >> (16 * index)); }

// Drivers 8.x with x above 0 serve the products built for the 7.x series.
bool driverAccepted(uint64_t recommended, uint64_t installed) {
    // Recommended 7.x with installed 8.1 passes here; installed 8.0 has a zero word 2 and is left
    // to the general check.
    if (word(recommended, 3) == 7 && word(installed, 3) == 8 && word(installed, 2) != 0)
        return true;
    return Common::isVersionCompatible(recommended, installed);
}

template <class T>
ObjectRef<T> as(const ObjectRef<AbstractHardware>& hardware) {
    return ObjectRef<T>(dynamic_cast<T*>(hardware.get()));
}

}  // namespace

// A plugged instrument leaves the list only by being unplugged: callers cannot remove it.
AbstractDeviceListItemUSB::AbstractDeviceListItemUSB(const ProductInfo& product)
    : AbstractDeviceListItem(false), product_(product) {
    setProductId(product.productId);
    setNames(product.name, product.nameShort);
    setRecommendedFirmwareVersion(product.usb->requiredFirmwareVersion);
    setRecommendedDriverVersion(product.usb->recommendedDriverVersion);
}

AbstractDeviceListItemUSB::~AbstractDeviceListItemUSB() {
    // Other holders may keep the transport alive, so it is told of the removal before this
    // reference goes.
    if (transport_)
        transport_->markRemoved();
    transport_ = nullptr;
}

void AbstractDeviceListItemUSB::createHardware() {
    const DeviceFactory createDevice = product_.usb->createDevice;
    if (createDevice == nullptr)
        throw std::runtime_error("No device factory for this product");
    ObjectRef<AbstractHardware> oscilloscope;
    ObjectRef<AbstractHardware> generator;
    ObjectRef<AbstractHardware> i2cHost;
    const auto keep = [&] {
        setHardware(as<AbstractHardwareOscilloscope>(oscilloscope), as<AbstractHardwareGenerator>(generator),
                    as<AbstractHardwareI2CHost>(i2cHost));
    };
    try {
        createDevice(product_, transport_, oscilloscope, generator, i2cHost);
    } catch (...) {
        // What the factory stored before it failed stays usable.
        keep();
        throw;
    }
    keep();
}

void AbstractDeviceListItemUSB::attachUsbIo(const ObjectRef<AbstractUSBIO>& transport) {
    if (!transport)
        return;
    // Kept before anything below can throw: if the derived constructor fails, this base's
    // destructor still marks the transport removed.
    transport_ = transport;
    transport->setLibraryProductId(product_.productId);
    const USBProductInfo& usb = *product_.usb;
    if (!transport->hasFirmware() && usb.firmwareLoader != nullptr) {
        usb.firmwareLoader(transport, usb);
        throw ENoFirmware();
    }
    try {
        try {
            createHardware();
        } catch (const EInvalidFirmwareVersion&) {
            // One reload and one second try; if that also ends in a version mismatch, the outer
            // handlers record it.
            if (usb.firmwareLoader == nullptr || !usb.firmwareLoader(transport, usb))
                throw;
            createHardware();
        }
    } catch (const EInvalidFirmwareVersion& mismatch) {
        setFirmwareVersion(mismatch.actualVersion());
        setRecommendedFirmwareVersion(mismatch.requiredVersion());
        setErrorCode(ERROR_FIRMWARE_VERSION);
    } catch (const EInvalidEeprom&) {
        setErrorCode(ERROR_EEPROM);
    } catch (const EInitializationFailed&) {
        setErrorCode(ERROR_INITIALIZATION_FAILED);
    } catch (const ENoFirmware&) {
        // Stands before the general handler, so that a request to wait for the instrument's return
        // does not become an error code.
        throw;
    } catch (const std::exception&) {
        setErrorCode(ERROR_OTHER);
    }
}

DeviceListItemSimpleDriver::DeviceListItemSimpleDriver(std::string path, const ProductInfo& product)
    : AbstractDeviceListItemUSB(product), path_(std::move(path)) {
    openInstrument();
    updateInfoFromHardware();
}

void DeviceListItemSimpleDriver::openInstrument() {
    const DriverHandle device = driverOpen(path_);
    if (device == kInvalidDriverHandle)
        throw std::runtime_error("CreateFileW: INVALID_HANDLE_VALUE");
    try {
        ObjectRef<AbstractUSBIO> transport;
        try {
            transport = product().usb->createTransport(device);
        } catch (...) {
            // The handle is closed by hand only when no transport came to be; after that nothing
            // here closes it.
            driverClose(device);
            throw;
        }
        const uint64_t recommended = product().usb->recommendedDriverVersion;
        // Checked before attaching, so a mismatch leaves the item without transport or hardware,
        // only with versions and an error code.
        if (!driverAccepted(recommended, transport->driverVersion()))
            throw EInvalidDriverVersion(recommended, transport->driverVersion());
        attachUsbIo(transport);
    } catch (const EInvalidDriverVersion& mismatch) {
        setDriverVersion(mismatch.actualVersion());
        setErrorCode(ERROR_DRIVER_VERSION);
        if (mismatch.requiredVersion() != 0)
            setRecommendedDriverVersion(mismatch.requiredVersion());
    }
}

}  // namespace Marlix
