// The LstCb functions: the identity of one member of a combined item, named by its serial number.
#include "api/combineddevice.h"
#include "api/copyout.h"
#include "api/library.h"
#include "libmarlix.h"

namespace {

using namespace Marlix::Api;
using Marlix::AbstractHardwareOscilloscope;
using Marlix::DeviceInfo;

// An item that is not found, or not combined, has no members: NOT_SUPPORTED. A member that is not
// found reports missingMemberStatus.
template <class Result, class Body>
Result withContainedDevice(uint32_t idKind, uint32_t id, uint32_t serialNumber, int32_t missingMemberStatus,
                           Body&& body) noexcept {
    // The Result{0} handed to guarded is the same value the early exits below return. A caller
    // therefore cannot tell a failed call from a genuine 0 by the result alone and has to read the
    // last status.
    return guarded(Result{0}, [&]() -> Result {
        // checkInitialized sets LIBRARY_NOT_INITIALIZED itself, so this exit needs no status of
        // its own.
        if (!checkInitialized())
            return 0;
        // Held until the lambda ends, so the member lookup and the body run while this call still
        // refers to the item.
        const ListItemRef item = findDeviceListItem(idKind, id);
        if (!item) {
            // Set after the lookup, so a caller reads NOT_SUPPORTED for an unknown item whatever
            // the lookup left behind.
            setLastStatus(MARLIX_STATUS_NOT_SUPPORTED);
            return 0;
        }
        const std::optional<MemberList> members = combinedMembersOf(*item);
        // The exit for an item that is not combined. No status is set here, so the NOT_SUPPORTED
        // promised above has to come from combinedMembersOf.
        if (!members)
            return 0;
        const Marlix::ObjectRef<AbstractHardwareOscilloscope> member = findContainedDevice(*members, serialNumber);
        if (!member) {
            // The one status that differs between the exported functions, which is why it is a
            // parameter.
            setLastStatus(missingMemberStatus);
            return 0;
        }
        // The body must return a plain value and keep no reference to the member, because the
        // local reference to it ends with this call.
        return body(*member);
    });
}

// Result appears in no parameter, so it cannot be deduced and each caller has to name it, as in
// withMemberInfo<uint64_t> for the versions.
template <class Result, class Body>
Result withMemberInfo(uint32_t idKind, uint32_t id, uint32_t serialNumber, int32_t missingMemberStatus,
                      Body&& body) noexcept {
    return withContainedDevice<Result>(idKind, id, serialNumber, missingMemberStatus,
                                       [&](const AbstractHardwareOscilloscope& member) -> Result {
                                           return body(member.getDeviceInfo());
                                       });
}

// Passed by the product id, the three names and the channel count. Vendor id, versions and
// calibration date pass NOT_SUPPORTED instead, so one and the same unknown serial number gives a
// different status depending on the function asked.
constexpr int32_t kMemberMissing = MARLIX_STATUS_INVALID_CONTAINED_DEVICE_SERIALNUMBER;

}  // namespace

extern "C" {

MARLIX_API uint32_t LstCbDevGetProductId(uint32_t idKind, uint32_t id, uint32_t serialNumber) {
    // Returned as stored, without the reportKnown that the vendor id, versions and calibration
    // date go through.
    return withMemberInfo<uint32_t>(idKind, id, serialNumber, kMemberMissing,
                                    [](const DeviceInfo& info) { return info.productId; });
}

MARLIX_API uint32_t LstCbDevGetVendorId(uint32_t idKind, uint32_t id, uint32_t serialNumber) {
    return withMemberInfo<uint32_t>(idKind, id, serialNumber, MARLIX_STATUS_NOT_SUPPORTED,
                                    [](const DeviceInfo& info) { return reportKnown(info.vendorId); });
}

MARLIX_API uint32_t LstCbDevGetName(uint32_t idKind, uint32_t id, uint32_t serialNumber, char* buffer,
                                    uint32_t length) {
    // The suffix is handed over apart from the name, so copyNameOut is what puts the two together.
    return withMemberInfo<uint32_t>(idKind, id, serialNumber, kMemberMissing, [=](const DeviceInfo& info) {
        return copyNameOut(info.name, info.nameSuffix, buffer, length, true);
    });
}

MARLIX_API uint32_t LstCbDevGetNameShort(uint32_t idKind, uint32_t id, uint32_t serialNumber, char* buffer,
                                         uint32_t length) {
    return withMemberInfo<uint32_t>(idKind, id, serialNumber, kMemberMissing, [=](const DeviceInfo& info) {
        return copyNameOut(info.nameShort, info.nameSuffix, buffer, length, true);
    });
}

MARLIX_API uint32_t LstCbDevGetNameShortest(uint32_t idKind, uint32_t id, uint32_t serialNumber, char* buffer,
                                            uint32_t length) {
    // Uses the same nameShort as LstCbDevGetNameShort but leaves the suffix out, which is the only
    // difference between the two.
    return withMemberInfo<uint32_t>(idKind, id, serialNumber, kMemberMissing, [=](const DeviceInfo& info) {
        return copyStringOut(info.nameShort, buffer, length, true);
    });
}

MARLIX_API uint64_t LstCbDevGetDriverVersion(uint32_t idKind, uint32_t id, uint32_t serialNumber) {
    return withMemberInfo<uint64_t>(idKind, id, serialNumber, MARLIX_STATUS_NOT_SUPPORTED,
                                    [](const DeviceInfo& info) { return reportKnown(info.driverVersion); });
}

MARLIX_API uint64_t LstCbDevGetFirmwareVersion(uint32_t idKind, uint32_t id, uint32_t serialNumber) {
    return withMemberInfo<uint64_t>(idKind, id, serialNumber, MARLIX_STATUS_NOT_SUPPORTED,
                                    [](const DeviceInfo& info) { return reportKnown(info.firmwareVersion); });
}

MARLIX_API uint32_t LstCbDevGetCalibrationDate(uint32_t idKind, uint32_t id, uint32_t serialNumber) {
    return withMemberInfo<uint32_t>(idKind, id, serialNumber, MARLIX_STATUS_NOT_SUPPORTED,
                                    [](const DeviceInfo& info) { return reportKnown(info.calibrationDate); });
}

MARLIX_API uint16_t LstCbScpGetChannelCount(uint32_t idKind, uint32_t id, uint32_t serialNumber) {
    return withContainedDevice<uint16_t>(idKind, id, serialNumber, kMemberMissing,
                                         [](const AbstractHardwareOscilloscope& member) {
                                             // Narrows the container's size to the 16-bit result:
                                             // 4 channels give 4, and the cast is exact up to
                                             // 65535.
                                             return static_cast<uint16_t>(member.getOscilloscopeInfo().channels.size());
                                         });
}

}  // extern "C"
