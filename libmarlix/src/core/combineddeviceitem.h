#pragma once
// Turning member oscilloscopes into one combined device-list item, for the interface's request and
// for the chains of cabled instruments alike.
#include <functional>
#include <vector>

#include "base/objectref.h"
#include "core/devicelist.h"
#include "core/devicelistitem.h"

namespace Marlix {

using CombinedMemberList = std::vector<ObjectRef<AbstractHardwareOscilloscope>>;
using CombinedItemBuilder = std::function<ObjectRef<AbstractDeviceListItem>(const CombinedMemberList&)>;
// Runs the body with the device list under the caller's use of it; false when the list is gone.
using DeviceListUser = std::function<bool(const std::function<void(DeviceList&)>& body)>;
// Asked under the list's mutex, in the same hold as the adding: false leaves the item out.
using CombinedItemAdmission = std::function<bool()>;

// Under the list's mutex each member's item counts its oscilloscope open once more and each member
// is marked contained; outside it the members' removed callbacks report what was built on them gone,
// the builder makes the item, whose death gives every count and mark back, and the item is added
// unless the admission, when given, refuses it. The list is used only for the counting and the
// adding: the removed callbacks may run a caller's code that shuts the library down. Returns the
// added item, or null when the list was gone or the item refused (the counts given back). An
// exception of the builder passes on, after the counts have been given back.
ObjectRef<AbstractDeviceListItem> addCombinedDeviceItem(const CombinedMemberList& members,
                                                        const CombinedItemBuilder& build,
                                                        const DeviceListUser& withList,
                                                        const CombinedItemAdmission& admit = nullptr);

}  // namespace Marlix
