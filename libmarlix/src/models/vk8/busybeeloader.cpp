/*
 * Brings the board units' firmware up to the required versions. An image is first cut into address
 * and data records; constructing a loader then selects the unit, opens its programming interface,
 * erases it, writes the records and restarts it. The update walks a table of the five units,
 * compares versions read over I2C and builds a temporary loader for each one that needs it.
 * Because the constructor does all the work, the units are programmed strictly one after another.
 */
#include "models/vk8/busybeeloader.h"

#include <utility>

#include "base/numberutils.h"
#include "models/vk8/busybeeunit.h"
#include "usb/embeddedimages.h"

namespace Marlix {
namespace {

constexpr std::size_t kRecordSize = 22;
constexpr std::size_t kRecordDataMax = 16;
constexpr std::size_t kRecordDataAt = 5;
constexpr std::uint8_t kDataRecord = 0;
constexpr std::uint8_t kEndRecord = 1;

}  // namespace

std::vector<BusyBeeRecord> parseBusyBeeImage(std::span<const std::uint8_t> image) {
    std::vector<BusyBeeRecord> records;
    // A trailing piece shorter than 22 bytes is ignored. Byte 0 of a record is the length, bytes 2
    // and 3 the address, byte 4 the type, and data starts at byte 5.
    for (std::size_t at = 0; at + kRecordSize <= image.size(); at += kRecordSize) {
        const auto record = image.subspan(at, kRecordSize);
        const std::uint8_t length = record[0];
        const std::uint8_t type = record[4];
        // The length is checked before the type, so an oversized record ends the walk whatever its
        // type. This also keeps the data within the record, as 5 + 16 is below 22.
        if (type == kEndRecord || length > kRecordDataMax)
            break;
        if (type != kDataRecord || length == 0)
            continue;
        const auto data = record.subspan(kRecordDataAt, length);
        // The address is stored low byte first: 0x00, 0xFA gives 0xFA00.
        records.push_back({static_cast<std::uint16_t>(record[2] | record[3] << 8), {data.begin(), data.end()}});
    }
    return records;
}

BusyBeeLoader::BusyBeeLoader(BusyBeeBus bus, std::span<const std::uint8_t> image, std::uint16_t flashAddressCell,
                             std::uint8_t addressByte, std::uint32_t unit)
    : bus_(std::move(bus)), records_(parseBusyBeeImage(image)) {
    // Selection has to come first, since every later packet goes to the selected unit.
    bus_.select(unit);
    BusyBeeUnit port(bus_);
    // identify resets the unit before asking for the id; the id is then read again without a
    // reset, and that second value is the one kept.
    deviceId_ = port.identify();
    deviceId_ = port.readValue(kBusyBeeDeviceIdRegister);
    revision_ = port.readValue(kBusyBeeRevisionRegister);
    port.enableProgramming(deviceId_);
    // The erase has to precede the writes, or it would wipe them.
    port.erase();
    for (const BusyBeeRecord& record : records_)
        port.writeBlock(record.address, record.data);
    // The images are shared by several units, so the address byte is written separately, after the
    // records.
    port.writeBlock(flashAddressCell, std::span(&addressByte, 1));
    bus_.send(BusyBeeCommand().start());
    bus_.deselect();
}

BusyBeeImages builtInBusyBeeImages() {
    return {busyBeeChannelImage, busyBeeMainImage};
}

void updateBusyBees(const ObjectRef<FX3>& controller, const BusyBeeImages& images) {
    struct UnitImage {
        std::uint16_t address;
        std::uint32_t unit;
        std::span<const std::uint8_t> image;
        std::uint64_t required;
    };
    const UnitImage units[] = {
        {kChannelUnitAddressVK8, 1, images.channel, kRequiredChannelUnitVersion},
        {kChannelUnitAddressVK8 + 1, 2, images.channel, kRequiredChannelUnitVersion},
        {kChannelUnitAddressVK8 + 2, 3, images.channel, kRequiredChannelUnitVersion},
        {kChannelUnitAddressVK8 + 3, 4, images.channel, kRequiredChannelUnitVersion},
        {kMainUnitAddressVK8, 5, images.main, kRequiredMainUnitVersion},
    };
    for (const UnitImage& each : units) {
        // A version that could not be read enters the comparison as 0.
        if (!Common::isVersionCompatible(each.required, readBusyBeeVersion(*controller, each.address)))
            BusyBeeLoader(BusyBeeBus(controller), each.image, kBusyBeeAddressCell,
                          static_cast<std::uint8_t>(each.address), each.unit);
    }
}

}  // namespace Marlix
