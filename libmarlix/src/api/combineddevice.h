#pragma once
// Building a combined oscilloscope from open VK1 and VK2 oscilloscopes, and finding its members.
#include <cstdint>
#include <optional>
#include <vector>

#include "api/devicelistlookup.h"
#include "hardware/hardwareoscilloscope.h"

namespace Marlix::Api {

using MemberList = std::vector<ObjectRef<AbstractHardwareOscilloscope>>;

// The new item, in the device list, or null with INVALID_VALUE (fewer than two handles, or one
// instrument named twice), LIBRARY_NOT_INITIALIZED or INVALID_HANDLE (a handle that is not an open
// VK1 or VK2 oscilloscope).
// The members' front objects report removal, and each member counts its oscilloscope open until the
// new item dies. Failures of the build are passed on as exceptions, after the counts it took are
// given back.
ListItemRef createCombinedDeviceItem(const uint32_t* handles, uint32_t count);

// The members of a combined item; nullopt with NOT_SUPPORTED for any other item.
std::optional<MemberList> combinedMembersOf(const AbstractDeviceListItem& item);

// The first member with the serial number, or null with INVALID_CONTAINED_DEVICE_SERIALNUMBER.
ObjectRef<AbstractHardwareOscilloscope> findContainedDevice(const MemberList& members, uint32_t serialNumber);

}  // namespace Marlix::Api
