// The Lst family: rescanning and reading the device list.
#include <atomic>
#include <mutex>

#include "api/devicesource.h"
#include "api/guard.h"
#include "api/library.h"
#include "api/lstupdate.h"
#include "api/status.h"
#include "libmarlix.h"

namespace Marlix::Api {
namespace {

std::atomic<double> firmwareArrivalTimeout{kFirmwareArrivalTimeoutSeconds};

}  // namespace

void setFirmwareArrivalTimeout(double seconds) noexcept {
    firmwareArrivalTimeout.store(seconds);
}

}  // namespace Marlix::Api

extern "C" {

using namespace Marlix::Api;

MARLIX_API void LstUpdate(void) {
    guarded([] {
        DeviceListUse list;
        if (!list)
            return;
        // Ends the update even when the scan throws, so the list is not left holding its changes back.
        const Marlix::DeviceList::UpdateBracket bracket(*list);
        DeviceSource& source = deviceSource();
        const int32_t comingBack = source.scanUsbDevices(*list);
        if (comingBack != 0)
            list->waitForArrivals(comingBack, firmwareArrivalTimeout.load());
        source.updateCombinedDevices(*list);
        setLastStatus(MARLIX_STATUS_SUCCESS);
    });
}

MARLIX_API uint32_t LstGetCount(void) {
    return guarded(0u, [] {
        DeviceListUse list;
        if (!list)
            return 0u;
        std::lock_guard lock(list->mutex());
        setLastStatus(MARLIX_STATUS_SUCCESS);
        return static_cast<uint32_t>(list->items().size());
    });
}

}  // extern "C"
