/*
 * Keeps one status per thread, which stays until the next setLastStatus on that thread because
 * reading it clears nothing, and finds a code's name in a table that starts at the lowest code.
 */
#include "api/status.h"

#include <array>

namespace Marlix::Api {
namespace {

constexpr int32_t kFirstStatus = MARLIX_STATUS_MEASUREMENT_RUNNING;
constexpr int32_t kLastStatus = MARLIX_STATUS_VALUE_MODIFIED;

// Indexed by status - kFirstStatus.
constexpr std::array<const char*, kLastStatus - kFirstStatus + 1> statusNames = {
    "MEASUREMENT_RUNNING",
    "INVALID_VK78_COMBINED_DEVICE",
    "SYNCHRONIZATION_FAILED",
    nullptr,
    nullptr,
    "NO_TRIGGER_ENABLED",
    "LIBRARY_NOT_INITIALIZED",
    "INITIALIZATION_FAILED",
    "INVALID_EEPROM",
    "INVALID_INDEX",
    "INVALID_FIRMWARE",
    "NOT_AVAILABLE",
    "INVALID_DRIVER",
    "INVALID_OUTPUT",
    "INVALID_INPUT",
    "INVALID_CONTAINED_DEVICE_SERIALNUMBER",
    "NO_ACKNOWLEDGE",
    "BIT_ERROR",
    "NOT_CONTROLLABLE",
    "INTERNAL_ADDRESS",
    "OBJECT_GONE",
    "INVALID_DEVICE_SERIALNUMBER",
    "INVALID_PRODUCT_ID",
    "INVALID_DEVICE_INDEX",
    "INVALID_DEVICE_TYPE",
    "INVALID_TRIGGER_SOURCE",
    "INVALID_CHANNEL",
    "INVALID_VALUE",
    "INVALID_HANDLE",
    "NOT_SUPPORTED",
    "UNSUCCESSFUL",
    "SUCCESS",
    "VALUE_CLIPPED",
    "VALUE_MODIFIED",
};
// The table's size follows from its two end codes, so a new code at either end stops the build
// here until the names are brought into line.
static_assert(statusNames.size() == 34);

thread_local int32_t LastStatus = MARLIX_STATUS_SUCCESS;

}  // namespace

int32_t lastStatus() noexcept {
    return LastStatus;
}

void setLastStatus(int32_t status) noexcept {
    LastStatus = status;
}

const char* statusName(int32_t status) noexcept {
    // This check must precede the subtraction and cast, which would turn a code below -31 into a
    // huge index. Within the range, 0 gives 0 + 31 = 31, the entry SUCCESS.
    if (status < kFirstStatus || status > kLastStatus)
        return nullptr;
    return statusNames[static_cast<std::size_t>(status - kFirstStatus)];
}

const char* getLastStatusName() noexcept {
    return statusName(LastStatus);
}

}  // namespace Marlix::Api
