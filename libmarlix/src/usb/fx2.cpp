/*
 * Drives an FX2 instrument by sending command packets over the USB transport and judging the
 * replies, whose byte 1 is a status with 0 for success. Short exchanges lock for themselves;
 * transfers with a data phase hold the controller lock from command to closing reply, since a
 * foreign packet in between would break the sequence. EEPROM access has its own commands, but
 * reads go over I2C while the event pipe is on, and writes do when the firmware answers so. The
 * constructor resets the chip and stores the firmware version before the object can be used.
 */
#include "usb/fx2.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "base/byteorder.h"
#include "base/exceptions.h"
#include "usb/fx2firmware.h"

namespace Marlix {
namespace {

enum : uint8_t {
    FX2_CMD_GET_INFO = 0x00,
    FX2_CMD_EEPROM_READ = 0x01,
    FX2_CMD_EEPROM_WRITE = 0x02,
    FX2_CMD_READ_DATA = 0x03,
    FX2_CMD_MEASUREMENT_SETUP = 0x05,
    FX2_CMD_STOP = 0x06,
    FX2_CMD_DATA_WRITE_END = 0x08,
    FX2_CMD_DATA_WRITE_BEGIN = 0x09,
    FX2_CMD_FORCE_TRIGGER = 0x0A,
    FX2_CMD_QUERY_PENDING = 0x0B,
    FX2_CMD_FPGA_CONFIGURE = 0x10,
    FX2_CMD_FPGA_READ = 0x11,
    FX2_CMD_FPGA_WRITE = 0x12,
    FX2_CMD_I2C = 0x20,
    FX2_CMD_GET_I2C_SPEED = 0x21,
    FX2_CMD_SET_I2C_SPEED = 0x22,
    FX2_CMD_WRITE_PERIPHERAL = 0x24,
    FX2_CMD_EVENT_PIPE_DISABLE = 0x30,
    FX2_CMD_EVENT_PIPE_ENABLE = 0x31,
    FX2_CMD_AUX_FLAG = 0x41,
};

// Three leading bytes, the last of them the reply's length, and four 16-bit version words: 3 + 4 *
// 2.
constexpr uint32_t kInfoLength = 11;
constexpr uint32_t kCommandPacketMax = 64;
constexpr uint32_t kI2cReadHeader = 3;   // the reply's {-, status, code}
constexpr uint32_t kI2cWriteHeader = 6;  // {0x20, device, flags, length}
constexpr uint32_t kPeripheralHeader = 3;
constexpr uint32_t kEepromSize = 4096;
constexpr uint32_t kTransferLengthMax = 65535;
constexpr uint32_t kFpgaLengthMax = 255;  // the command's length field is one byte
constexpr uint8_t kEepromWriteGoesOverI2c = 2;
constexpr auto kEepromFallbackPause = std::chrono::milliseconds(100);
constexpr auto kResetSettle = std::chrono::milliseconds(50);

// Assembles a command field by field; each append returns the packet, so a chain of calls reads in
// wire order. The byte order is chosen per field: FPGA, EEPROM and I2C fields go high byte first,
// sample positions low byte first.
class Packet {
  public:
    explicit Packet(uint8_t code) { bytes_.push_back(code); }
    Packet& byte(uint8_t value) {
        bytes_.push_back(value);
        return *this;
    }
    Packet& big16(uint16_t value) {
        writeBE16(grow(2), value);
        return *this;
    }
    Packet& big32(uint32_t value) {
        writeBE32(grow(4), value);
        return *this;
    }
    Packet& little(uint32_t value, std::size_t bytes) {
        ByteOrder::writeLittle(grow(bytes), value, bytes);
        return *this;
    }
    Packet& data(const void* source, uint32_t length) {
        const auto* bytes = static_cast<const uint8_t*>(source);
        bytes_.insert(bytes_.end(), bytes, bytes + length);
        return *this;
    }
    const uint8_t* bytes() const { return bytes_.data(); }
    uint32_t size() const { return static_cast<uint32_t>(bytes_.size()); }

  private:
    std::span<uint8_t> grow(std::size_t width) {
        bytes_.resize(bytes_.size() + width);
        return std::span(bytes_).last(width);
    }

