// The identity record of an FX2 instrument's EEPROM: read only within the record, little-endian
// fields at fixed offsets, and nothing but vendor id, serial number and calibration date changed;
// a record too short for them changes nothing.
#include <cstring>
#include <vector>

#include "support/fuzzsupport.h"
#include "usbhardware/hardwarefx2.h"

namespace {

constexpr std::size_t kFieldsEnd = 19;

uint32_t littleEndian(const std::vector<std::uint8_t>& bytes, std::size_t at, std::size_t length) {
    uint32_t value = 0;
    for (std::size_t i = length; i-- > 0;)
        value = value << 8 | bytes[at + i];
    return value;
}

Marlix::DeviceInfo marked() {
    Marlix::DeviceInfo info;
    info.serialNumber = 0xA5A5A5A5;
    info.vendorId = 0x5A5A5A5A;
    info.calibrationDate = 0x12345678;
    info.productId = 77;
    info.name = "unchanged";
    info.firmwareVersion = 0x0102030405060708;
    return info;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Exactly the record's room, so that a read past its end is an overflow the sanitizer sees.
    const std::vector<std::uint8_t> record(data, data + size);
    Marlix::DeviceInfo info = marked();
    Marlix::copyIdentityRecord(record.empty() ? nullptr : record.data(), record.size(), info);

    Marlix::DeviceInfo expected = marked();
    if (record.size() >= kFieldsEnd) {
        expected.vendorId = littleEndian(record, 2, 2);
        expected.serialNumber = littleEndian(record, 4, 4);
        expected.calibrationDate = littleEndian(record, 14, 2) << 16 | record[16] << 8 | record[18];
    }
    Fuzz::Require(info.vendorId == expected.vendorId, "the vendor id is the word at 2, or unchanged");
    Fuzz::Require(info.serialNumber == expected.serialNumber, "the serial number is the long at 4, or unchanged");
    Fuzz::Require(info.calibrationDate == expected.calibrationDate,
                  "the calibration date is year, month and day at 14, 16 and 18, or unchanged");
    Fuzz::Require(info.productId == expected.productId && info.name == expected.name &&
                      info.firmwareVersion == expected.firmwareVersion,
                  "nothing else changes");
    return 0;
}
