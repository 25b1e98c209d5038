#pragma once
// One instrument (or combined instrument) of the device list: its identity, the hardware behind each
// device type it offers, and a per-type open counter that makes each type openable once.
#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <utility>

#include "base/callbacklist.h"
#include "base/objectref.h"
#include "base/refcountobject.h"
#include "hardware/hardwaregenerator.h"
#include "hardware/hardwarei2chost.h"
#include "hardware/hardwareoscilloscope.h"
#include "libmarlix.h"

namespace Marlix {

class AbstractDeviceListItem;

inline constexpr uint32_t kDeviceTypeOscilloscope = 0;
inline constexpr uint32_t kDeviceTypeGenerator = 1;
inline constexpr uint32_t kDeviceTypeI2CHost = 2;
inline constexpr uint32_t kDeviceTypeCount = 3;

using ::PRODUCT_ID_COMBINED;

// fn(data, item, device type)
using CanOpenChangedCallbackList = CallbackList<AbstractDeviceListItem*, uint32_t>;

class AbstractDeviceListItem : public AbstractRefCountObject {
  public:
    enum ErrorCode : int32_t {
        ERROR_NONE = 0,
        ERROR_DRIVER_VERSION = 1,
        ERROR_FIRMWARE_VERSION = 2,
        ERROR_EEPROM = 3,
        ERROR_INVALID_VK78_COMBINATION = 4,
        ERROR_INITIALIZATION_FAILED = 5,
        ERROR_OTHER = 7,
    };

    explicit AbstractDeviceListItem(bool removable);

    bool isRemovable() const { return removable_; }
    const std::string& name() const { return name_; }
    const std::string& nameShort() const { return nameShort_; }
    const std::string& nameSuffix() const { return nameSuffix_; }
    uint32_t calibrationDate() const { return calibrationDate_; }
    // Four 16-bit fields, major highest.
    uint64_t driverVersion() const { return driverVersion_; }
    uint64_t recommendedDriverVersion() const { return recommendedDriverVersion_; }
    uint64_t firmwareVersion() const { return firmwareVersion_; }
    uint64_t recommendedFirmwareVersion() const { return recommendedFirmwareVersion_; }
    uint32_t productId() const { return productId_; }
    uint32_t vendorId() const { return vendorId_; }
    uint32_t serialNumber() const { return serialNumber_; }
    int32_t errorCode() const { return errorCode_; }
    const ObjectRef<AbstractHardwareOscilloscope>& oscilloscopeHardware() const { return oscilloscope_; }

    virtual bool hasType(uint32_t deviceType) const;
    // Bit i set for each device type i the item offers.
    uint32_t types() const;
    int32_t openCount(uint32_t deviceType) const;

    // Null when the type is missing or already open; only the oscilloscope may be handed out again
    // while open, and only when asked to.
    virtual ObjectRef<AbstractHardwareOscilloscope> openOscilloscope(bool reopen);
    virtual ObjectRef<AbstractHardwareGenerator> openGenerator();
    virtual ObjectRef<AbstractHardwareI2CHost> openI2CHost();

    // A counter passing 0 -> 1 or 1 -> 0 fires the can-open-changed callbacks; it never goes below 0.
    void incrementOpenCount(uint32_t deviceType);
    void decrementOpenCount(uint32_t deviceType);

    CanOpenChangedCallbackList& canOpenChangedCallbacks() { return canOpenChangedCallbacks_; }

    // Destroy callbacks for the front objects; data is a heap WeakObjectRef to the item, deleted here.
    static void oscilloscopeDestroyedCallback(void* data, AbstractRefCountObject* sender) noexcept;
    static void generatorDestroyedCallback(void* data, AbstractRefCountObject* sender) noexcept;
    static void i2cHostDestroyedCallback(void* data, AbstractRefCountObject* sender) noexcept;

  protected:
    ~AbstractDeviceListItem() override;

    virtual void openInstrument() = 0;
    virtual void releaseHardware() = 0;

    // For the subclasses while the item is built; afterwards the identity is only read.
    void setHardware(ObjectRef<AbstractHardwareOscilloscope> oscilloscope,
                     ObjectRef<AbstractHardwareGenerator> generator,
                     ObjectRef<AbstractHardwareI2CHost> i2cHost);
    void updateInfoFromHardware();
    void setErrorCode(int32_t errorCode) { errorCode_ = errorCode; }
    void setRecommendedDriverVersion(uint64_t version) { recommendedDriverVersion_ = version; }
    void setRecommendedFirmwareVersion(uint64_t version) { recommendedFirmwareVersion_ = version; }
    void setNames(std::string name, std::string nameShort) {
        name_ = std::move(name);
        nameShort_ = std::move(nameShort);
    }
    void setProductId(uint32_t productId) { productId_ = productId; }
    void setDriverVersion(uint64_t version) { driverVersion_ = version; }
    void setFirmwareVersion(uint64_t version) { firmwareVersion_ = version; }

  private:
    // Counts one more open only from 0 unless reopening is allowed; false when refused.
    bool tryOpen(uint32_t deviceType, bool reopen);
    void notifyCanOpenChanged(uint32_t deviceType);
    static void destroyedCallback(void* data, uint32_t deviceType) noexcept;

    const bool removable_;
    std::string name_;
    std::string nameShort_;
    std::string nameSuffix_;
    uint32_t calibrationDate_ = 0;
    uint64_t driverVersion_ = 0;
    uint64_t recommendedDriverVersion_ = 0;
    uint64_t firmwareVersion_ = 0;
    uint64_t recommendedFirmwareVersion_ = 0;
    uint32_t productId_ = 0;
    uint32_t vendorId_ = 0;
    uint32_t serialNumber_ = 0;
    int32_t errorCode_ = ERROR_NONE;
    std::array<bool, kDeviceTypeCount> hasType_{};
    CanOpenChangedCallbackList canOpenChangedCallbacks_;
    // 32-bit: a byte would wrap after 256 re-opens of the oscilloscope.
    std::array<std::atomic<int32_t>, kDeviceTypeCount> openCounts_{};
    ObjectRef<AbstractHardwareOscilloscope> oscilloscope_;
    ObjectRef<AbstractHardwareGenerator> generator_;
    ObjectRef<AbstractHardwareI2CHost> i2cHost_;
};

}  // namespace Marlix
