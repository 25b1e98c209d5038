/*
 * Answers USB requests as an FX3 controller would, in two modes chosen by whether a firmware
 * version is set. At version 0 only memory writes and a start request are taken; otherwise vendor
 * requests and bulk packets go to the EEPROM, the I2C bus or the instrument. Changing mode means a
 * delayed callback on the bus that unplugs the device and plugs it again. One mutex guards the
 * state and is held for a whole request, so calls to the bus's plug and unplug and to the device
 * are made outside it. An FPGA image needs begin, bulk data and end in that order.
 */
#include "emulator/emulatedfx3.h"

#include <algorithm>
#include <array>

#include "emulator/byteorder.h"

namespace Marlix::Emulator {
namespace {

constexpr std::size_t kEepromRequestMax = 2048;
constexpr uint16_t kEepromValue = 0x50;
constexpr std::size_t kReadPacket = 32;
constexpr uint8_t kSpiPacket = 0x70;
constexpr std::size_t kSpiPacketSize = 8;
constexpr uint8_t kByteChannelPacket = 0x66;

}  // namespace

// A shorter EEPROM image is filled up with 0xFF and a longer one cut, so the range check of
// request 0xB6 can rely on exactly 65536 bytes.
EmulatedFx3::EmulatedFx3(Fx3Setup setup, std::shared_ptr<InstrumentBehind> instrument)
    : instrument_(std::move(instrument)), setup_(std::move(setup)) {
    setup_.eeprom.resize(kFx3EepromSize, 0xFF);
}

// The instrument is shared and may outlive the controller, so its links to the event sink and the
// device are cut here.
EmulatedFx3::~EmulatedFx3() {
    if (instrument_) {
        instrument_->setEventSink(nullptr);
        instrument_->streamInto(nullptr);
    }
}

std::shared_ptr<EmulatedDevice> EmulatedFx3::plug(Bus& bus, InstrumentConfig config,
                                                  const std::shared_ptr<EmulatedFx3>& controller) {
    // The sink holds the controller weakly: the controller owns a share of the instrument, and a
    // strong pointer back would keep both alive for good.
    if (controller->instrument_) {
        controller->instrument_->setEventSink(
            [weak = std::weak_ptr(controller)](std::span<const uint8_t> events) {
                if (const auto self = weak.lock())
                    self->deliverEvents(events);
            });
    }
    // Only this copy is altered. The caller's configuration is stored as it came, so a later
    // re-enumeration in the other mode starts from the original serial number and bcdDevice.
    InstrumentConfig shown = config;
    {
        std::lock_guard lock(controller->mutex_);
        controller->bus_ = &bus;
        controller->config_ = config;
        if (controller->setup_.firmware == 0) {
            // A bcdDevice set by the caller wins; 0 would read as running firmware, so it becomes
            // 0x0100.
            shown.bcdDevice = config.bcdDevice != 0 ? config.bcdDevice : kFx3BootLoaderBcdDevice;
            shown.serialNumber.clear();
        } else {
            shown.bcdDevice = 0;
        }
    }
    // Called after the lock has ended, since pluggedBehind takes the same mutex.
    return bus.plug(shown, controller);
}

void EmulatedFx3::pluggedBehind(const std::shared_ptr<EmulatedDevice>& device) {
    {
        std::lock_guard lock(mutex_);
        device_ = device;
    }
    if (instrument_)
        instrument_->streamInto(device);
}

uint64_t EmulatedFx3::runningVersion() const {
    std::lock_guard lock(mutex_);
    return setup_.firmware;
}

std::vector<uint8_t> EmulatedFx3::eeprom() const {
    std::lock_guard lock(mutex_);
    return setup_.eeprom;
}

uint32_t EmulatedFx3::i2cSpeed() const {
    std::lock_guard lock(mutex_);
    return i2cSpeed_;
}

uint16_t EmulatedFx3::standby() const {
    std::lock_guard lock(mutex_);
    return standby_;
}

std::vector<std::string> EmulatedFx3::messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
}