    std::vector<uint8_t> bytes_;
};

uint16_t bigWordAt(const uint8_t* bytes) {
    return readBE16({bytes, 2});
}

// reply[1] is the status of the command and reply[2] the outcome on the bus. Bus outcomes 1 and 2
// become 2 and 3, and other nonzero ones become I2C_FAILED.
int i2cCodeOf(bool exchanged, const uint8_t* reply) {
    if (!exchanged || reply[1] != 0)
        return I2C_FAILED;
    switch (reply[2]) {
        case 0:
            return I2C_OK;
        case 1:
            return 2;
        case 2:
            return 3;
        default:
            return I2C_FAILED;
    }
}

}  // namespace

FX2::FX2(ObjectRef<AbstractUSBIOFX2> transport) : io_(std::move(transport)) {
    followRemovalOf(*io_);
    try {
        resetCpu();
        uint8_t info[kInfoLength] = {};
        if (!getInfo(info))
            throw EInitializationFailed("getInfo failed");
        uint64_t version = 0;
        // getInfo leaves the words in host order, the build at offset 3 and the major at offset 9.
        // Going from the major down, 1, 2, 3, 4 become 0x0001000200030004.
        for (int word = 3; word >= 0; --word) {
            uint16_t value = 0;
            std::memcpy(&value, &info[3 + 2 * word], sizeof value);
            version = version << 16 | value;
        }
        setVersion(version);
    } catch (...) {
        // The destructor does not run for a constructor that throws, so the removal link is undone
        // here.
        stopFollowingRemovalOf(*io_);
        throw;
    }
}

FX2::~FX2() {
    disableEventPipe();
    stopFollowingRemovalOf(*io_);
}

bool FX2::exchange(const uint8_t* command, uint32_t commandLength, uint8_t* reply, uint32_t replyLength) {
    const auto lock = lockController();
    return io_->writeRead(command, commandLength, reply, replyLength);
}

bool FX2::command(const uint8_t* command, uint32_t length) {
    // Starts as a failure, so a reply that leaves the status byte unwritten is not taken for
    // success.
    uint8_t reply[2] = {0xFF, 0xFF};
    return exchange(command, length, reply, sizeof reply) && reply[1] == 0;
}

// Takes no lock: it picks up the closing reply of a transfer whose caller must still hold the
// controller.
bool FX2::finalReply() {
    uint8_t reply[2] = {0xFF, 0xFF};
    return io_->readReply(reply, sizeof reply) && reply[1] == 0;
}

bool FX2::getInfo(uint8_t* info) {
    const auto lock = lockController();
    const uint8_t code = FX2_CMD_GET_INFO;
    if (!io_->writeRead(&code, 1, info, kInfoLength))
        return false;
    // info[2] is the reply's total length. For 15, the 4 bytes past the first 11 are drained; the
    // outcome is ignored, as the version words have already arrived.
    if (info[2] > kInfoLength) {
        // The rest of a longer reply would otherwise start the next command's reply.
        std::vector<uint8_t> rest(info[2] - kInfoLength);
        io_->readReply(rest.data(), static_cast<uint32_t>(rest.size()));
    }
    info[2] = kInfoLength;
    // The words arrive high byte first and are turned to host order in place; the constructor
    // relies on that.
    for (int word = 0; word < 4; ++word) {
        const uint16_t value = bigWordAt(&info[3 + 2 * word]);
        std::memcpy(&info[3 + 2 * word], &value, sizeof value);
    }
    return true;
}

void FX2::resetCpu() {
    const auto lock = lockController();
    setFx2Cpu(*io_, true);
    setFx2Cpu(*io_, false);
    // Slept under the lock, so no other thread's command can reach the chip while it settles.
    std::this_thread::sleep_for(kResetSettle);
}

bool FX2::configureFpga(const uint8_t* bitstream, uint32_t length) {
    if (length != 0 && bitstream == nullptr)
        return false;
    const auto lock = lockController();
    const Packet packet = Packet(FX2_CMD_FPGA_CONFIGURE).big32(length);
    // The device acknowledges the length, takes the bitstream, then reports the result. The &&
    // stops at the first failure, so no data follow a refused command.
    return command(packet.bytes(), packet.size()) && io_->bulkWrite(bitstream, length) && finalReply();
}

bool FX2::readFpga(uint16_t address, void* destination, uint32_t length) {
    if (length > kFpgaLengthMax || (length != 0 && destination == nullptr))
        return false;
    const Packet packet = Packet(FX2_CMD_FPGA_READ).big16(address).byte(static_cast<uint8_t>(length));
    std::vector<uint8_t> reply(length + 2, 0xFF);
    if (!exchange(packet.bytes(), packet.size(), reply.data(), static_cast<uint32_t>(reply.size())) || reply[1] != 0)
        return false;
    std::copy(reply.begin() + 2, reply.end(), static_cast<uint8_t*>(destination));
    return true;
}

bool FX2::writeFpga(uint16_t address, const void* source, uint32_t length) {
    if (length > kFpgaLengthMax || (length != 0 && source == nullptr))
        return false;
    const Packet packet =
        Packet(FX2_CMD_FPGA_WRITE).big16(address).byte(static_cast<uint8_t>(length)).data(source, length);
    return command(packet.bytes(), packet.size());
}

// Cuts a transfer at the page end: with 32-byte pages, address 50 and 100 bytes left give 32 - 18
// = 14, and the next chunk starts at 64. setEepromPageSize refuses 0, which would make this a
// division by zero.
uint32_t FX2::chunkAt(uint32_t address, uint32_t remaining) const {
    return std::min<uint32_t>(eepromPageSize_ - address % eepromPageSize_, remaining);
}

bool FX2::readEeprom(uint16_t address, void* destination, uint32_t length) {
    if (length > kTransferLengthMax || (length != 0 && destination == nullptr))
        return false;
    const auto lock = lockController();
    if (eventPipeEnabled_)
        return eepromReadOverI2c(address, static_cast<uint8_t*>(destination), length);
    const Packet packet = Packet(FX2_CMD_EEPROM_READ).big16(address).big16(static_cast<uint16_t>(length));
    return io_->writeCommand(packet.bytes(), packet.size()) && io_->bulkRead(destination, length) && finalReply();
}

bool FX2::eepromReadOverI2c(uint16_t address, uint8_t* destination, uint32_t length) {
    if (length > kEepromSize - address)
        return false;
    uint32_t at = address;
    for (uint32_t remaining = length; remaining != 0;) {
        const uint32_t chunk = chunkAt(at, remaining);
        uint8_t pointer[2];
        writeBE16(pointer, static_cast<uint16_t>(at));
        // Each address write and its read under one hold, so no other exchange moves the pointer between.
        const auto lock = lockController();
        if (i2cWrite(FX2_EEPROM_I2C_ADDRESS, pointer, sizeof pointer, false) != I2C_OK ||
            i2cRead(FX2_EEPROM_I2C_ADDRESS, destination, chunk, true) != I2C_OK)
            return false;
        at += chunk;
        destination += chunk;
        remaining -= chunk;
    }
    return true;
}

bool FX2::writeEeprom(uint16_t address, const void* source, uint32_t length) {
    if (length > kTransferLengthMax || (length != 0 && source == nullptr))
        return false;
    const auto* bytes = static_cast<const uint8_t*>(source);
    constexpr uint32_t kPiece = 32;
    auto lock = lockController();
    // With a page size other than 32, long data go in 32-byte pieces: 70 bytes become 32, 32 and
    // 6. A piece is never above 32, so the nested call does not split again. This hold is dropped
    // first to let other exchanges run between pieces, and pieces written before a failure stay
    // written.
    if (eepromPageSize_ != kPiece && length > kPiece) {
        lock.unlock();
        for (uint32_t done = 0; done < length; done += kPiece) {
            if (!writeEeprom(static_cast<uint16_t>(address + done), bytes + done, std::min(kPiece, length - done)))
                return false;
        }
        return true;
    }
    const Packet packet = Packet(FX2_CMD_EEPROM_WRITE).big16(address).big16(static_cast<uint16_t>(length));
    uint8_t reply[2] = {0xFF, 0xFF};
    if (!io_->writeRead(packet.bytes(), packet.size(), reply, sizeof reply))
        return false;
    // Status 0 means the device waits for the data; status 2 sends the same bytes over I2C
    // instead, before any data phase has begun.
    if (reply[1] == 0)
        return io_->bulkWrite(source, length) && finalReply();
    if (reply[1] != kEepromWriteGoesOverI2c)
        return false;
    lock.unlock();
    return eepromWriteOverI2c(address, bytes, length);
}

bool FX2::eepromWriteOverI2c(uint16_t address, const uint8_t* source, uint32_t length) {
    if (length > kEepromSize - address)
        return false;
    uint32_t at = address;
    for (uint32_t remaining = length; remaining != 0;) {
        uint32_t chunk = 0;
        {
            // Each chunk carries its own address, so other exchanges may run between chunks.
            const auto lock = lockController();
            // Cut under the lock that setEepromPageSize takes, so the page size cannot change
            // meanwhile. I2C EEPROMs commonly wrap a write that crosses a page end back to the
            // page's start, so a chunk must end there.
            chunk = chunkAt(at, remaining);
            Packet packet(static_cast<uint8_t>(at >> 8));
            packet.byte(static_cast<uint8_t>(at)).data(source, chunk);
            if (i2cWrite(FX2_EEPROM_I2C_ADDRESS, packet.bytes(), packet.size(), true) != I2C_OK)
                return false;
        }
        at += chunk;
        source += chunk;
        remaining -= chunk;
        // Gives the EEPROM time to store a chunk before the next one arrives; the pause runs
        // outside the lock.
        if (remaining != 0)
            std::this_thread::sleep_for(kEepromFallbackPause);
    }
    return true;
}

int FX2::i2cRead(uint16_t device, void* destination, uint32_t length, bool flag) {
    if ((length != 0 && destination == nullptr) || length > kCommandPacketMax - kI2cReadHeader)
        return I2C_FAILED;
    // Bit 0x04 marks a read. Bit 0x02 is set when flag is false, as it is in i2cWrite for the
    // address write of eepromReadOverI2c.
    const uint8_t flags = static_cast<uint8_t>(0x04 | (flag ? 0 : 0x02));
    const Packet packet = Packet(FX2_CMD_I2C).big16(device).byte(flags).big16(static_cast<uint16_t>(length));
    std::vector<uint8_t> reply(kI2cReadHeader + length, 0xFF);
    const int code = i2cCodeOf(exchange(packet.bytes(), packet.size(), reply.data(), static_cast<uint32_t>(reply.size())),
                               reply.data());
    if (code == I2C_OK)
        std::copy(reply.begin() + kI2cReadHeader, reply.end(), static_cast<uint8_t*>(destination));
    return code;
}

int FX2::i2cWrite(uint16_t device, const void* source, uint32_t length, bool flag) {
    if ((length != 0 && source == nullptr) || length > kCommandPacketMax - kI2cWriteHeader)
        return I2C_FAILED;
    const uint8_t flags = flag ? 0 : 0x02;
    const Packet packet =
        Packet(FX2_CMD_I2C).big16(device).byte(flags).big16(static_cast<uint16_t>(length)).data(source, length);
    uint8_t reply[3] = {0xFF, 0xFF, 0xFF};
    return i2cCodeOf(exchange(packet.bytes(), packet.size(), reply, sizeof reply), reply);
}

bool FX2::setupMeasurement(const uint8_t* record, uint32_t length) {
    if (record == nullptr || length == 0)
        return false;
    // Byte 0 of the record is a slot for the command code; it is filled in a copy, so the caller's
    // record stays as it was.
    std::vector<uint8_t> packet(record, record + length);
    packet[0] = FX2_CMD_MEASUREMENT_SETUP;
    return command(packet.data(), length);
}

bool FX2::forceTrigger() {
    return simpleCommand(FX2_CMD_FORCE_TRIGGER);
}

bool FX2::stopMeasurement() {
    return simpleCommand(FX2_CMD_STOP);
}

bool FX2::isMeasurementPending() {
    const uint8_t code = FX2_CMD_QUERY_PENDING;
    uint8_t reply[3] = {0xFF, 0xFF, 0};
    // A failed exchange also gives false, so false alone does not prove that the measurement has
    // ended.
    return exchange(&code, 1, reply, sizeof reply) && reply[1] == 0 && reply[2] != 0;
}

bool FX2::readData(uint8_t channel, uint32_t firstSample, uint32_t sampleCount, uint8_t bytesPerSample,
                   void* destination) {
    // Multiplied in 64 bits: 0x80000000 samples of 2 bytes would come to 0 in 32 bits.
    const uint64_t bytes = uint64_t{sampleCount} * bytesPerSample;
    if (bytes > UINT32_MAX || (bytes != 0 && destination == nullptr))
        return false;
    const Packet packet =
        Packet(FX2_CMD_READ_DATA).byte(channel).little(firstSample, 4).little(sampleCount, 4).byte(bytesPerSample);
    const auto lock = lockController();
    uint8_t reply[2];
    // The reply's status is not examined: the data came or the pipe failed.
    return io_->writeCommand(packet.bytes(), packet.size()) &&
           io_->readDataPipe(destination, static_cast<uint32_t>(bytes)) && io_->readReply(reply, sizeof reply);
}

bool FX2::writeDataBlockWith(const uint8_t* begin, uint32_t beginLength, const void* data, uint32_t length) {
    if (length != 0 && data == nullptr)
        return false;
    const auto lock = lockController();
    // The end command goes out only after the data write succeeded; a failed begin or data phase
    // skips it.
    return command(begin, beginLength) && io_->writeDataPipe(data, length) && simpleCommand(FX2_CMD_DATA_WRITE_END);
}

bool FX2::writeDataBlock(const void* data, uint32_t length) {
    const uint8_t begin = FX2_CMD_DATA_WRITE_BEGIN;
    return writeDataBlockWith(&begin, 1, data, length);
}

// Both numbers go out as three bytes, low byte first, so only their low 24 bits count: 0x012345
// becomes 45 23 01.
bool FX2::writeDataBlockAt(uint32_t first, uint32_t second, const void* data, uint32_t length) {
    // The two trailing bytes are not set by the library.
    const Packet begin = Packet(FX2_CMD_DATA_WRITE_BEGIN).little(first, 3).little(second, 3).byte(0).byte(0);
    return writeDataBlockWith(begin.bytes(), begin.size(), data, length);
}

bool FX2::getI2cSpeed(double* hertz) {
    const uint8_t code = FX2_CMD_GET_I2C_SPEED;
    uint8_t reply[3] = {0xFF, 0xFF, 0};
    if (!exchange(&code, 1, reply, sizeof reply) || reply[1] != 0)
        return false;
    if (hertz != nullptr)
        *hertz = reply[2] * 100000.0;
    return true;
}

bool FX2::setI2cSpeed(double hertz) {
    // Only two speeds are sent, in units of 100 kHz: 4 from 400000 Hz upwards, 1 for anything
    // below, 399999 included.
    const uint8_t packet[2] = {FX2_CMD_SET_I2C_SPEED, static_cast<uint8_t>(hertz >= 400000.0 ? 4 : 1)};
    return command(packet, sizeof packet);
}

bool FX2::writePeripheral(uint8_t target, const void* data, uint32_t length) {
    if (length > kCommandPacketMax - kPeripheralHeader || (length != 0 && data == nullptr))
        return false;
    const Packet packet = Packet(FX2_CMD_WRITE_PERIPHERAL).byte(target).byte(static_cast<uint8_t>(length)).data(data, length);
    uint8_t reply[3] = {0xFF, 0xFF, 0xFF};
    return exchange(packet.bytes(), packet.size(), reply, sizeof reply) && reply[1] == 0 && reply[2] == 0;
}

bool FX2::setAuxiliaryFlag(uint8_t value) {
    const uint8_t packet[2] = {FX2_CMD_AUX_FLAG, value};
    return command(packet, sizeof packet);
}

bool FX2::enableEventPipe() {
    const auto lock = lockController();
    if (eventPipeEnabled_ || !io_->startEventPipe())
        return false;
    // The transport's side was started first, so that it is ready when the device begins to send.
    // The flag, which also switches readEeprom to I2C, is set only once the device accepts.
    eventPipeEnabled_ = simpleCommand(FX2_CMD_EVENT_PIPE_ENABLE);
    return eventPipeEnabled_;
}

bool FX2::disableEventPipe() {
    const auto lock = lockController();
    // Reverses the order of enabling: the device is told first, then the transport's side stops.
    // If either step fails the flag stays set, so a later call tries both again.
    if (!eventPipeEnabled_ || !simpleCommand(FX2_CMD_EVENT_PIPE_DISABLE))
        return false;
    const bool stopped = io_->stopEventPipe();
    if (stopped)
        eventPipeEnabled_ = false;
    return stopped;
}

void FX2::setEepromPageSize(uint16_t size) {
    // Sizes outside 1 to 32 are ignored and the old page size stays.
    if (size < 1 || size > 32)
        return;
    const auto lock = lockController();
    eepromPageSize_ = size;
}

// The raw path: true means only that the transport exchanged the bytes, and the caller has to
// judge the status in the reply.
bool FX2::transact(const void* command, uint32_t commandLength, void* reply, uint32_t replyLength) {
    const auto lock = lockController();
    return io_->writeRead(command, commandLength, reply, replyLength);
}

}  // namespace Marlix
