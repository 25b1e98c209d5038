#pragma once
// The emulated USB bus: the instruments plugged in, the handles opened on them, the cables between
// them, and the arrival and removal notices to registered windows. It answers the driver port's calls.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/listenerlist.h"
#include "emulator/cabling.h"
#include "emulator/emulateddevice.h"
#include "emulator/scheduler.h"
#include "platform/driverport.h"

namespace Marlix::Emulator {

class Bus {
  public:
    Bus() = default;
    Bus(const Bus&) = delete;
    Bus& operator=(const Bus&) = delete;

    std::shared_ptr<EmulatedDevice> plug(InstrumentConfig instrument, std::shared_ptr<ControllerSide> controller = {});
    // The device fails every request from now on and leaves the lists; its handles stay until closed.
    void unplug(const std::shared_ptr<EmulatedDevice>& device);
    // Runs an arrival or removal on the bus's own thread after the delay.
    void schedule(std::chrono::milliseconds delay, std::function<void(Bus&)> change);
    // Paths of devices plugged from now on are written in upper case.
    void setUpperCasePaths(bool upperCase);
    // Set on each device plugged from now on before its arrival is announced, so that a test can hold
    // what the arrival's own handling asks of it.
    void setKnobsOnPlug(std::function<void(EmulatedDevice&)> setKnobs);
    std::vector<std::shared_ptr<EmulatedDevice>> devices() const;
    std::string pathOf(const EmulatedDevice& device) const;
    // Tests and scenarios lay and cut cables here while the instruments are plugged.
    Cabling& cabling() { return cabling_; }

    // The driver port's calls.
    std::vector<std::string> listInterfaces(const InterfaceClassGuid& classGuid) const;
    int64_t open(const std::string& path);
    bool ioControl(int64_t handle, uint32_t code, std::span<const uint8_t> input, std::span<uint8_t> output,
                   uint32_t& returned);
    void close(int64_t handle);
    uint8_t* streamRingBase(int64_t handle);
    void* registerNotification(const InterfaceClassGuid& classGuid, MarlixDeviceNoticeFunction notice, void* target);
    void unregisterNotification(void* registration);

  private:
    struct Plugged {
        std::shared_ptr<EmulatedDevice> device;
        std::string path;
    };
    struct Registration {
        InterfaceClassGuid classGuid;
        MarlixDeviceNoticeFunction notice;
        void* target;
    };

    static void deliverNotice(void* registration, uint32_t event, const InterfaceClassGuid* classGuid,
                              const char* path);
    std::shared_ptr<EmulatedDevice> deviceOf(int64_t handle) const;

    mutable std::mutex mutex_;
    std::vector<Plugged> plugged_;
    std::vector<std::pair<int64_t, std::shared_ptr<EmulatedDevice>>> handles_;
    bool upperCasePaths_ = false;
    std::function<void(EmulatedDevice&)> knobsOnPlug_;
    std::vector<std::unique_ptr<Registration>> registrations_;
    ListenerList<uint32_t, const InterfaceClassGuid*, const char*> notices_;
    Cabling cabling_;
    // Last: its thread may still run a change until it is gone.
    Scheduler scheduler_;
};

}  // namespace Marlix::Emulator
