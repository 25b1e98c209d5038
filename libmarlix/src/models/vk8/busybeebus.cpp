/*
 * Carries instruction items to the board units and their answers back. A command object collects
 * items in one byte buffer, the bus wraps that buffer in a packet and sends it to whichever unit
 * was selected before, and answers are then fetched byte by byte through the status and data
 * registers. Selection is state held in the FPGA, so a caller has to select before sending and
 * deselect afterwards. Version reading takes another path, the controller's I2C, and needs no
 * selection.
 */
#include "models/vk8/busybeebus.h"

#include <array>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "models/vk8/spipacketsvk8.h"

namespace Marlix {
namespace {

constexpr std::uint16_t kSelectRegister = 3;
constexpr std::uint16_t kStatusRegister = 20;
constexpr std::uint16_t kDataRegister = 21;
constexpr std::uint8_t kBusyBit = 0x01;
constexpr std::uint32_t kPollsPerByte = 100;
constexpr std::uint8_t kVersionRegister = 16;

}  // namespace

// Each item method appends to the buffer and returns the object, so chained items travel in one
// packet in call order.
BusyBeeCommand& BusyBeeCommand::start() {
    bytes_.push_back(0x04);
    return *this;
}

BusyBeeCommand& BusyBeeCommand::statusRequest() {
    bytes_.push_back(0x02);
    return *this;
}

BusyBeeCommand& BusyBeeCommand::setValue(std::uint8_t value) {
    bytes_.insert(bytes_.end(), {0x03, value});
    return *this;
}

BusyBeeCommand& BusyBeeCommand::write(std::span<const std::uint8_t> data) {
    if (data.empty() || data.size() > 4)
        throw std::invalid_argument("BusyBeeCommand::write takes 1 to 4 bytes");
    // The length travels as count minus one, so 1 to 4 bytes are announced as 0 to 3, followed by
    // the data itself.
    bytes_.insert(bytes_.end(), {0x01, static_cast<std::uint8_t>(data.size() - 1)});
    bytes_.insert(bytes_.end(), data.begin(), data.end());
    return *this;
}

// The count travels minus one as in write, so read(1) appends 0x00, 0x00. A count of 0 would wrap
// to 255.
BusyBeeCommand& BusyBeeCommand::read(std::uint8_t count) {
    bytes_.insert(bytes_.end(), {0x00, static_cast<std::uint8_t>(count - 1)});
    return *this;
}

BusyBeeBus::BusyBeeBus(const ObjectRef<FX3>& controller) : controller_(controller) {}

bool BusyBeeBus::select(std::uint32_t unit) {
    if (unit < 1 || unit > kBusyBeeUnits)
        return false;
    // One bit per unit: unit 1 writes 0x01, unit 5 writes 0x10.
    return controller_->writeFpga8(kSelectRegister, static_cast<std::uint8_t>(1U << (unit - 1)));
}

bool BusyBeeBus::deselect() {
    return controller_->writeFpga8(kSelectRegister, 0);
}

bool BusyBeeBus::send(std::span<const std::uint8_t> data) {
    if (data.size() > kBusyBeeDataMax)
        return false;
    // The items start after an 8-byte header, and the buffer is zero-filled so that unused header
    // bytes and the padding go out as 0.
    std::vector<std::uint8_t> packet(alignUp4Min32(static_cast<std::uint32_t>(data.size() + 8)), 0);
    packet[0] = 0x66;
    packet[1] = 0x04;
    // The length counts the items alone, without header or padding; the 247-byte limit keeps it
    // within this one byte.
    packet[2] = static_cast<std::uint8_t>(data.size());
    packet[3] = 0x14;
    packet[4] = 0x40;
    std::copy(data.begin(), data.end(), packet.begin() + 8);
    return controller_->usbIo()->bulkWrite(packet.data(), static_cast<std::uint32_t>(packet.size()));
}

// Fills out one byte at a time, and each byte gets its own allowance of polls. With a pause of 100
// microseconds a silent unit costs at least 10 ms before the call gives up. An empty span returns
// true without touching the bus.
bool BusyBeeBus::receive(std::span<std::uint8_t> out, std::uint32_t pauseMicroseconds) {
    bool result = true;
    for (std::uint8_t& byte : out) {
        bool idle = false;
        for (std::uint32_t poll = 0; poll < kPollsPerByte && !idle; ++poll) {
            std::this_thread::sleep_for(std::chrono::microseconds(pauseMicroseconds));
            std::uint8_t status = 0;
            // The read stands left of && so that it still runs after an earlier failure, while
            // that failure stays in the result.
            result = controller_->readFpga8(kStatusRegister, &status) && result;
            // The last poll may not end the wait: a unit still busy after 99 is given up on.
            idle = (status & kBusyBit) == 0 && poll + 1 < kPollsPerByte;
        }
        if (!idle)
            return false;
        result = controller_->readFpga8(kDataRegister, &byte) && result;
    }
    return result;
}

bool resetBusyBees(const ObjectRef<FX3>& controller) {
    BusyBeeBus bus(controller);
    for (std::uint32_t unit = 1; unit <= kBusyBeeUnits; ++unit)
        if (!bus.select(unit) || !bus.send(BusyBeeCommand().start()) || !bus.deselect())
            return false;
    // One pause after the last unit serves all five.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

std::uint64_t readBusyBeeVersion(AbstractFX& controller, std::uint16_t address) {
    std::uint32_t word = 0;
    if (controller.i2cReadRegister32(address, kVersionRegister, &word) != I2C_OK)
        return 0;
    // The word holds the bytes in bus order.
    std::array<std::uint8_t, 4> bytes{};
    // Copying the memory instead of shifting the word keeps bus order whatever the host's byte
    // order.
    std::memcpy(bytes.data(), &word, bytes.size());
    std::uint64_t version = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i)
        version |= std::uint64_t{bytes[i]} << (16 * i);
    return version;
}

}  // namespace Marlix
