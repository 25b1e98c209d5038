#pragma once
// Arrival and removal notices of the driver's device interfaces, handled on the message pump's
// thread by one discovery at a time.
#include <cstdint>

#include "discovery/usbdiscovery.h"
#include "platform/driverport.h"

namespace Marlix {

// Before the pump starts: the registrations follow as soon as the pump's window exists. The
// discovery must outlive removeUsbDeviceNotifications.
void installUsbHotPlug(UsbDiscovery& discovery);
// On the pump thread, with its new window.
void registerUsbDeviceNotifications(MessageWindow* window);
DeviceNotification registerDeviceInterfaceNotification(const InterfaceClassGuid& classGuid, MessageWindow* window);
// Before the pump stops: no notice reaches the discovery after this returns.
void removeUsbDeviceNotifications();

}  // namespace Marlix
