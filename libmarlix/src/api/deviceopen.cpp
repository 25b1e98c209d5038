/*
 * Opens one device type of a list item and puts it behind a handle. The item opens its hardware
 * first, a front object is built around that, a destroy callback is attached to the front object,
 * and the handle table takes it last. That order matters for the item's open count: before the
 * callback is attached a failure must lower the count here, afterwards the object's destruction
 * answers for it. Opening by id adds the item lookup and ends in the same path.
 */
#include "api/deviceopen.h"

#include "api/devicesource.h"
#include "api/frame.h"
#include "core/generator.h"
#include "core/handletable.h"
#include "core/i2chost.h"
#include "core/oscilloscope.h"

namespace Marlix::Api {
namespace {

// The only measure mode bit is stream.
constexpr uint32_t kStreamOnly = 1;

// A null result means the item gave no hardware, so countedOpen stays false. It turns true before
// the steps that follow the opening and may throw, such as the constructors, so the caller knows
// what to undo.
ObjectRef<AbstractDevice> buildFrontObject(AbstractDeviceListItem& item, uint32_t deviceType, bool reopen,
                                           bool& countedOpen) {
    switch (deviceType) {
        case kDeviceTypeOscilloscope: {
            ObjectRef<AbstractHardwareOscilloscope> hardware = item.openOscilloscope(reopen);
            if (!hardware)
                return nullptr;
            countedOpen = true;
            // An equality, not a bit test: 1 is wrapped, while 3 holds a second mode and goes on
            // unwrapped.
            if (hardware->getOscilloscopeInfo().measureModes == kStreamOnly) {
                hardware = deviceSource().wrapInVirtualBlockMode(hardware);
                if (!hardware)
                    throw std::runtime_error("stream-only oscilloscope without block-mode wrapper");
            }
            return ObjectRef<AbstractDevice>(new Oscilloscope(hardware, reopen));
        }
        case kDeviceTypeGenerator: {
            ObjectRef<AbstractHardwareGenerator> hardware = item.openGenerator();
            if (!hardware)
                return nullptr;
            countedOpen = true;
            return ObjectRef<AbstractDevice>(new Generator(hardware));
        }
        default: {
            ObjectRef<AbstractHardwareI2CHost> hardware = item.openI2CHost();
            if (!hardware)
                return nullptr;
            countedOpen = true;
            return ObjectRef<AbstractDevice>(new I2CHost(hardware));
        }
    }
}

ObjectCallbackList::Function destroyedCallbackOf(uint32_t deviceType) noexcept {
    switch (deviceType) {
        case kDeviceTypeOscilloscope:
            return &AbstractDeviceListItem::oscilloscopeDestroyedCallback;
        case kDeviceTypeGenerator:
            return &AbstractDeviceListItem::generatorDestroyedCallback;
        default:
            return &AbstractDeviceListItem::i2cHostDestroyedCallback;
    }
}

}  // namespace

uint32_t openDeviceListItem(AbstractDeviceListItem& item, uint32_t deviceType, bool reopen) {
    if (deviceType >= kDeviceTypeCount || !item.hasType(deviceType)) {
        setLastStatus(MARLIX_STATUS_INVALID_VALUE);
        return 0;
    }
    // Until the front object carries its destroy callback, a failure must give the count back here.
    bool countedOpen = false;
    bool callbackAttached = false;
    try {
        ObjectRef<AbstractDevice> device = buildFrontObject(item, deviceType, reopen, countedOpen);
        if (!device) {
            setStatusFromItemError(item, MARLIX_STATUS_UNSUCCESSFUL);
            return 0;
        }
        // Weak, so an open device does not keep an item alive that has left the list. Until add
        // succeeds nobody else owns it, hence the delete below.
        auto* weakItem = new WeakObjectRef<AbstractDeviceListItem>(&item);
        try {
            device->destroyCallbacks().add(destroyedCallbackOf(deviceType), static_cast<void*>(weakItem));
        } catch (...) {
            delete weakItem;
            throw;
        }
        // From here the destroy callback settles the count when the device goes, so the outer
        // catch must not lower it a second time.
        callbackAttached = true;
        const uint32_t handle = HandleTable::instance().acquire(device.get());
        if (handle == 0)
            setLastStatus(MARLIX_STATUS_UNSUCCESSFUL);
        return handle;
    } catch (...) {
        if (countedOpen && !callbackAttached)
            item.decrementOpenCount(deviceType);
        setLastStatus(MARLIX_STATUS_UNSUCCESSFUL);
        return 0;
    }
}

uint32_t openDeviceOfItem(AbstractDeviceListItem& item, uint32_t deviceType, bool reopen) {
    return openDeviceListItem(item, deviceType, reopen);
}

uint32_t openDeviceById(uint32_t idKind, uint32_t id, uint32_t deviceType, bool reopen) noexcept {
    return withListItem(idKind, id, 0u, [=](AbstractDeviceListItem& item) {
        return openDeviceListItem(item, deviceType, reopen);
    });
}

}  // namespace Marlix::Api
