#pragma once
// Base of every object that stands for instrument hardware: its identity, its verification object,
// the listeners of its events and the numbered request channel behind the device I/O function.
#include "base/objectref.h"
#include "base/refcountobject.h"
#include "hardware/deviceinfo.h"
#include "hardware/hardwareio.h"
#include "hardware/hardwarelisteners.h"
#include "hardware/hardwareverify.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

namespace Marlix {

// Event ids the hardware raises; the front objects pass them on with the same id and value.
constexpr std::uint32_t kHardwareEventDataReady = 2;
constexpr std::uint32_t kHardwareEventDataOverflow = 3;
constexpr std::uint32_t kHardwareEventTriggered = 5;
constexpr std::uint32_t kHardwareEventBurstCompleted = 6;
constexpr std::uint32_t kHardwareEventControllableChanged = 7;
constexpr std::uint32_t kHardwareEventSafeGroundError = 9;  // value: channel index

class AbstractHardware : public virtual AbstractRefCountObject {
  public:
    // A model's calibration cannot be read.
    class ENoCalibration : public std::exception {
      public:
        const char* what() const noexcept override { return "AbstractHardware::ENoCalibration"; }
    };

    virtual std::uint32_t getAuxiliaryValue() const;
    // outputLength: on entry the size of the output buffer, on success the bytes written.
    virtual HardwareIoResult hardwareIo(std::uint32_t id, const void* input, std::uint32_t inputLength,
                                        void* output, std::uint32_t* outputLength);
    // The user's short text kept in the instrument; hardware without such a place has none.
    virtual bool hasTextRecord() const;
    // False when there is no record or it does not check out.
    virtual bool readTextRecord(std::string& text);
    virtual bool writeTextRecord(std::string_view text);

    const DeviceInfo& getDeviceInfo() const { return deviceInfo_; }
    bool hasAuxiliaryValue() const { return getAuxiliaryValue() != 0; }
    AbstractHardwareVerify* getVerify() const { return verify_.get(); }

    void addListener(const HardwareListener& listener) { listeners_.add(listener); }
    template <std::derived_from<AbstractRefCountObject> T>
    void addListener(HardwareEventCallback callback, T* counted) {
        listeners_.add(callback, counted);
    }
    // Back only once no other thread is still calling the entry; see HardwareListenerList.
    bool removeListener(const HardwareListener& listener) { return listeners_.remove(listener); }
    // A listener being removed no longer counts, though its removal may still wait for its call.
    std::size_t listenerCount() const { return listeners_.size(); }

  protected:
    AbstractHardware() = default;
    ~AbstractHardware() override;

    // For the layers' constructors only; the identity is fixed once the object is built.
    DeviceInfo& deviceInfo() { return deviceInfo_; }
    // Every constructor level with a verification class installs its own; the most derived stays.
    void installVerify(AbstractHardwareVerify* verify);
    void notifyListeners(std::uint32_t eventId, std::uint32_t value);

  private:
    DeviceInfo deviceInfo_;
    ObjectRef<AbstractHardwareVerify> verify_;
    HardwareListenerList listeners_;
};

}  // namespace Marlix