// A new count replaces what is left of an earlier one; it is not added.
void EmulatedFx3::corruptNextReads(uint32_t count) {
    std::lock_guard lock(mutex_);
    corruptReads_ = count;
}

void EmulatedFx3::failVersion(bool fail) {
    std::lock_guard lock(mutex_);
    failVersion_ = fail;
}

// The device is fetched under the mutex but called after its release. The mutex is not recursive,
// so an instrument must not raise events on the thread that is inside a call made by handle.
// Events with no device plugged are dropped.
void EmulatedFx3::deliverEvents(std::span<const uint8_t> events) {
    std::shared_ptr<EmulatedDevice> device;
    {
        std::lock_guard lock(mutex_);
        // The boot loader sends no events.
        if (setup_.firmware == 0)
            return;
        device = device_.lock();
    }
    if (device)
        device->pushEvents(events);
}

// Mutex held. The empty result marks the request as failed, and the reason is kept for messages().
std::optional<uint32_t> EmulatedFx3::fail(std::string why) {
    messages_.push_back(std::move(why));
    return std::nullopt;
}

// Results count the bytes put into the output, so a successful write gives 0, while an empty
// optional means failure.
std::optional<uint32_t> EmulatedFx3::handle(const ControllerRequest& request) {
    // The I2C bus has its own lock, and its devices never call back here.
    std::unique_lock lock(mutex_);
    switch (request.pipe) {
        case ControllerPipe::ControlIn:
        case ControllerPipe::ControlOut:
            return control(request);
        case ControllerPipe::BulkWrite:
            return bulkWrite(request.input);
        case ControllerPipe::BulkRead:
            return bulkRead(request.output);
        default:
            return fail("pipe not served by an FX3");
    }
}

std::optional<uint32_t> EmulatedFx3::control(const ControllerRequest& request) {
    const ControlSetup& setup = request.setup;
    const bool in = request.pipe == ControllerPipe::ControlIn;
    const auto out = request.output;
    const auto data = request.input;
    // Type 2 is the vendor type of a USB setup packet; standard and class requests fail in both
    // modes.
    if (setup.type != 2)
        return fail("not a vendor request");
    if (setup_.firmware == 0)
        return bootLoader(request);
    switch (setup.request) {
        case 0xB0:
            if (!in || out.size() != 8 || failVersion_)
                return fail("version request refused");
            // The lowest word goes first, each little-endian: version 0x0001000200030004 is sent
            // as 04 00 03 00 02 00 01 00.
            for (int word = 0; word < 4; ++word)
                writeLE16(out.subspan(2 * static_cast<std::size_t>(word)),
                          static_cast<uint16_t>(setup_.firmware >> (16 * word)));
            return 8;
        case 0xB1:
            restartBootLoader();
            return 0;
        case 0xB8:
        case 0xBD:
            return 0;
        case 0xB3:
            if (!in || out.size() != 1)
                return fail("status request malformed");
            // Idle gives 0, which is also what a refused image leaves behind, so this request is
            // how a driver tells refusal from arrival.
            out[0] = fpga_ == Fpga::Begun ? 0x02 : fpga_ == Fpga::Arrived ? 0x04 : fpga_ == Fpga::Ended ? 0x20 : 0;
            return 1;
        case 0xB4:
            if (in || data.size() != 4)
                return fail("FPGA begin without its length");
            // A begin is taken in any state and drops what an earlier transfer collected. From
            // here bulk writes are image data until the announced length is reached.
            fpga_ = Fpga::Begun;
            bitstreamLength_ = readLE32(data);
            bitstream_.clear();
            return 0;
        case 0xB5:
            // Arrived is set only by checkBitstream, so an end request fails after a refused or
            // incomplete image, and also when sent twice.
            if (fpga_ != Fpga::Arrived)
                return fail("FPGA end before a valid bitstream");
            fpga_ = Fpga::Ended;
            if (std::string why; instrument_) {
                // The header is parsed again because checkBitstream keeps only the state, not the
                // header the instrument is to be given.
                if (const auto header = StandIn::checkFpgaBitstream(bitstream_, why))
                    instrument_->fpgaConfigured(*header);
            }
            return 0;
        case 0xB6: {
            const std::size_t length = in ? out.size() : data.size();
            // The end may touch the EEPROM size but not pass it: index 0xFC00 with 1024 bytes
            // reaches 65536 and is served, with 1025 it fails.
            if (setup.value != kEepromValue || length > kEepromRequestMax || setup.index + length > kFx3EepromSize)
                return fail("EEPROM request out of range");
            auto at = setup_.eeprom.begin() + setup.index;
            if (!in) {
                std::copy(data.begin(), data.end(), at);
                return 0;
            }
            std::copy_n(at, length, out.begin());
            // Only the returned copy is changed, the stored byte stays right. Empty reads do not
            // use up the count.
            if (corruptReads_ > 0 && length > 0) {
                --corruptReads_;
                out[0] ^= 0x01;
            }
            return static_cast<uint32_t>(length);
        }
        case 0xB7: {
            // The direction of the control request picks read or write, and the index carries the
            // I2C address.
            const uint8_t code = in ? i2c_.read(setup.index, out) : i2c_.write(setup.index, data);
            if (code != kI2cAcknowledged)
                return fail("I2C transfer not acknowledged");
            return in ? static_cast<uint32_t>(out.size()) : 0;
        }
        case 0xBA:
            standby_ = setup.value;
            return 0;
        case 0xBB:
            if (in || data.size() != 4)
                return fail("I2C speed without its value");
            i2cSpeed_ = readLE32(data);
            return 0;
        case 0xBC:
            if (!in || out.size() != 4)
                return fail("I2C speed request malformed");
            writeLE32(out, i2cSpeed_);
            return 4;
        default:
            return fail("vendor request not served");
    }
}

