/*
 * Turns device interface paths into list items and takes them off again. An addition resolves the
 * product, claims the path in building_, constructs the item with neither mutex held, and lets
 * settle publish or drop it. Notices that come during the construction only set flags on the
 * claim, which settle then reads. Where both mutexes are needed, the list's is taken first and
 * buildingMutex_ second. A claim stays until settle removes it, so one path never has two builds
 * at once.
 */
#include "discovery/usbdiscovery.h"

#include <algorithm>
#include <cstdio>
#include <exception>

#include "base/exceptions.h"
#include "discovery/devicelistitemusb.h"
#include "platform/driverport.h"
#include "usb/usbinterfaceguids.h"

namespace Marlix {
namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowerCopy(const std::string& text) {
    std::string copy(text);
    std::transform(copy.begin(), copy.end(), copy.begin(), lower);
    return copy;
}

// ASCII only, as the driver writes its paths.
bool equalIgnoringCase(const std::string& a, const std::string& b) {
    // The size test comes first because std::equal reads as many characters from b as a has.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

const DeviceListItemSimpleDriver* asUsbItem(const ObjectRef<AbstractDeviceListItem>& item) {
    return dynamic_cast<const DeviceListItemSimpleDriver*>(item.get());
}

}  // namespace

bool parseUsbProductId(const std::string& path, uint16_t& productId) {
    unsigned short parsed = 0;
    // The skipped vendor field is not counted, so success is 1: usb#vid_1a2b&pid_00ff gives 255.
    if (std::sscanf(path.c_str(), "usb#vid_%*x&pid_%hx", &parsed) != 1)
        return false;
    productId = parsed;
    return true;
}

bool usbProductIdOfPath(const std::string& path, uint16_t& productId) {
    const std::string lowered = lowerCopy(path);
    // Skips whatever prefix the path carries; the search runs on the lowered copy because the
    // pattern's letters are lower case.
    const std::size_t at = lowered.find("usb");
    return at != std::string::npos && parseUsbProductId(lowered.substr(at), productId);
}

const ProductInfo* UsbDiscovery::productOf(const std::string& path) const {
    uint16_t productId = 0;
    return usbProductIdOfPath(path, productId) ? findProduct(table_, productId) : nullptr;
}

bool UsbDiscovery::listed(const std::string& path) {
    return std::any_of(list_.items().begin(), list_.items().end(), [&](const auto& item) {
        const DeviceListItemSimpleDriver* usbItem = asUsbItem(item);
        return usbItem != nullptr && equalIgnoringCase(usbItem->path(), path);
    });
}

UsbDiscovery::Building* UsbDiscovery::building(const std::string& path) {
    // The result points into the vector, so it holds only until building_ next changes.
    const auto found = std::find_if(building_.begin(), building_.end(),
                                    [&](const Building& entry) { return equalIgnoringCase(entry.path, path); });
    return found == building_.end() ? nullptr : &*found;
}

int32_t UsbDiscovery::scanUsbDevices() {
    list_.beginUpdate();
    int32_t givenFirmware = 0;
    for (const InterfaceClassGuid& guid : usbInterfaceGuids) {
        for (const std::string& path : driverListInterfaces(guid)) {
            try {
                // Failures are caught per path, so one instrument that cannot be built does not
                // end the scan.
                addUsbDeviceByPath(path);
            } catch (const ENoFirmware&) {
                ++givenFirmware;
            } catch (const std::exception&) {
            }
        }
    }
    list_.endUpdate();
    return givenFirmware;
}

void UsbDiscovery::addUsbDeviceByPath(const std::string& path) {
    const ProductInfo* product = productOf(path);
    if (product == nullptr)
        return;
    {
        std::lock_guard listLock(list_.mutex());
        std::lock_guard lock(buildingMutex_);
        if (Building* entry = building(path)) {
            // Unplugged and back while its first build runs: build it anew once that one ends.
            if (entry->removed)
                entry->arrivedAgain = true;
            return;
        }
        if (listed(path))
            return;
        // The look-ups and this claim share one lock scope, so a scan and a notice for the same
        // path cannot both start a build.
        building_.push_back(Building{path});
    }
    for (;;) {
        ObjectRef<AbstractDeviceListItem> item;
        try {
            item = ObjectRef<AbstractDeviceListItem>(new DeviceListItemSimpleDriver(path, *product));
        } catch (...) {
            // The claim must be settled on failure too, or later arrivals of this path would be
            // taken for one still being built.
            const Outcome outcome = settle(path, nullptr);
            if (outcome == Outcome::BuildAgain)
                continue;
            // Whatever the unplug made fail, nothing arrives again for it.
            if (outcome == Outcome::Unplugged)
                return;
            throw;
        }
        // The item of a path unplugged meanwhile dies here, outside every lock.
        if (settle(path, item) != Outcome::BuildAgain)
            return;
    }
}

UsbDiscovery::Outcome UsbDiscovery::settle(const std::string& path, const ObjectRef<AbstractDeviceListItem>& item) {
    // One step with respect to removals: a removal finds the path either being built or listed.
    std::lock_guard listLock(list_.mutex());
    std::lock_guard lock(buildingMutex_);
    // Not null: only settle erases a claim, and the thread that made the claim is the one that
    // settles it.
    Building* entry = building(path);
    // Unplugged and back again: the claim stays, with its flags cleared, and the caller builds
    // once more.
    if (entry->removed && entry->arrivedAgain) {
        *entry = Building{path};
        return Outcome::BuildAgain;
    }
    // Copied first, as the erase leaves entry pointing at another claim or past the end.
    const bool removed = entry->removed;
    building_.erase(building_.begin() + (entry - building_.data()));
    if (removed)
        return Outcome::Unplugged;
    if (!item)
        return Outcome::Failed;
    list_.addItem(item);
    return Outcome::Added;
}

void UsbDiscovery::removeUsbDeviceByPath(const std::string& path) {
    ObjectRef<AbstractDeviceListItem> gone;  // declared first: dies after the list's lock is let go
    std::lock_guard listLock(list_.mutex());
    const auto& items = list_.items();
    for (std::size_t position = 0; position < items.size(); ++position) {
        const DeviceListItemSimpleDriver* usbItem = asUsbItem(items[position]);
        if (usbItem != nullptr && equalIgnoringCase(usbItem->path(), path)) {
            gone = list_.takeItem(position);
            return;
        }
    }
    std::lock_guard lock(buildingMutex_);
    if (Building* entry = building(path)) {
        entry->removed = true;
        // A later unplug cancels the return: unplug, arrival, unplug ends as Unplugged, not
        // BuildAgain.
        entry->arrivedAgain = false;
    }
}

void UsbDiscovery::onDeviceChange(uintptr_t wParam, intptr_t lParam) {
    const auto* broadcast = reinterpret_cast<const DeviceInterfaceBroadcast*>(lParam);
    if (broadcast == nullptr || broadcast->deviceType != DBT_DEVTYP_DEVICEINTERFACE)
        return;
    if (wParam == DBT_DEVICEARRIVAL) {
        // Failures stop here rather than pass into the message pump; ENoFirmware needs no action,
        // since the instrument arrives again.
        try {
            addUsbDeviceByPath(broadcast->name);
        } catch (const std::exception&) {
        }
    } else if (wParam == DBT_DEVICEREMOVECOMPLETE) {
        removeUsbDeviceByPath(broadcast->name);
    }
}

}  // namespace Marlix
