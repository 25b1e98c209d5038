/*
 * Keeps the table of plugged devices and the table of open handles, and passes each driver call
 * from a handle to its device. A plug or unplug first changes the tables under mutex_, then tells
 * the registered listeners with the lock released. Calls into devices, the knob function and the
 * notices also run without the lock, so they may call the bus again. Handles share ownership of
 * their device, so an unplugged one lives on until its last handle is closed.
 */
#include "emulator/bus.h"

#include <algorithm>
#include <atomic>
#include <cctype>

#include "usb/usbinterfaceguids.h"

namespace Marlix::Emulator {
namespace {

// Device paths compare as Windows compares them: without regard to letter case.
bool samePath(const std::string& a, const std::string& b) {
    // Both ends are given, so paths of different length never match, not even when one begins the
    // other. The casts are needed because std::tolower is undefined for negative char values.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

// The remainder keeps the index inside the table: an interfaceClass equal to the table's size
// picks entry 0. The reference points into the table itself, so its address can be passed on in
// notices.
const InterfaceClassGuid& classOf(const InstrumentConfig& instrument) {
    return usbInterfaceGuids.at(instrument.interfaceClass % usbInterfaceGuids.size());
}

// Unique in the process, not only on one bus, as a system's handles are while open: a transport
// that closes late, on its own thread after its bus stopped serving the port, must not reach a
// device of the bus that serves now.
std::atomic<int64_t> nextHandle{1};

}  // namespace

std::shared_ptr<EmulatedDevice> Bus::plug(InstrumentConfig instrument, std::shared_ptr<ControllerSide> controller) {
    auto device = std::make_shared<EmulatedDevice>(std::move(instrument), controller);
    if (controller)
        controller->pluggedBehind(device);
    // Copied under the lock and called after it: mutex_ is not recursive, so a knob function that
    // asks the bus for something would otherwise deadlock.
    std::function<void(EmulatedDevice&)> setKnobs;
    {
        std::lock_guard lock(mutex_);
        setKnobs = knobsOnPlug_;
    }
    if (setKnobs)
        setKnobs(*device);
    std::string path;
    {
        std::lock_guard lock(mutex_);
        // The path is fixed here. A later setUpperCasePaths leaves it alone, so the removal notice
        // carries the same text as the arrival.
        path = devicePath(device->config(), upperCasePaths_);
        plugged_.push_back(Plugged{device, path});
    }
    // Comes after the device is listed, so a receiver can open the path straight from its handler.
    notices_.notify(DBT_DEVICEARRIVAL, &classOf(device->config()), path.c_str());
    return device;
}

void Bus::unplug(const std::shared_ptr<EmulatedDevice>& device) {
    std::string path;
    {
        std::lock_guard lock(mutex_);
        const auto found = std::find_if(plugged_.begin(), plugged_.end(),
                                        [&](const Plugged& plugged) { return plugged.device == device; });
        // A device that is not listed, such as one unplugged before, causes no second notice.
        if (found == plugged_.end())
            return;
        path = found->path;
        plugged_.erase(found);
    }
    // By now the device is off the list, so no new open can find it; handles_ is left untouched.
    device->unplug();
    notices_.notify(DBT_DEVICEREMOVECOMPLETE, &classOf(device->config()), path.c_str());
}

void Bus::schedule(std::chrono::milliseconds delay, std::function<void(Bus&)> change) {
    // The change runs without mutex_ held and so may call plug and unplug, which take it.
    scheduler_.after(delay, [this, change = std::move(change)] { change(*this); });
}

void Bus::setUpperCasePaths(bool upperCase) {
    std::lock_guard lock(mutex_);
    upperCasePaths_ = upperCase;
}

void Bus::setKnobsOnPlug(std::function<void(EmulatedDevice&)> setKnobs) {
    std::lock_guard lock(mutex_);
    knobsOnPlug_ = std::move(setKnobs);
}

std::vector<std::shared_ptr<EmulatedDevice>> Bus::devices() const {
    std::lock_guard lock(mutex_);
    std::vector<std::shared_ptr<EmulatedDevice>> devices;
    for (const Plugged& plugged : plugged_)
        devices.push_back(plugged.device);
    return devices;
}

std::string Bus::pathOf(const EmulatedDevice& device) const {
    std::lock_guard lock(mutex_);
    for (const Plugged& plugged : plugged_) {
        // Compares identity, not configuration; a device that has been unplugged gives an empty
        // path.
        if (plugged.device.get() == &device)
            return plugged.path;
    }
    return {};
}

std::vector<std::string> Bus::listInterfaces(const InterfaceClassGuid& classGuid) const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> paths;
    for (const Plugged& plugged : plugged_) {
        if (classOf(plugged.device->config()) == classGuid)
            paths.push_back(plugged.path);
    }
    return paths;
}

int64_t Bus::open(const std::string& path) {
    std::lock_guard lock(mutex_);
    const auto found = std::find_if(plugged_.begin(), plugged_.end(),
                                    [&](const Plugged& plugged) { return samePath(plugged.path, path); });
    if (found == plugged_.end())
        return MARLIX_DRIVER_INVALID_HANDLE;
    // Relaxed order is enough, since only the uniqueness of the number matters; mutex_ guards the
    // table. Opening one path twice gives two handles on the same device.
    const int64_t handle = nextHandle.fetch_add(1, std::memory_order_relaxed);
    handles_.emplace_back(handle, found->device);
    return handle;
}

std::shared_ptr<EmulatedDevice> Bus::deviceOf(int64_t handle) const {
    std::lock_guard lock(mutex_);
    const auto found = std::find_if(handles_.begin(), handles_.end(),
                                    [&](const auto& entry) { return entry.first == handle; });
    // Returned as a shared pointer, so the caller can use the device after the lock is gone, even
    // if another thread closes the handle meanwhile.
    return found == handles_.end() ? nullptr : found->second;
}

bool Bus::ioControl(int64_t handle, uint32_t code, std::span<const uint8_t> input, std::span<uint8_t> output,
                    uint32_t& returned) {
    // Cleared first, so that a call on an unknown handle reports no bytes.
    returned = 0;
    const auto device = deviceOf(handle);
    return device && device->ioControl(handle, code, input, output, returned);
}

void Bus::close(int64_t handle) {
    std::shared_ptr<EmulatedDevice> device;
    {
        std::lock_guard lock(mutex_);
        const auto found = std::find_if(handles_.begin(), handles_.end(),
                                        [&](const auto& entry) { return entry.first == handle; });
        if (found == handles_.end())
            return;
        // Taken out of the table before the device is told, so a second close of the same handle
        // finds nothing. The local pointer keeps the device alive through closeHandle even if this
        // was the last reference.
        device = std::move(found->second);
        handles_.erase(found);
    }
    device->closeHandle(handle);
}

uint8_t* Bus::streamRingBase(int64_t handle) {
    const auto device = deviceOf(handle);
    return device ? device->streamRingBase(handle) : nullptr;
}

void Bus::deliverNotice(void* registration, uint32_t event, const InterfaceClassGuid* classGuid, const char* path) {
    // The list calls this for each registration whatever its class, so the choice by class is made
    // here.
    const auto* wanted = static_cast<const Registration*>(registration);
    if (wanted->classGuid == *classGuid)
        wanted->notice(wanted->target, event, classGuid->data(), path);
}

void* Bus::registerNotification(const InterfaceClassGuid& classGuid, MarlixDeviceNoticeFunction notice,
                                void* target) {
    if (notice == nullptr)
        return nullptr;
    // Held by pointer because its address is both the listener's context and the caller's token,
    // and must stay the same when the vector grows.
    auto registration = std::make_unique<Registration>(Registration{classGuid, notice, target});
    Registration* raw = registration.get();
    {
        std::lock_guard lock(mutex_);
        registrations_.push_back(std::move(registration));
    }
    notices_.add(&Bus::deliverNotice, raw);
    return raw;
}

void Bus::unregisterNotification(void* registration) {
    // Waits for a notice being posted through it on another thread.
    if (!notices_.remove(&Bus::deliverNotice, registration))
        return;
    std::lock_guard lock(mutex_);
    std::erase_if(registrations_, [&](const auto& entry) { return entry.get() == registration; });
}

}  // namespace Marlix::Emulator
