/*
 * Ties a hardware object to its FX2 controller and decodes the EEPROM identity record into the
 * device information. Construction takes the firmware version and starts following the
 * controller's removal; destruction ends that.
 */
#include "usbhardware/hardwarefx2.h"

#include "usb/eepromtext.h"

#include <cstring>
#include <utility>

namespace Marlix {

namespace {

constexpr std::size_t kIdentityFieldsEnd = 19;  // the day at 18 is the last field read

template <class T>
T fieldAt(const std::uint8_t* record, std::size_t offset) {
    T value{};
    // Copying bytes avoids an unaligned read, as the record may start at any address; the host's
    // byte order must match the record's.
    std::memcpy(&value, record + offset, sizeof value);
    return value;
}

}  // namespace

void copyIdentityRecord(const std::uint8_t* record, std::size_t size, DeviceInfo& info) {
    if (record == nullptr || size < kIdentityFieldsEnd)
        return;
    info.vendorId = fieldAt<std::uint16_t>(record, 2);
    info.serialNumber = fieldAt<std::uint32_t>(record, 4);
    const std::uint32_t year = fieldAt<std::uint16_t>(record, 14);
    const std::uint32_t month = fieldAt<std::uint16_t>(record, 16) & 0xFFu;
    const std::uint32_t day = record[18];
    // The date is packed as year, month, day from the high bits down: year 0x07E4, month 5 and day
    // 17 give 0x07E40511, so later dates compare greater.
    info.calibrationDate = year << 16 | month << 8 | day;
}

AbstractHardwareFX2::AbstractHardwareFX2(ObjectRef<FX2> controller)
    : AbstractHardwareUSB(ObjectRef<AbstractUSBIO>(controller->usbIo())), controller_(std::move(controller)) {
    deviceInfo().firmwareVersion = controller_->version();
    followRemovalOf(*controller_);
}

AbstractHardwareFX2::~AbstractHardwareFX2() {
    // This runs in the destructor body, while controller_ still holds its reference.
    stopFollowingRemovalOf(*controller_);
}

bool AbstractHardwareFX2::readTextRecord(std::string& text) {
    return readEepromText(*controller_, text);
}

bool AbstractHardwareFX2::writeTextRecord(std::string_view text) {
    return writeEepromText(*controller_, text);
}

}  // namespace Marlix
