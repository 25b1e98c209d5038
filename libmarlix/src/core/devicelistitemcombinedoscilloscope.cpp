/*
 * Builds the combined hardware while the list entry is constructed and lets go of it when the
 * entry is destroyed. A failed build does not escape the constructor: the entry then exists
 * without an oscilloscope, and its identity keeps the defaults.
 */
#include "core/devicelistitemcombinedoscilloscope.h"

#include <exception>

#include "base/exceptions.h"

namespace Marlix {

DeviceListItemCombinedOscilloscope::DeviceListItemCombinedOscilloscope(MemberList members,
                                                                       HardwareFactory hardwareFactory,
                                                                       bool removable)
    : AbstractDeviceListItem(removable),
      members_(std::move(members)),
      hardwareFactory_(std::move(hardwareFactory)) {
    openInstrument();
    // Must follow openInstrument, because it copies the identity from the hardware set there.
    updateInfoFromHardware();
}

DeviceListItemCombinedOscilloscope::~DeviceListItemCombinedOscilloscope() {
    // Called here and not from the base destructor, where this override would no longer be
    // reachable.
    releaseHardware();
}

void DeviceListItemCombinedOscilloscope::openInstrument() {
    try {
        ObjectRef<AbstractHardwareOscilloscope> hardware(hardwareFactory_(members_));
        if (!hardware) {
            return;
        }
        followRemovalOf(*hardware);
        setHardware(std::move(hardware), nullptr, nullptr);
    } catch (const EInvalidVK78CombinedDevice&) {
        setErrorCode(ERROR_INVALID_VK78_COMBINATION);
    } catch (const std::exception&) {
        // The item stays in the list without an oscilloscope.
    }
}

void DeviceListItemCombinedOscilloscope::releaseHardware() {
    const ObjectRef<AbstractHardwareOscilloscope> hardware = oscilloscopeHardware();
    if (!hardware) {
        return;
    }
    // Following ends before markRemoved, so the removal made here is not reported back to an item
    // already being destroyed.
    stopFollowingRemovalOf(*hardware);
    // Front objects still holding the combined hardware report it gone from now on.
    hardware->markRemoved();
    setHardware(nullptr, nullptr, nullptr);
}

}  // namespace Marlix
