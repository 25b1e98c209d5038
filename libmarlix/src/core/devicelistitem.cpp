/*
 * Keeps the part of a device-list entry that its subclasses share: the hardware references, the
 * identity copied from them, and one atomic open counter per device type. A subclass passes its
 * hardware to setHardware and then calls updateInfoFromHardware, which also settles what hasType
 * reports. The open methods raise a type's counter before they hand out its hardware, and the
 * destroy callbacks lower it again. The can-open-changed callbacks run only when a counter leaves
 * or reaches 0.
 */
#include "core/devicelistitem.h"

namespace Marlix {

AbstractDeviceListItem::AbstractDeviceListItem(bool removable) : removable_(removable) {}

AbstractDeviceListItem::~AbstractDeviceListItem() = default;

bool AbstractDeviceListItem::hasType(uint32_t deviceType) const {
    return deviceType < kDeviceTypeCount && hasType_[deviceType];
}

// Asks the virtual hasType for each type, so a subclass override shows up in the mask too. An
// oscilloscope with an I2C host gives 1 << 0 | 1 << 2 = 5.
uint32_t AbstractDeviceListItem::types() const {
    uint32_t mask = 0;
    for (uint32_t type = 0; type < kDeviceTypeCount; ++type) {
        if (hasType(type))
            mask |= 1u << type;
    }
    return mask;
}

int32_t AbstractDeviceListItem::openCount(uint32_t deviceType) const {
    return deviceType < kDeviceTypeCount ? openCounts_[deviceType].load(std::memory_order_acquire) : 0;
}

void AbstractDeviceListItem::setHardware(ObjectRef<AbstractHardwareOscilloscope> oscilloscope,
                                         ObjectRef<AbstractHardwareGenerator> generator,
                                         ObjectRef<AbstractHardwareI2CHost> i2cHost) {
    oscilloscope_ = std::move(oscilloscope);
    generator_ = std::move(generator);
    i2cHost_ = std::move(i2cHost);
}

// The identity comes from the first hardware present, in the order oscilloscope, generator, I2C
// host. Without hardware everything keeps its earlier value, so hasType stays false on a new item.
void AbstractDeviceListItem::updateInfoFromHardware() {
    const AbstractHardware* hardware = nullptr;
    if (oscilloscope_)
        hardware = oscilloscope_.get();
    else if (generator_)
        hardware = generator_.get();
    else if (i2cHost_)
        hardware = i2cHost_.get();
    if (hardware == nullptr)
        return;
    const DeviceInfo& info = hardware->getDeviceInfo();
    name_ = info.name;
    nameShort_ = info.nameShort;
    nameSuffix_ = info.nameSuffix;
    calibrationDate_ = info.calibrationDate;
    driverVersion_ = info.driverVersion;
    firmwareVersion_ = info.firmwareVersion;
    productId_ = info.productId;
    vendorId_ = info.vendorId;
    serialNumber_ = info.serialNumber;
    // The order must match the values of the kDeviceType constants, which index this array.
    hasType_ = {static_cast<bool>(oscilloscope_), static_cast<bool>(generator_), static_cast<bool>(i2cHost_)};
}

bool AbstractDeviceListItem::tryOpen(uint32_t deviceType, bool reopen) {
    if (reopen) {
        incrementOpenCount(deviceType);
        return true;
    }
    // Check and count in one step, so two callers cannot both open a closed type.
    int32_t expected = 0;
    if (!openCounts_[deviceType].compare_exchange_strong(expected, 1, std::memory_order_acq_rel))
        return false;
    notifyCanOpenChanged(deviceType);
    return true;
}

ObjectRef<AbstractHardwareOscilloscope> AbstractDeviceListItem::openOscilloscope(bool reopen) {
    // tryOpen must come last: it raises the counter, and a count raised without handing out
    // hardware would leave the type looking open.
    if (!hasType(kDeviceTypeOscilloscope) || !oscilloscope_ || !tryOpen(kDeviceTypeOscilloscope, reopen))
        return nullptr;
    return oscilloscope_;
}

ObjectRef<AbstractHardwareGenerator> AbstractDeviceListItem::openGenerator() {
    if (!hasType(kDeviceTypeGenerator) || !generator_ || !tryOpen(kDeviceTypeGenerator, false))
        return nullptr;
    return generator_;
}

ObjectRef<AbstractHardwareI2CHost> AbstractDeviceListItem::openI2CHost() {
    if (!hasType(kDeviceTypeI2CHost) || !i2cHost_ || !tryOpen(kDeviceTypeI2CHost, false))
        return nullptr;
    return i2cHost_;
}

void AbstractDeviceListItem::incrementOpenCount(uint32_t deviceType) {
    if (deviceType >= kDeviceTypeCount)
        return;
    // fetch_add returns the count before the addition, so 0 means this call opened the type.
    if (openCounts_[deviceType].fetch_add(1, std::memory_order_acq_rel) == 0)
        notifyCanOpenChanged(deviceType);
}

void AbstractDeviceListItem::decrementOpenCount(uint32_t deviceType) {
    if (deviceType >= kDeviceTypeCount)
        return;
    std::atomic<int32_t>& counter = openCounts_[deviceType];
    int32_t count = counter.load(std::memory_order_acquire);
    // A failed exchange reloads count, so the loop checks again that it is above 0 before
    // subtracting. A surplus decrement therefore ends here without effect.
    while (count > 0) {
        if (counter.compare_exchange_weak(count, count - 1, std::memory_order_acq_rel)) {
            // After a successful exchange count still holds the old value; 1 means the counter is
            // now 0.
            if (count == 1)
                notifyCanOpenChanged(deviceType);
            return;
        }
    }
}

void AbstractDeviceListItem::notifyCanOpenChanged(uint32_t deviceType) {
    canOpenChangedCallbacks_.call(this, deviceType);
}

void AbstractDeviceListItem::destroyedCallback(void* data, uint32_t deviceType) noexcept {
    auto* weakItem = static_cast<WeakObjectRef<AbstractDeviceListItem>*>(data);
    // The item may be gone before its front object. The locked reference keeps it alive while the
    // counter drops and the callbacks run; the weak reference is deleted in either case.
    if (ObjectRef<AbstractDeviceListItem> item = weakItem->lock())
        item->decrementOpenCount(deviceType);
    delete weakItem;
}

void AbstractDeviceListItem::oscilloscopeDestroyedCallback(void* data, AbstractRefCountObject*) noexcept {
    destroyedCallback(data, kDeviceTypeOscilloscope);
}

void AbstractDeviceListItem::generatorDestroyedCallback(void* data, AbstractRefCountObject*) noexcept {
    destroyedCallback(data, kDeviceTypeGenerator);
}

void AbstractDeviceListItem::i2cHostDestroyedCallback(void* data, AbstractRefCountObject*) noexcept {
    destroyedCallback(data, kDeviceTypeI2CHost);
}

}  // namespace Marlix