std::optional<uint32_t> EmulatedFx3::bootLoader(const ControllerRequest& request) {
    const ControlSetup& setup = request.setup;
    if (setup.request != 0xA0 || request.pipe != ControllerPipe::ControlOut)
        return fail("boot loader takes only memory writes");
    // The index is the upper half of the address: index 0x4000 with value 0x1000 writes to
    // 0x40001000.
    const uint32_t address = uint32_t{setup.index} << 16 | setup.value;
    // A write without data is the start request, and its address is not used. It succeeds even
    // when the image is refused; the refusal shows in messages() and in the device not
    // re-enumerating.
    if (request.input.empty())
        start();
    else
        memoryWrites_.push_back({address, std::vector<uint8_t>(request.input.begin(), request.input.end())});
    return 0;
}

// Mutex held. The collected writes are cleared whatever the check says, so after a refusal the
// whole image must be sent again.
void EmulatedFx3::start() {
    std::string why;
    const auto version = StandIn::checkFx3Firmware(memoryWrites_, why);
    memoryWrites_.clear();
    if (!version) {
        messages_.push_back("firmware refused: " + why);
        return;
    }
    messages_.push_back("firmware accepted, re-enumerating");
    if (bus_ != nullptr) {
        // The version is not set yet: until the callback runs, the boot loader goes on answering.
        // The weak pointer makes the callback do nothing if the controller is gone by then.
        bus_->schedule(setup_.reenumerationDelay, [weak = weak_from_this(), version = *version](Bus& bus) {
            if (const auto self = weak.lock())
                self->reenumerate(bus, version);
        });
    }
}

// Mutex held. The firmware keeps answering until the delay has passed, as the version becomes 0
// only in reenumerate.
void EmulatedFx3::restartBootLoader() {
    messages_.push_back("reset, re-enumerating with the boot loader");
    if (bus_ != nullptr) {
        bus_->schedule(setup_.reenumerationDelay, [weak = weak_from_this()](Bus& bus) {
            if (const auto self = weak.lock())
                self->reenumerate(bus, 0);
        });
    }
}

