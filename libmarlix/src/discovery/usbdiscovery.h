#pragma once
// Finding the instruments of the driver: a full scan, and single additions and removals by device
// interface path as the arrival and removal notices report them. Scans run on the caller's thread,
// notices on the message pump's; an item is built without the device-list mutex.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "core/devicelist.h"
#include "discovery/productlist.h"

namespace Marlix {

// The product id of "usb#vid_XXXX&pid_YYYY..." at the start of the text; false when it is not there.
bool parseUsbProductId(const std::string& path, uint16_t& productId);
// The product id of a device interface path, in any letter case, read from its first "usb".
bool usbProductIdOfPath(const std::string& path, uint16_t& productId);

class UsbDiscovery {
  public:
    UsbDiscovery(ProductTable table, DeviceList& list) : table_(table), list_(list) {}
    UsbDiscovery(const UsbDiscovery&) = delete;
    UsbDiscovery& operator=(const UsbDiscovery&) = delete;

    DeviceList& list() const { return list_; }

    // Returns how many instruments were given their firmware and will arrive again.
    int32_t scanUsbDevices();
    // Throws what the item's construction throws; a known path, or one being built, adds nothing.
    void addUsbDeviceByPath(const std::string& path);
    void removeUsbDeviceByPath(const std::string& path);
    // A WM_DEVICECHANGE notice; lParam points at a DeviceInterfaceBroadcast.
    void onDeviceChange(uintptr_t wParam, intptr_t lParam);

  private:
    // A path whose item is being built, and the notices that came for it meanwhile.
    struct Building {
        std::string path;
        bool removed = false;
        bool arrivedAgain = false;
    };
    enum class Outcome { Added, Failed, Unplugged, BuildAgain };

    const ProductInfo* productOf(const std::string& path) const;
    bool listed(const std::string& path);
    // Caller holds buildingMutex_.
    Building* building(const std::string& path);
    Outcome settle(const std::string& path, const ObjectRef<AbstractDeviceListItem>& item);
    void giveUp(const std::string& path);

    const ProductTable table_;
    DeviceList& list_;
    // Taken inside the device-list mutex, never around a wait for it.
    std::mutex buildingMutex_;
    std::vector<Building> building_;
};

}  // namespace Marlix
