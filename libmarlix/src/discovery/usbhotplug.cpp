/*
 * Connects the message pump's device notices to one UsbDiscovery. Installing sets the wanted flag
 * and the discovery, then hooks window creation; the hook registers the handler and one
 * notification per interface class on the pump's thread. Removal may overtake that registration,
 * so registrationsWanted, guarded together with the list by registrationsMutex, decides which side
 * cleans up.
 */
#include "discovery/usbhotplug.h"

#include <atomic>
#include <mutex>
#include <vector>

#include "base/messagepump.h"
#include "usb/usbinterfaceguids.h"

namespace Marlix {
namespace {

std::atomic<UsbDiscovery*> hotPlugDiscovery{nullptr};
std::mutex registrationsMutex;
std::vector<DeviceNotification> registrations;
// Cleared by removeUsbDeviceNotifications: a pump thread that only now gets to register must not
// leave registrations behind that nobody removes, pointing at its window once it has gone.
bool registrationsWanted = false;

void onDeviceChange(MessageWindow* /*window*/, uint32_t /*message*/, uintptr_t wParam, intptr_t lParam) {
    // Acquire pairs with the release store, so the discovery's set-up is visible here; null after
    // removal drops the notice.
    if (UsbDiscovery* discovery = hotPlugDiscovery.load(std::memory_order_acquire))
        discovery->onDeviceChange(wParam, lParam);
}

}  // namespace

void installUsbHotPlug(UsbDiscovery& discovery) {
    {
        std::lock_guard lock(registrationsMutex);
        registrationsWanted = true;
    }
    hotPlugDiscovery.store(&discovery, std::memory_order_release);
    // Hooked last, so a window created at once finds the flag and the discovery set.
    addWindowCreatedHook(registerUsbDeviceNotifications);
}

DeviceNotification registerDeviceInterfaceNotification(const InterfaceClassGuid& classGuid, MessageWindow* window) {
    return driverRegisterNotification(window, classGuid);
}

void registerUsbDeviceNotifications(MessageWindow* window) {
    registerMessageHandler(WM_DEVICECHANGE, onDeviceChange);
    std::vector<DeviceNotification> made;
    for (const InterfaceClassGuid& guid : usbInterfaceGuids) {
        if (DeviceNotification registration = registerDeviceInterfaceNotification(guid, window))
            made.push_back(registration);
    }
    {
        std::lock_guard lock(registrationsMutex);
        if (registrationsWanted) {
            registrations.insert(registrations.end(), made.begin(), made.end());
            return;
        }
    }
    // Removal came first and saw none of these registrations, so they are undone here.
    unregisterMessageHandler(WM_DEVICECHANGE, onDeviceChange);
    for (DeviceNotification registration : made)
        driverUnregisterNotification(registration);
}

void removeUsbDeviceNotifications() {
    unregisterMessageHandler(WM_DEVICECHANGE, onDeviceChange);
    std::vector<DeviceNotification> taken;
    {
        std::lock_guard lock(registrationsMutex);
        registrationsWanted = false;
        taken.swap(registrations);
    }
    // Works on the swapped-out list, so the mutex is not held during driver calls and a second
    // call finds nothing to undo.
    for (DeviceNotification registration : taken)
        driverUnregisterNotification(registration);
    hotPlugDiscovery.store(nullptr, std::memory_order_release);
}

}  // namespace Marlix
