#pragma once
// Everything the interface needs of the USB transport and of the hardware layer: finding and
// watching instruments, combined instruments, and the block-mode wrapper of stream-only
// oscilloscopes. The library links exactly one implementation, reached through deviceSource().
#include <cstdint>
#include <optional>
#include <vector>

#include "base/objectref.h"
#include "core/devicelist.h"

namespace Marlix::Api {

class DeviceSource {
  public:
    virtual ~DeviceSource() = default;

    // Adds an item for every present instrument not yet in the list. Returns how many instruments
    // were given their firmware and will come back as new devices.
    virtual int32_t scanUsbDevices(DeviceList& list) = 0;
    // Called before the message pump starts: hooks the device-change handler into its window.
    // Arrivals and removals change the given list, which outlives removeUsbDeviceNotifications.
    virtual void installUsbHotPlug(DeviceList& list) = 0;
    // Called before the message pump stops.
    virtual void removeUsbDeviceNotifications() = 0;

    // Drops combined items whose members are gone and adds items for newly cabled instruments.
    virtual void updateCombinedDevices(DeviceList& list) = 0;
    // Releases the combination lines and rebuilds the chains of cabled instruments.
    virtual void scanCombinations() = 0;

    // The oscilloscope seen through a block-mode wrapper; null when it cannot be wrapped.
    virtual ObjectRef<AbstractHardwareOscilloscope> wrapInVirtualBlockMode(
        const ObjectRef<AbstractHardwareOscilloscope>& streamOnly) = 0;
    virtual bool isVK1OrVK2Hardware(const AbstractHardwareOscilloscope& oscilloscope) = 0;
    // A list item of one oscilloscope combined from the given VK1 and VK2 instruments, in order.
    virtual ObjectRef<AbstractDeviceListItem> createCombinedOscilloscopeItem(
        const std::vector<ObjectRef<AbstractHardwareOscilloscope>>& members) = 0;
    // The member oscilloscopes of a combined item, in member order; nullopt for any other item.
    virtual std::optional<std::vector<ObjectRef<AbstractHardwareOscilloscope>>> combinedMembers(
        const AbstractDeviceListItem& item) = 0;
};

DeviceSource& deviceSource();

}  // namespace Marlix::Api