// Runs from the bus's schedule, without the mutex. The version must be set before plug, which
// reads it to choose the bcdDevice shown. EEPROM contents, I2C speed and standby value carry over.
void EmulatedFx3::reenumerate(Bus& bus, uint64_t version) {
    std::shared_ptr<EmulatedDevice> old;
    InstrumentConfig config;
    {
        std::lock_guard lock(mutex_);
        old = device_.lock();
        config = config_;
        setup_.firmware = version;
        fpga_ = Fpga::Idle;
    }
    if (old)
        bus.unplug(old);
    plug(bus, config, shared_from_this());
}

// Mutex held. The image must have a valid header and name the model of the instrument behind. The
// bulk write that completed it succeeds either way; a refusal returns the state to Idle, so the
// next bulk write is read as a packet again.
void EmulatedFx3::checkBitstream() {
    std::string why;
    const auto header = StandIn::checkFpgaBitstream(bitstream_, why);
    if (header && instrument_ && header->model != instrument_->model())
        why = "FPGA image for " + header->model + " refused by a " + instrument_->model();
    if (!header || !instrument_ || header->model != instrument_->model()) {
        messages_.push_back("bitstream refused: " + why);
        fpga_ = Fpga::Idle;
        return;
    }
    fpga_ = Fpga::Arrived;
}

std::optional<uint32_t> EmulatedFx3::bulkWrite(std::span<const uint8_t> in) {
    // Tested before the packet kinds, because image data may begin with any byte, 'r' or 'w'
    // included.
    if (fpga_ == Fpga::Begun) {
        bitstream_.insert(bitstream_.end(), in.begin(), in.end());
        // The last write may overshoot: with 1000 bytes announced and writes of 512, the check
        // runs at 1024 and is given all 1024.
        if (bitstream_.size() >= bitstreamLength_)
            checkBitstream();
        return 0;  // a write puts nothing in the output
    }
    if (in.empty())
        return fail("empty bulk packet");
    switch (in[0]) {
        case 'r':
            return registerRead(in);
        case 'w':
            return registerWrites(in);
        case kSpiPacket:
            return spiPackets(in);
        case kByteChannelPacket:
            return byteChannelPacket(in);
        default:
            return fail("bulk packet of an unknown kind");
    }
}

// The instrument is read now, and bulkRead later hands over the stored result. A further read
// packet replaces a result not yet fetched.
std::optional<uint32_t> EmulatedFx3::registerRead(std::span<const uint8_t> in) {
    if (in.size() != kReadPacket)
        return fail("register read packet not 32 bytes");
    const uint8_t address = in[1];
    const uint8_t length = in[2];
    // The flags byte must be 1 for more than one register and 0 otherwise.
    if (in[3] != (length > 1 ? 1 : 0))
        return fail("register packet flags wrong");
    // The reply is rounded up to a multiple of 4 bytes: a length of 5 gives 8, the last three
    // being zero.
    pendingRead_.emplace((length + 3U) & ~3U, 0);
    if (!instrument_ || !instrument_->readRegisters(address, std::span(*pendingRead_).first(length))) {
        pendingRead_.reset();
        return fail("register read refused");
    }
    return 0;
}

