#pragma once
// The library's start-up and shut-down and the process-wide device list they own.
#include <cstdint>

#include "core/devicelist.h"

namespace Marlix::Api {

// Counted; the call that finds the count at 0 builds the library before it returns, and start-up
// and shut-down never overlap. A start-up that fails leaves the count at 0.
void initLibrary() noexcept;
// The call that takes the count to 0 tears the library down; the count never goes below 0.
void exitLibrary() noexcept;
bool isLibraryInitialized() noexcept;

// LIBRARY_NOT_INITIALIZED and false while the count is 0.
bool checkInitialized() noexcept;

// The device-list callbacks of the chain scan: at the start of every change processing, and after
// an instrument with an oscilloscope other than a combined one has left the list.
void scanCombinationsBeforeScan();
void scanCombinationsOnRemoved(uint32_t serialNumber, uint32_t deviceTypes, uint32_t productId);

// One use of the process-wide device list: while it lives the list is not torn down. Empty, with
// LIBRARY_NOT_INITIALIZED set, when the library is not initialised or is being shut down.
class DeviceListUse {
  public:
    DeviceListUse() noexcept;
    DeviceListUse(const DeviceListUse&) = delete;
    DeviceListUse& operator=(const DeviceListUse&) = delete;
    ~DeviceListUse();

    explicit operator bool() const noexcept { return list_ != nullptr; }
    DeviceList& operator*() const noexcept { return *list_; }
    DeviceList* operator->() const noexcept { return list_; }

  private:
    DeviceList* list_ = nullptr;
};

}  // namespace Marlix::Api
