/*
 * Drives a running FX3 through vendor requests and a bulk pipe, and answers header, text and
 * signature queries from a copy of the EEPROM in memory. The constructor fills that copy with the
 * header and the two areas it points to, and writeEeprom updates it after each chunk that read
 * back correctly. Exchanges of several steps hold the controller lock, so that packets and replies
 * of different callers do not mix. Methods that hold the lock call others that take it again, so
 * it has to be re-entrant.
 */
#include "usb/fx3.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "base/byteorder.h"
#include "base/checksums.h"
#include "base/exceptions.h"
#include "cipher/instrumentkey.h"
#include "cipher/rsa.h"
#include "usb/eepromtext.h"

namespace Marlix {
namespace {

constexpr uint32_t kRegisterMax = 255;
constexpr uint32_t kReadPacketSize = 32;
constexpr uint32_t kDigestSize = 32;
constexpr auto kPollPause = std::chrono::milliseconds(1);

uint16_t littleWordAt(const uint8_t* bytes) {
    return readLE16({bytes, 2});
}

// Gives the next multiple of 4: 5 becomes 8, and 8 stays 8.
uint32_t roundUpTo4(uint32_t length) {
    return (length + 3) & ~3U;
}

// Where an area of the header lies in the mirror; false when it does not lie wholly inside.
bool areaFits(uint32_t address, uint32_t length) {
    // The sum is taken in 64 bits so that it cannot wrap. An area may end exactly at the mirror's
    // end: address 65535 with length 1 fits, with length 2 it does not.
    return uint64_t{address} + length <= kFx3MirrorSize;
}

}  // namespace

// Needs 80 readable bytes, since the last field lies at offset 78. From address 128 that ends at
// 208, which is just what the constructor reads first.
Fx3EepromHeader Fx3EepromHeader::at(const uint8_t* bytes) {
    Fx3EepromHeader header;
    header.marker = littleWordAt(bytes);
    header.dataAddress = littleWordAt(bytes + 8);
    header.dataLength = littleWordAt(bytes + 10);
    std::copy_n(bytes + 12, kFx3SignatureSize, header.signature.begin());
    header.textAddress = littleWordAt(bytes + 76);
    header.textLength = littleWordAt(bytes + 78);
    return header;
}

FX3::FX3(ObjectRef<AbstractUSBIOFX3> transport) : io_(std::move(transport)) {
    followRemovalOf(*io_);
    try {
        setStandby(0);
        // A failed read does not stop construction; it leaves the version at 0.
        readVersion();
        setI2cSpeed(1000000.0);
        // The mirror gets its full size before any read, because readArea writes straight into it
        // and header() reads at a fixed offset. Parts that are not read keep 0xFF.
        mirror_.assign(kFx3MirrorSize, 0xFF);
        if (!readEeprom(0, mirror_.data(), kFx3FirstRead))
            throw EInvalidEeprom("Failed to read EEPROM!");
        const Fx3EepromHeader found = header();
        if (found.marker == 0xFFFF)
            throw EInvalidEeprom("Invalid EEPROM header!");
        // readArea also refuses a zero length and an area past the mirror's end, so a header that
        // names no text or no data fails here.
        if (!readArea(found.textAddress, found.textLength) || !readArea(found.dataAddress, found.dataLength))
            throw EInvalidEeprom("Failed to read EEPROM!");
    } catch (...) {
        // A destructor does not run when its constructor throws, so the following of the
        // transport's removal is ended here.
        stopFollowingRemovalOf(*io_);
        throw;
    }
}

FX3::~FX3() {
    setStandby(1);
    stopFollowingRemovalOf(*io_);
}

bool FX3::readArea(uint16_t address, uint16_t length) {
    // Checked before the read, so that nothing lands beyond the mirror.
    return length != 0 && areaFits(address, length) && readEeprom(address, mirror_.data() + address, length);
}

Fx3EepromHeader FX3::header() {
    const auto lock = lockController();
    return Fx3EepromHeader::at(mirror_.data() + kFx3HeaderAddress);
}

bool FX3::request(uint8_t code, uint16_t value, uint16_t index) {
    const auto lock = lockController();
    return io_->vendorRequestOut(code, value, index, nullptr, 0);
}

bool FX3::readVersion() {
    const auto lock = lockController();
    uint8_t reply[8] = {};
    if (!io_->vendorRequestIn(FX3_REQ_GET_VERSION, 0, 0, reply, sizeof reply)) {
        setVersion(0);
        return false;
    }
    // The reply holds four little-endian words, lowest first. Starting with word 3 moves it to the
    // top 16 bits: words 1, 2, 3, 4 give 0x0004000300020001.
    uint64_t version = 0;
    for (int word = 3; word >= 0; --word)
        version = version << 16 | littleWordAt(&reply[2 * word]);
    setVersion(version);
    return true;
}

bool FX3::setStandby(uint16_t value) {
    return request(FX3_REQ_SET_STANDBY, value);
}

void FX3::resetDevice() {
    request(FX3_REQ_RESET);
}

bool FX3::stopStream() {
    return request(FX3_REQ_STOP_STREAM);
}

bool FX3::sendShutdown() {
    return request(FX3_REQ_SHUTDOWN);
}

bool FX3::setI2cSpeed(double hertz) {
    uint8_t data[4];
    // The speed travels as whole hertz in 32 bits, little-endian: 400000 goes out as 80 1A 06 00.
    writeLE32(data, static_cast<uint32_t>(std::round(hertz)));
    return io_->vendorRequestOut(FX3_REQ_SET_I2C_SPEED, 0, 0, data, sizeof data);
}

bool FX3::getI2cSpeed(double* hertz) {
    uint8_t data[4] = {};
    const bool ok = io_->vendorRequestIn(FX3_REQ_GET_I2C_SPEED, 0, 0, data, sizeof data);
    const uint32_t speed = readLE32(data);
    if (hertz != nullptr)
        *hertz = ok ? static_cast<double>(speed) : 0.0;
    return ok;
}

bool FX3::bulkRead(void* destination, uint32_t length) {
    const auto lock = lockController();
    return io_->bulkRead(destination, length);
}

bool FX3::bulkWrite(const void* source, uint32_t length) {
    const auto lock = lockController();
    return io_->bulkWrite(source, length);
}

// Polls until at least one bit of the mask is set. The first poll goes out at once and each later
// one after a pause of 1 ms, so 300 polls without the bit take at least 299 ms. A failed request
// ends the wait immediately. The lock is taken for each poll and not for the pause, which lets
// other threads in unless the caller holds it, as configureFpga does.
bool FX3::waitStatus(uint8_t mask) {
    for (uint32_t poll = 0; poll < kPollCount; ++poll) {
        if (poll != 0)
            std::this_thread::sleep_for(kPollPause);
        uint8_t status = 0;
        {
            const auto lock = lockController();
            if (!io_->vendorRequestIn(FX3_REQ_GET_STATUS, 0, 0, &status, 1))
                return false;
        }
        if ((status & mask) != 0)
            return true;
    }
    return false;
}

bool FX3::configureFpga(const uint8_t* bitstream, uint32_t length) {
    const auto lock = lockController();
    uint8_t size[4];
    writeLE32(size, length);
    // The chain keeps the order: the bitstream is sent only after the begin bit has come up, and
    // the end request only after the bitstream was reported done. The first failure or timeout
    // skips the rest.
    return io_->vendorRequestOut(FX3_REQ_FPGA_BEGIN, 0, 0, size, sizeof size) && waitStatus(kFx3StatusFpgaBegun) &&
           io_->bulkWrite(bitstream, length) && waitStatus(kFx3StatusBitstreamDone) &&
           io_->vendorRequestOut(FX3_REQ_FPGA_END, 0, 0, nullptr, 0) && waitStatus(kFx3StatusFpgaEnded);
}

std::vector<uint8_t> FX3::CmdWriteFPGA8(bool write, uint8_t address, const void* data, uint8_t length) {
    // A read packet has 32 bytes. A write packet has 4 bytes of header and the data rounded up to
    // 4, but never less than 32: 5 data bytes need 12 and go out as 32, while 30 give 36.
    const uint32_t size = write ? std::max(kReadPacketSize, 4 + roundUpTo4(length)) : kReadPacketSize;
    std::vector<uint8_t> packet(size, 0);
    packet[0] = write ? 'w' : 'r';
    packet[1] = address;
    packet[2] = length;
    packet[3] = length > 1 ? 1 : 0;
    if (write && length != 0)
        std::memcpy(packet.data() + 4, data, length);
    return packet;
}

bool FX3::readFpga(uint16_t address, void* destination, uint32_t length) {
    // Address and length each travel in one byte of the packet, so larger values are refused
    // before the casts would turn 256 into 0.
    if (address > kRegisterMax || length > kRegisterMax)
        return false;
    const auto packet = CmdWriteFPGA8(false, static_cast<uint8_t>(address), nullptr, static_cast<uint8_t>(length));
    // Held over the request and its reply, so that another locked exchange cannot take the reply.
    const auto lock = lockController();
    if (!io_->bulkWrite(packet.data(), static_cast<uint32_t>(packet.size())))
        return false;
    // The reply is read in multiples of 4. For 5 bytes, 8 are read into a buffer and 5 copied on,
    // so the caller's memory is not overrun; a length of 8 is read directly.
    const uint32_t rounded = roundUpTo4(length);
    if (rounded == length)
        return io_->bulkRead(destination, length);
    std::vector<uint8_t> buffer(rounded);
    if (!io_->bulkRead(buffer.data(), rounded))
        return false;
    std::memcpy(destination, buffer.data(), length);
    return true;
}

bool FX3::writeFpga(uint16_t address, const void* source, uint32_t length) {
    if (address > kRegisterMax || length > kRegisterMax)
        return false;
    const auto packet = CmdWriteFPGA8(true, static_cast<uint8_t>(address), source, static_cast<uint8_t>(length));
    const auto lock = lockController();
    return io_->bulkWrite(packet.data(), static_cast<uint32_t>(packet.size()));
}

bool FX3::readEeprom(uint16_t address, void* destination, uint32_t length) {
    if (destination == nullptr || length == 0)
        return false;
    auto* bytes = static_cast<uint8_t*>(destination);
    const auto lock = lockController();
    for (uint32_t done = 0; done < length;) {
        // 5000 bytes are read as 2048, 2048 and 904. When a later chunk fails, the earlier ones
        // are already in the destination.
        const uint32_t chunk = std::min(kFx3EepromChunk, length - done);
        if (!io_->vendorRequestIn(FX3_REQ_EEPROM, FX3_EEPROM_I2C_VALUE, static_cast<uint16_t>(address + done),
                                  bytes + done, chunk))
            return false;
        done += chunk;
    }
    return true;
}

bool FX3::writeEeprom(uint16_t address, const void* source, uint32_t length) {
    if (source == nullptr || length == 0)
        return false;
    const auto* bytes = static_cast<const uint8_t*>(source);
    const auto lock = lockController();
    double before = 0;
    // The chunks are written at 400 kHz. The earlier speed is set again after the last one, and a
    // failure to do so makes the whole call false.
    if (!getI2cSpeed(&before) || !setI2cSpeed(400000.0))
        return false;
    std::vector<uint8_t> readBack(kFx3EepromChunk);
    for (uint32_t done = 0; done < length;) {
        const uint32_t chunk = std::min(kFx3EepromChunk, length - done);
        const auto at = static_cast<uint16_t>(address + done);
        std::vector<uint8_t> data(bytes + done, bytes + done + chunk);
        bool equal = false;
        // A chunk that reads back differently is written again, up to four attempts in all; a
        // failed request is not repeated.
        for (int attempt = 0; attempt < 4 && !equal; ++attempt) {
            if (!io_->vendorRequestOut(FX3_REQ_EEPROM, FX3_EEPROM_I2C_VALUE, at, data.data(), chunk) ||
                !io_->vendorRequestIn(FX3_REQ_EEPROM, FX3_EEPROM_I2C_VALUE, at, readBack.data(), chunk))
                return false;
            equal = std::equal(data.begin(), data.end(), readBack.begin());
        }
        // The mirror is updated only past this point, so it takes no bytes the device did not
        // return equal. Chunks before a failing one stay written in both.
        if (!equal)
            return false;
        // The mirror takes what fits; an address past the mirror's end wraps like the device's.
        for (uint32_t i = 0; i < chunk; ++i)
            mirror_[(uint32_t{at} + i) % kFx3MirrorSize] = data[i];
        done += chunk;
    }
    return setI2cSpeed(before);
}

int FX3::i2cRead(uint16_t device, void* destination, uint32_t length, bool) {
    const auto lock = lockController();
    // Only the low 7 bits of the device number are sent: 0xD0 goes out as 0x50. The flag has no
    // effect here.
    return io_->vendorRequestIn(FX3_REQ_I2C, 0, device & 0x7F, destination, length) ? I2C_OK : I2C_FAILED;
}

int FX3::i2cWrite(uint16_t device, const void* source, uint32_t length, bool) {
    const auto lock = lockController();
    std::vector<uint8_t> data(static_cast<const uint8_t*>(source), static_cast<const uint8_t*>(source) + length);
    return io_->vendorRequestOut(FX3_REQ_I2C, 0, device & 0x7F, data.data(), length) ? I2C_OK : I2C_FAILED;
}

bool FX3::readTextRecord(std::string& text) {
    const auto lock = lockController();
    const Fx3EepromHeader found = header();
    // The check uses the full record size and not the header's text length, because the parser is
    // given a whole record.
    if (!areaFits(found.textAddress, kEepromTextRecordSize))
        return false;
    return parseEepromTextRecord(ConstEepromTextRecord(mirror_.data() + found.textAddress, kEepromTextRecordSize),
                                 text);
}

bool FX3::writeTextRecord(std::string_view text) {
    std::array<uint8_t, kEepromTextRecordSize> record{};
    if (!buildEepromTextRecordChecked(record, text))
        return false;
    const Fx3EepromHeader found = header();
    // Limited to the area the header names, so that the record does not run into what follows it.
    // The write also refreshes the mirror, from which readTextRecord then gets the new text.
    const uint32_t length = std::min<uint32_t>(found.textLength, kEepromTextRecordSize);
    return writeEeprom(found.textAddress, record.data(), length);
}

bool FX3::decodeSignature(const Fx3EepromHeader& found, std::array<uint8_t, kDigestSize>& digest) const {
    const InstrumentKey& key = instrumentKey();
    if (!key.usable)
        return false;
    const RSA rsa(key.modulus, key.exponent);
    uint32_t length = kDigestSize;
    // The length goes in as 32 and must come back as 32, the size of a SHA-256 digest; a result of
    // another size is refused.
    return rsa.decode(found.signature.data(), kFx3SignatureSize, digest.data(), &length) && length == kDigestSize;
}

ObjectRef<EepromIFF> FX3::readSignedEepromIff() {
    const auto lock = lockController();
    const Fx3EepromHeader found = header();
    std::array<uint8_t, kDigestSize> decoded{};
    std::array<uint8_t, Common::kSha256Size> digest{};
    // The bounds are checked before hashing, which reads the data area from the mirror. The data
    // is handed out only when its digest equals the one from the signature; otherwise the
    // reference is empty.
    if (!decodeSignature(found, decoded) || !areaFits(found.dataAddress, found.dataLength) ||
        !Common::sha256(mirror_.data() + found.dataAddress, found.dataLength, digest) ||
        !std::equal(decoded.begin(), decoded.end(), digest.begin()))
        return {};
    ObjectRef<EepromIFF> eeprom(new EepromIFF());
    eeprom->setData(mirror_.data() + found.dataAddress, found.dataLength);
    return eeprom;
}

std::string FX3::readCalibrationToken() {
    std::array<uint8_t, kDigestSize> decoded{};
    if (!decodeSignature(header(), decoded))
        return {};
    // The token is the decoded digest in hex, 64 characters for 32 bytes. It comes from the
    // signature alone, without hashing the data area.
    return Common::toHex(decoded);
}

}  // namespace Marlix
