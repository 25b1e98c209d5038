/*
 * Resolves handles to objects, narrows those to the interface an export needs, and turns result
 * codes into the caller's last status. The narrowing steps pass a null on without touching the
 * status, so the first step that fails decides what the caller sees. getTriggerInput, for
 * instance, runs through asAbstractDevice, asTriggerInputs and getTriggerInputOf, and a wrong kind
 * of handle stays INVALID_HANDLE to the end. The narrowed pointers are borrowed, so the caller's
 * pin or reference must outlive their use.
 */
#include "api/frame.h"

#include <array>

#include "api/library.h"
#include "core/handletable.h"
#include "hardware/hardwarei2chost.h"

namespace Marlix::Api {
namespace {

// Indexed by the item's error code, so the order is fixed: code 4 gives
// INVALID_VK78_COMBINED_DEVICE, and 6 lies past the end and becomes UNSUCCESSFUL.
constexpr std::array<int32_t, 6> itemErrorStatuses = {
    MARLIX_STATUS_SUCCESS,
    MARLIX_STATUS_INVALID_DRIVER,
    MARLIX_STATUS_INVALID_FIRMWARE,
    MARLIX_STATUS_INVALID_EEPROM,
    MARLIX_STATUS_INVALID_VK78_COMBINED_DEVICE,
    MARLIX_STATUS_INITIALIZATION_FAILED,
};

}  // namespace

HandleObject getObjectByHandle(uint32_t handle) {
    if (!checkInitialized())
        return nullptr;
    HandleObject object;
    // The lookup fails for an unknown handle; a known one whose object was removed succeeds with a
    // null object, which becomes OBJECT_GONE.
    if (!HandleTable::instance().lookup(handle, object)) {
        setLastStatus(MARLIX_STATUS_INVALID_HANDLE);
        return nullptr;
    }
    setLastStatus(object ? MARLIX_STATUS_SUCCESS : MARLIX_STATUS_OBJECT_GONE);
    return object;
}

AbstractRefCountObject* pinnedObject(const HandleTable::Pin& pin) noexcept {
    if (!pin.open()) {
        setLastStatus(MARLIX_STATUS_INVALID_HANDLE);
        return nullptr;
    }
    setLastStatus(pin.object() != nullptr ? MARLIX_STATUS_SUCCESS : MARLIX_STATUS_OBJECT_GONE);
    return pin.object();
}

// The whole mask is matched, so 3, which names two types, falls to the default like 0 does.
uint32_t deviceTypeIndexFromMask(uint32_t mask) noexcept {
    switch (mask) {
        case MARLIX_DEVICETYPE_OSCILLOSCOPE:
            setLastStatus(MARLIX_STATUS_SUCCESS);
            return kDeviceTypeOscilloscope;
        case MARLIX_DEVICETYPE_GENERATOR:
            setLastStatus(MARLIX_STATUS_SUCCESS);
            return kDeviceTypeGenerator;
        case MARLIX_DEVICETYPE_I2CHOST:
            setLastStatus(MARLIX_STATUS_SUCCESS);
            return kDeviceTypeI2CHost;
        default:
            setLastStatus(MARLIX_STATUS_INVALID_DEVICE_TYPE);
            return kDeviceTypeCount;
    }
}

int32_t itemErrorStatus(int32_t errorCode) noexcept {
    // Negative codes are stopped here, since the cast below would turn -1 into a huge index.
    if (errorCode < 0 || errorCode >= static_cast<int32_t>(itemErrorStatuses.size()))
        return MARLIX_STATUS_UNSUCCESSFUL;
    return itemErrorStatuses[static_cast<std::size_t>(errorCode)];
}

void setStatusFromItemError(const AbstractDeviceListItem& item, int32_t defaultStatus) noexcept {
    const int32_t errorCode = item.errorCode();
    // ERROR_NONE goes round the table, whose SUCCESS entry would make a failed open look
    // successful.
    setLastStatus(errorCode == AbstractDeviceListItem::ERROR_NONE ? defaultStatus : itemErrorStatus(errorCode));
}

I2CHost* getI2CHostForAddress(AbstractRefCountObject* object, uint16_t address) noexcept {
    I2CHost* host = asI2CHost(object);
    // A null host returns at once and keeps the status asI2CHost left.
    if (host == nullptr || !host->isInternalAddress(address))
        return host;
    setLastStatus(MARLIX_STATUS_INTERNAL_ADDRESS);
    return nullptr;
}

TriggerInputs* asTriggerInputs(AbstractDevice* device) noexcept {
    if (device == nullptr)
        return nullptr;
    auto* inputs = dynamic_cast<TriggerInputs*>(device);
    if (inputs == nullptr)
        setLastStatus(MARLIX_STATUS_NOT_SUPPORTED);
    return inputs;
}

TriggerInputs* getTriggerInputs(AbstractRefCountObject* object) noexcept {
    return asTriggerInputs(asAbstractDevice(object));
}

TriggerInput* getTriggerInputOf(TriggerInputs* inputs, uint16_t index) noexcept {
    if (inputs == nullptr)
        return nullptr;
    TriggerInput* input = inputs->getInput(index);
    if (input == nullptr)
        setLastStatus(MARLIX_STATUS_INVALID_INPUT);
    return input;
}

TriggerInput* getTriggerInput(AbstractRefCountObject* object, uint16_t index) noexcept {
    return getTriggerInputOf(getTriggerInputs(object), index);
}

TriggerOutputs* asTriggerOutputs(AbstractRefCountObject* object) noexcept {
    AbstractDevice* device = asAbstractDevice(object);
    if (device == nullptr)
        return nullptr;
    auto* outputs = dynamic_cast<TriggerOutputs*>(device);
    if (outputs == nullptr)
        setLastStatus(MARLIX_STATUS_NOT_SUPPORTED);
    return outputs;
}

TriggerOutput* getTriggerOutput(AbstractRefCountObject* object, uint16_t index) noexcept {
    TriggerOutputs* outputs = asTriggerOutputs(object);
    if (outputs == nullptr)
        return nullptr;
    TriggerOutput* output = outputs->getOutput(index);
    // A missing output replaces the SUCCESS that the cast of the device left.
    if (output == nullptr)
        setLastStatus(MARLIX_STATUS_INVALID_OUTPUT);
    return output;
}

void setStatusFromI2CResult(uint32_t result) noexcept {
    switch (result) {
        case kI2CDone:
            setLastStatus(MARLIX_STATUS_SUCCESS);
            break;
        case kI2CInternalAddress:
            setLastStatus(MARLIX_STATUS_INTERNAL_ADDRESS);
            break;
        case kI2CNoAcknowledge:
            setLastStatus(MARLIX_STATUS_NO_ACKNOWLEDGE);
            break;
        case kI2CBitError:
            setLastStatus(MARLIX_STATUS_BIT_ERROR);
            break;
        // A code without a case of its own still overwrites the status, so an earlier SUCCESS
        // cannot survive a failed transfer.
        default:
            setLastStatus(MARLIX_STATUS_UNSUCCESSFUL);
            break;
    }
}

}  // namespace Marlix::Api
