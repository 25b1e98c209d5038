/*
 * Builds the two descriptions of an instrument that the driver hands out: the device path as text
 * and a fixed 36-byte information record. Both are worked out from the InstrumentConfig on each
 * call, and nothing is kept between calls.
 */
#include "emulator/instrument.h"

#include <cctype>
#include <cstdio>

#include "emulator/byteorder.h"
#include "usb/usbinterfaceguids.h"

namespace Marlix::Emulator {
namespace {

// The driver's records are little-endian.
void putWord(uint8_t* at, uint16_t value) {
    writeLE16({at, 2}, value);
}

// The GUID's first three fields lie little-endian in memory, so their bytes are printed in
// reverse, while the last eight follow in stored order. The text takes 38 characters and a
// terminator, which the 40 bytes hold.
std::string guidText(const InterfaceClassGuid& guid) {
    char text[40];
    std::snprintf(text, sizeof text, "{%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x}", guid[3],
                  guid[2], guid[1], guid[0], guid[5], guid[4], guid[7], guid[6], guid[8], guid[9], guid[10], guid[11],
                  guid[12], guid[13], guid[14], guid[15]);
    return text;
}

// Words the driver fills as it likes: the library stores them and never reads their meaning.
constexpr uint16_t kDriverInfoWord = 0x0001;
constexpr uint16_t kDriverInfoLowWord = 0x0000;
constexpr uint16_t kDriverInfoTrailer = 0x0000;

}  // namespace

std::string devicePath(const InstrumentConfig& instrument, bool upperCase) {
    char head[40];
    std::snprintf(head, sizeof head, "\\\\?\\usb#vid_%04x&pid_%04x#", instrument.vendorId, instrument.productId);
    // The index wraps around the table's size, so an interface class past the end still picks an
    // entry instead of making at() throw.
    std::string path = head + instrument.serialNumber + "#" +
                       guidText(usbInterfaceGuids.at(instrument.interfaceClass % usbInterfaceGuids.size()));
    // The case applies to the whole path, serial number included. The cast to unsigned char is
    // needed because these functions are undefined for negative values.
    for (char& c : path)
        c = static_cast<char>(upperCase ? std::toupper(static_cast<unsigned char>(c))
                                        : std::tolower(static_cast<unsigned char>(c)));
    return path;
}

std::array<uint8_t, kDriverInformationLength> driverInformation(const InstrumentConfig& instrument) {
    std::array<uint8_t, kDriverInformationLength> info{};
    putWord(&info[0], kDriverInformationLength);
    // The lowest word goes first: the default version is stored as 0, 0, 1, 8 at offsets 2, 4, 6
    // and 8.
    for (int word = 0; word < 4; ++word)
        putWord(&info[2 + 2 * word], static_cast<uint16_t>(instrument.driverVersion >> (16 * word)));
    putWord(&info[10], kDriverInfoWord);
    putWord(&info[12], instrument.packetSize);
    putWord(&info[14], kDriverInfoLowWord);
    // The standard USB device descriptor, 18 bytes.
    uint8_t* descriptor = &info[16];
    // The bytes not set here keep the zero from the array's initialisation: subclass, protocol,
    // and the manufacturer and product string indices.
    descriptor[0] = 18;  // bLength
    descriptor[1] = 1;   // bDescriptorType: device
    putWord(&descriptor[2], instrument.usbVersion);
    descriptor[4] = instrument.deviceClass;
    descriptor[7] = 64;  // bMaxPacketSize0
    putWord(&descriptor[8], instrument.vendorId);
    putWord(&descriptor[10], instrument.productId);
    putWord(&descriptor[12], instrument.bcdDevice);
    // A string index of 0 tells the host that the device has no such string.
    descriptor[16] = instrument.serialNumber.empty() ? 0 : 3;  // iSerialNumber
    descriptor[17] = 1;                                         // bNumConfigurations
    putWord(&info[34], kDriverInfoTrailer);
    return info;
}

}  // namespace Marlix::Emulator