// Write packets back to back, each {'w', register, length, flags, data}, up to a zero-filled tail;
// a single padded packet is the shortest case.
std::optional<uint32_t> EmulatedFx3::registerWrites(std::span<const uint8_t> in) {
    if (in.size() < kReadPacket || in.size() % 4 != 0)
        return fail("register write packet of the wrong size");
    std::size_t at = 0;
    // Packets follow each other without padding: one with 2 data bytes takes 6, so the next starts
    // at offset 6. Writes already passed on stay in effect if a later packet fails.
    while (at < in.size() && in[at] == 'w') {
        if (in.size() - at < 4)
            return fail("register write packet cut off");
        const uint8_t address = in[at + 1];
        const uint8_t length = in[at + 2];
        if (in[at + 3] != (length > 1 ? 1 : 0))
            return fail("register packet flags wrong");
        // Cannot wrap below zero, as at least 4 bytes were found to remain above.
        if (in.size() - at - 4 < length)
            return fail("register write packet cut off");
        if (!instrument_ || !instrument_->writeRegisters(address, in.subspan(at + 4, length)))
            return fail("register write refused");
        at += 4U + length;
    }
    // The loop stops at the first byte that is not 'w', so this catches a misplaced packet as well
    // as stray data.
    if (!std::all_of(in.begin() + static_cast<std::ptrdiff_t>(at), in.end(), [](uint8_t b) { return b == 0; }))
        return fail("register write packets followed by other bytes");
    return 0;
}

// 8-byte SPI packets for the chips the firmware drives, up to a zero-filled tail.
std::optional<uint32_t> EmulatedFx3::spiPackets(std::span<const uint8_t> in) {
    std::size_t at = 0;
    // The instrument gets all 8 bytes of each packet, the leading 0x70 included.
    for (; at < in.size() && in[at] == kSpiPacket; at += kSpiPacketSize) {
        if (in.size() - at < kSpiPacketSize)
            return fail("SPI packet cut off");
        if (!instrument_ || !instrument_->writeSpi(in.subspan(at, kSpiPacketSize)))
            return fail("SPI packet refused");
    }
    if (!std::all_of(in.begin() + static_cast<std::ptrdiff_t>(at), in.end(), [](uint8_t b) { return b == 0; }))
        return fail("SPI packets followed by other bytes");
    return 0;
}

// {0x66, 0x04, n, 0x14, 0x40, 0, 0, 0, n data bytes} for the FPGA's byte channel, padded.
std::optional<uint32_t> EmulatedFx3::byteChannelPacket(std::span<const uint8_t> in) {
    static constexpr std::array<uint8_t, 8> kHeader{kByteChannelPacket, 0x04, 0, 0x14, 0x40, 0, 0, 0};
    if (in.size() < kReadPacket || in.size() % 4 != 0)
        return fail("byte channel packet of the wrong size");
    const uint8_t length = in[2];
    // Byte 2 is the data length and left out of the comparison; byte 0 was matched by bulkWrite.
    if (!std::equal(kHeader.begin() + 3, kHeader.end(), in.begin() + 3) || in[1] != kHeader[1])
        return fail("byte channel packet header wrong");
    // The size check above guarantees 32 bytes, so the subtraction cannot wrap. A 32-byte packet
    // holds up to 24 data bytes; what follows them is not checked.
    if (in.size() - kHeader.size() < length)
        return fail("byte channel packet cut off");
    if (!instrument_ || !instrument_->writeByteChannel(in.subspan(kHeader.size(), length)))
        return fail("byte channel packet refused");
    return 0;
}

// A stored register result goes first; without one the instrument must fill the whole buffer from
// its read-out.
std::optional<uint32_t> EmulatedFx3::bulkRead(std::span<uint8_t> out) {
    if (!pendingRead_) {
        if (!instrument_ || !instrument_->readOut(out))
            return fail("bulk read without a register read or a read-out");
        return static_cast<uint32_t>(out.size());
    }
    // The size must be the rounded one, so a 5-byte register read needs a bulk read of 8. On a
    // mismatch the result is dropped, so that a later bulk read does not get stale registers.
    if (out.size() != pendingRead_->size()) {
        pendingRead_.reset();
        return fail("bulk read without a matching register read");
    }
    std::copy(pendingRead_->begin(), pendingRead_->end(), out.begin());
    pendingRead_.reset();
    return static_cast<uint32_t>(out.size());
}

}  // namespace Marlix::Emulator
