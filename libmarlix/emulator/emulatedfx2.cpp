/*
 * Plays the controller chip between the driver's requests and the instrument behind it, with its
 * RAM, EEPROM, I2C bus and firmware version held in memory. Requests enter through handle, which
 * holds mutex_ throughout: control requests go to firmwareLoad, packets with input on the command
 * pipe to command and on to exchange, and the rest to continueSequence, which moves the data a
 * command announced. expect opens such a sequence and finishTransfer closes it, leaving a two-byte
 * status for the driver to read. An accepted firmware image leads from releaseCpu through the
 * bus's schedule to reenumerate, which plugs the device in anew. Events run the other way, through
 * deliverEvents under eventMutex_; where both mutexes are held, mutex_ is taken first.
 */
#include "emulator/emulatedfx2.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "emulator/byteorder.h"
#include "emulator/standinlayout.h"
#include "platform/driverioctl.h"

namespace Marlix::Emulator {
namespace {

constexpr uint8_t kLoad = 0xA0;
constexpr uint8_t kLoadExternal = 0xA3;
// Lies beyond kRamSize, so a write here that is not exactly one byte falls through to the range
// check and is refused instead of landing in RAM.
constexpr uint16_t kCpucs = 0xE600;
constexpr std::size_t kRamSize = 0x4000;
constexpr std::size_t kExternalSize = 0x10000;
constexpr uint8_t kDeviceClassVendor = 0xFF;
constexpr uint8_t kI2cReadFlag = 0x04;
constexpr uint8_t kI2cNoStopFlag = 0x02;
// Second status byte of an EEPROM write command that arrives while the event pipe is on; 0 and 1
// stand for success and failure.
constexpr uint8_t kStatusOverI2c = 2;
// From here on the codes are the instrument's own, passed on with their replies.
constexpr uint8_t kFirstRawCommand = 0xF0;

// The EEPROM as the I2C bus reaches it: a 2-byte address, then data written within one page, or
// read on from the address.
class EepromOnI2c : public I2cDevice {
  public:
    // Keeps a reference to the controller's own EEPROM vector, so bytes written over I2C and bytes
    // written by command 0x02 end up in the same memory.
    EepromOnI2c(std::vector<uint8_t>& memory, uint16_t pageSize) : memory_(memory), pageSize_(pageSize) {}
    uint8_t write(std::span<const uint8_t> data) override {
        if (data.size() < 2)
            return kI2cNotAcknowledged;
        // A write of just the two address bytes stores nothing and sets where the next read
        // starts.
        pointer_ = readBE16(data) % memory_.size();
        const std::size_t page = pointer_ - pointer_ % pageSize_;
        // Wraps inside the page instead of running into the next one. With 64-byte pages and
        // address 0x70, the page starts at 0x40 and the offset is 48, so the 17th data byte goes
        // to (48 + 16) % 64 = 0, back at 0x40. The pointer itself stays at the address sent.
        for (std::size_t i = 2; i < data.size(); ++i)
            memory_[page + (pointer_ - page + i - 2) % pageSize_] = data[i];
        return kI2cAcknowledged;
    }
    uint8_t read(std::span<uint8_t> data) override {
        for (uint8_t& byte : data) {
            byte = memory_[pointer_];
            // Reads, unlike writes, cross page borders and wrap at the end of the memory; the
            // pointer moves on, so a following read continues where this one stopped.
            pointer_ = (pointer_ + 1) % memory_.size();
        }
        return kI2cAcknowledged;
    }

  private:
    std::vector<uint8_t>& memory_;  // the controller's, reached only under its mutex
    const std::size_t pageSize_;
    std::size_t pointer_ = 0;
};

// A set-up or stop the instrument obeyed ends the stream that ran before: none of its bytes
// reaches the ring the library sets up next.
bool endsStream(InstrumentBehind& instrument, bool obeyed) {
    // A refused command leaves the epoch alone, so the stream that was running before it carries
    // on.
    if (obeyed)
        instrument.endStreamEpoch();
    return obeyed;
}

}  // namespace

EmulatedFx2::EmulatedFx2(Fx2Setup setup, std::shared_ptr<InstrumentBehind> instrument)
    : instrument_(std::move(instrument)), setup_(std::move(setup)), ram_(kRamSize), external_(kExternalSize) {
    // Fills a short EEPROM image up with 0xFF and cuts a long one, so the bounds checks against
    // kFx2EepromSize also hold for the vector itself.
    setup_.eeprom.resize(kFx2EepromSize, 0xFF);
    // A page size of 0 would make EepromOnI2c divide by zero, hence the minimum of 1.
    eepromOnI2c_ = std::make_shared<EepromOnI2c>(setup_.eeprom, std::max<uint16_t>(setup_.eepromPageSize, 1));
}

EmulatedFx2::~EmulatedFx2() {
    // The instrument is shared and may outlive the controller, so it is told to drop its event
    // sink and its stream target.
    if (instrument_) {
        instrument_->setEventSink(nullptr);
        instrument_->streamInto(nullptr);
    }
}

std::shared_ptr<EmulatedDevice> EmulatedFx2::plug(Bus& bus, InstrumentConfig config,
                                                  const std::shared_ptr<EmulatedFx2>& controller) {
    InstrumentConfig shown = config;
    {
        std::lock_guard lock(controller->mutex_);
        controller->bus_ = &bus;
        // Keeps the full configuration, serial number included, while shown may lose it:
        // reenumerate plugs with config_ again once firmware runs, and the serial number then
        // appears.
        controller->config_ = config;
        // A controller without firmware has no serial number string: it shows up under another path.
        if (!controller->setup_.firmware) {
            shown.deviceClass = kDeviceClassVendor;
            shown.serialNumber.clear();
        } else {
            shown.deviceClass = 0;
        }
    }
    if (controller->instrument_) {
        // The sink holds a weak pointer because the controller owns the instrument: a strong one
        // would form a cycle in which neither is ever destroyed. Events that come after the
        // controller is gone are dropped.
        controller->instrument_->setEventSink(
            [weak = std::weak_ptr(controller)](std::span<const uint8_t> events) {
                if (const auto self = weak.lock())
                    self->deliverEvents(events);
            });
    }
    // Called after the lock has ended, so that pluggedBehind, which takes the same mutex, can run
    // from inside it.
    return bus.plug(shown, controller);
}

void EmulatedFx2::pluggedBehind(const std::shared_ptr<EmulatedDevice>& device) {
    {
        std::lock_guard lock(mutex_);
        // device_ is written under both mutexes, so a reader needs just one of them: device()
        // takes mutex_, deliverEvents takes eventMutex_. auxiliaryFlag_ follows the same rule in
        // command 0x41.
        std::lock_guard events(eventMutex_);
        device_ = device;
    }
    if (instrument_)
        instrument_->streamInto(device);
}

std::optional<uint64_t> EmulatedFx2::runningVersion() const {
    std::lock_guard lock(mutex_);
    return setup_.firmware;
}

std::shared_ptr<EmulatedDevice> EmulatedFx2::device() const {
    std::lock_guard lock(mutex_);
    return device_.lock();
}

std::vector<uint8_t> EmulatedFx2::eeprom() const {
    std::lock_guard lock(mutex_);
    return setup_.eeprom;
}

uint8_t EmulatedFx2::auxiliaryFlag() const {
    std::lock_guard lock(mutex_);
    return auxiliaryFlag_;
}

std::vector<std::string> EmulatedFx2::messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
}

void EmulatedFx2::keepVersionOnReload(bool keep) {
    std::lock_guard lock(mutex_);
    keepVersionOnReload_ = keep;
}

void EmulatedFx2::setInfoReplyLength(uint8_t length) {
    std::lock_guard lock(mutex_);
    infoReplyLength_ = length;
}

void EmulatedFx2::enableEventPipe(bool enabled) {
    std::lock_guard lock(eventMutex_);
    eventPipeEnabled_ = enabled;
}

// Takes eventMutex_ and not mutex_, because the instrument may report events from within a call
// that handle makes while it holds mutex_; locking that one here would then deadlock. While the
// event pipe is off, events are dropped, not queued for later.
void EmulatedFx2::deliverEvents(std::span<const uint8_t> events) {
    std::shared_ptr<EmulatedDevice> device;
    std::vector<uint8_t> sent;
    {
        std::lock_guard lock(eventMutex_);
        if (!eventPipeEnabled_)
            return;
        // The firmware reports the end of a generator burst only while the auxiliary flag asks for it.
        std::copy_if(events.begin(), events.end(), std::back_inserter(sent), [this](uint8_t event) {
            return event != IO_EVENT_BURST_COMPLETED || auxiliaryFlag_ != 0;
        });
        device = device_.lock();
    }
    // The push happens outside the lock, on a copy of the events. If the burst filter removed all
    // of them, the device is not called.
    if (device && !sent.empty())
        device->pushEvents(sent);
}

// Ends a request as failed: logs the reason, abandons the sequence under way and returns nothing.
// The driver can start again with a fresh command. An open data write stays open. Needs mutex_
// held.
std::optional<uint32_t> EmulatedFx2::fail(std::string why) {
    messages_.push_back(std::move(why));
    awaiting_ = Awaiting::Nothing;
    repeatedStartFor_.reset();
    return std::nullopt;
}

// Clears the whole reply before setting the status byte, so a caller that returns more than the
// status must write its own bytes after this call.
std::optional<uint32_t> EmulatedFx2::status(std::span<uint8_t> out, bool ok) {
    if (out.size() < 2)
        return fail("reply too short");
    std::fill(out.begin(), out.end(), 0);
    out[1] = ok ? 0 : 1;
    return static_cast<uint32_t>(out.size());
}

std::optional<uint32_t> EmulatedFx2::peripheralWrite(std::span<const uint8_t> in, std::span<uint8_t> out) {
    // Groups {target, length, data} back to back that fill the packet exactly.
    std::vector<std::span<const uint8_t>> groups;
    // For example 24 05 02 AA BB 07 01 CC holds target 5 with two bytes and target 7 with one: at
    // goes 1, 5, 8 and stops at the packet's size. Two groups call for a reply of 4 bytes. The
    // whole packet is checked before the first write reaches the instrument.
    for (std::size_t at = 1; at < in.size(); at += 2u + in[at + 1]) {
        if (at + 2 > in.size() || at + 2u + in[at + 1] > in.size())
            return fail("peripheral write: bad packet");
        groups.push_back(in.subspan(at, 2u + in[at + 1]));
    }
    if (groups.empty() || in.size() > 64 || out.size() != 2 + groups.size())
        return fail("peripheral write: bad packet");
    bool ok = instrument_ != nullptr;
    // The call stands before "&& ok", so the remaining groups are still written after one fails,
    // and a single failure makes the status 1.
    for (const auto group : groups)
        ok = instrument_ && instrument_->writePeripheral(group[0], group.subspan(2)) && ok;
    return status(out, ok);
}

std::optional<uint32_t> EmulatedFx2::handle(const ControllerRequest& request) {
    std::lock_guard lock(mutex_);
    // Control requests are served before the firmware check, since they are how a controller
    // without firmware, or with its CPU held, gets one.
    if (request.pipe == ControllerPipe::ControlOut || request.pipe == ControllerPipe::ControlIn)
        return firmwareLoad(request);
    if (!setup_.firmware || cpuHeld_)
        return fail("no firmware runs");
    if (request.pipe == ControllerPipe::Fx2Command && !request.input.empty())
        return command(request);
    // Reached by the data pipes and by a command pipe request without input, which is the driver
    // reading an outstanding reply.
    return continueSequence(request);
}

std::optional<uint32_t> EmulatedFx2::firmwareLoad(const ControllerRequest& request) {
    const ControlSetup& setup = request.setup;
    if (request.pipe != ControllerPipe::ControlOut || setup.type != 2)
        return fail("control request not served");
    const std::size_t address = setup.value;
    const auto data = request.input;
    if (setup.request == kLoad && address == kCpucs && data.size() == 1) {
        const bool hold = (data[0] & 1) != 0;
        // Acts on a change of bit 0 alone; repeating the present state does nothing. Holding the
        // CPU stops the loader and forgets the written range, so releaseCpu judges just what was
        // loaded since.
        if (hold && !cpuHeld_) {
            cpuHeld_ = true;
            loaderRuns_ = false;
            writtenWhileHeld_.reset();
        } else if (!hold && cpuHeld_) {
            cpuHeld_ = false;
            releaseCpu();
        }
        return 0;
    }
    if (setup.request == kLoad && address + data.size() <= kRamSize) {
        std::copy(data.begin(), data.end(), ram_.begin() + static_cast<std::ptrdiff_t>(address));
        if (!data.empty()) {
            const std::size_t last = address + data.size() - 1;
            // Keeps one range from the lowest to the highest byte written, gaps included: writes
            // to 0x0000-0x003F and 0x0100-0x010F give 0x0000-0x010F. An empty write leaves it
            // unchanged, as it has no last byte.
            writtenWhileHeld_ = writtenWhileHeld_
                                    ? std::pair(std::min(writtenWhileHeld_->first, address),
                                                std::max(writtenWhileHeld_->second, last))
                                    : std::pair(address, last);
        }
        return 0;
    }
    // External memory can be written just while the loader runs, so the loader has to be loaded
    // and released first, and the next hold ends that.
    if (setup.request == kLoadExternal && loaderRuns_ && address + data.size() <= kExternalSize) {
        std::copy(data.begin(), data.end(), external_.begin() + static_cast<std::ptrdiff_t>(address));
        return 0;
    }
    return fail(setup.request == kLoadExternal ? "external load without the loader running" : "load out of range");
}

// Decides what the released CPU runs from the RAM range written since it was held: nothing new,
// the loader, or a firmware image. The image must pass its check and list the configured product
// id; otherwise the refusal is logged and the version that ran before stays. The control request
// itself still succeeds.
void EmulatedFx2::releaseCpu() {
    if (!writtenWhileHeld_) {
        // A reset pulse: whatever ran runs again, from its start.
        restartFirmware();
        return;
    }
    const auto [first, last] = *writtenWhileHeld_;
    const auto written = std::span<const uint8_t>(ram_).subspan(first, last - first + 1);
    if (StandIn::holdsFx2Loader(written)) {
        loaderRuns_ = true;
        return;
    }
    std::string why;
    const auto signature = StandIn::checkFx2Firmware(ram_, first, why);
    if (!signature) {
        messages_.push_back("firmware refused: " + why);
        return;
    }
    const auto& ids = signature->productIds;
    if (std::find(ids.begin(), ids.end(), config_.productId) == ids.end()) {
        messages_.push_back("firmware refused: it does not serve this product id");
        return;
    }
    if (setup_.firmware) {
        // A reload on the running controller switches in place, unless the knob says it does not cure.
        if (keepVersionOnReload_)
            messages_.push_back("reload kept the old firmware");
        else
            setup_.firmware = signature->version;
        return;
    }
    messages_.push_back("firmware accepted, re-enumerating");
    if (bus_ != nullptr) {
        // The driver sees the new firmware after the delay, not on this request. The weak pointer
        // lets the controller be destroyed while the task is waiting.
        bus_->schedule(setup_.reenumerationDelay, [weak = weak_from_this(), version = signature->version](Bus& bus) {
            if (const auto self = weak.lock())
                self->reenumerate(bus, version);
        });
    }
}

void EmulatedFx2::reenumerate(Bus& bus, uint64_t version) {
    std::shared_ptr<EmulatedDevice> old;
    {
        std::lock_guard lock(mutex_);
        // The old device is fetched before plugging, as pluggedBehind replaces device_. The
        // version is set first too, because plug chooses device class and serial number by whether
        // firmware is present. Unplugging and plugging run without the lock.
        old = device_.lock();
        setup_.firmware = version;
        restartFirmware();
    }
    if (old)
        bus.unplug(old);
    plug(bus, config_, shared_from_this());
}

// Returns the command state to that of freshly started firmware: no sequence, no open data write,
// events off and the EEPROM off the I2C bus. The I2C speed and the auxiliary flag keep their
// values. The caller holds mutex_ but not eventMutex_, which enableEventPipe takes.
void EmulatedFx2::restartFirmware() {
    awaiting_ = Awaiting::Nothing;
    repeatedStartFor_.reset();
    dataWriteOpen_ = false;
    enableEventPipe(false);
    i2c_.unplug(kFx2EepromI2cAddress);
}

// Starts a sequence of length bytes, which may arrive in several transfers. With nothing to move
// it finishes at once, so the driver goes straight to reading the status; the rest of an info
// reply has no status after it and is left out of that.
void EmulatedFx2::expect(Awaiting what, uint32_t length) {
    awaiting_ = what;
    remaining_ = length;
    transferOffset_ = 0;
    transfer_.clear();
    if (length == 0 && what != Awaiting::InfoRest)
        finishTransfer();
}

std::optional<uint32_t> EmulatedFx2::command(const ControllerRequest& request) {
    const auto in = request.input;
    const auto out = request.output;
    if (awaiting_ != Awaiting::Nothing)
        return fail("command 0x" + std::to_string(in[0]) + " inside another command's sequence");
    // A write without stop keeps the bus for a repeated start, so the next command must be an I2C
    // read from the same device; anything else fails. The size test comes before in[3] and the
    // address are read.
    if (repeatedStartFor_ && !(in[0] == 0x20 && in.size() >= 6 && (in[3] & kI2cReadFlag) != 0 &&
                               readBE16(in.subspan(1)) == *repeatedStartFor_))
        return fail("I2C write without stop not followed by its read");
    const bool writeOnly = out.empty();
    // Commands 0x01 and 0x03 are sent without room for a reply, because their data and status are
    // read afterwards; the others must bring an output buffer.
    if ((in[0] == 0x01 || in[0] == 0x03) != writeOnly)
        return fail("command 0x" + std::to_string(in[0]) + " sent the wrong way");
    if (in[0] == 0x01) {
        if (in.size() != 5 || eventPipeEnabled_)
            return fail("EEPROM read refused");
        // Address and length follow the code in big-endian order: 01 00 10 00 40 reads 64 bytes
        // from address 16.
        transferAddress_ = readBE16(in.subspan(1));
        const uint32_t length = readBE16(in.subspan(3));
        if (transferAddress_ + length > kFx2EepromSize)
            return fail("EEPROM read beyond the end");
        expect(Awaiting::EepromRead, length);
        return 0;
    }
    if (in[0] == 0x03) {
        if (in.size() != 11)
            return fail("read data: bad packet");
        sampleChannel_ = in[1];
        transferAddress_ = readLE32(in.subspan(2));
        bytesPerSample_ = in[10];
        // Multiplied in 64 bits, since 0x80000000 samples of 2 bytes would come out as 0 in 32
        // bits and pass as an empty read.
        const uint64_t bytes = uint64_t{readLE32(in.subspan(6))} * bytesPerSample_;
        if (bytes > UINT32_MAX)
            return fail("read data: too long");
        expect(Awaiting::SampleRead, static_cast<uint32_t>(bytes));
        return 0;
    }
    return exchange(in, out);
}

std::optional<uint32_t> EmulatedFx2::exchange(std::span<const uint8_t> in, std::span<uint8_t> out) {
    switch (in[0]) {
        case 0x00: {
            if (out.size() != 11)
                return fail("get info: reply of 11 bytes expected");
            std::fill(out.begin(), out.end(), 0);
            out[2] = infoReplyLength_;
            for (int word = 0; word < 4; ++word) {
                // The version goes out as four 16-bit words, lowest word first, each big-endian:
                // 0x0004000300020001 becomes 00 01 00 02 00 03 00 04.
                const auto value = static_cast<uint16_t>(*setup_.firmware >> (16 * word));
                writeBE16(out.subspan(3 + 2 * word), value);
            }
            // A configured length of 20 makes the driver fetch 20 - 11 = 9 more bytes, which
            // continueSequence answers with zeros.
            if (infoReplyLength_ > 11)
                expect(Awaiting::InfoRest, infoReplyLength_ - 11u);
            return 11;
        }
        case 0x02: {
            if (in.size() != 5)
                return fail("EEPROM write: bad packet");
            if (eventPipeEnabled_) {
                status(out, true);
                out[1] = kStatusOverI2c;
                return static_cast<uint32_t>(out.size());
            }
            transferAddress_ = readBE16(in.subspan(1));
            const uint32_t length = readBE16(in.subspan(3));
            const bool fits = transferAddress_ + length <= kFx2EepromSize;
            // Called before status, so that a reply buffer too short for the status makes fail
            // drop the sequence again. The bitstream command keeps the same order.
            if (fits)
                expect(Awaiting::EepromWrite, length);
            return status(out, fits);
        }
        case 0x05:
            return status(out, instrument_ && endsStream(*instrument_, instrument_->setUp(in)));
        case 0x06:
            return status(out, instrument_ && endsStream(*instrument_, instrument_->stop()));
        case 0x08: {
            // Closes the data write whatever the outcome: each 0x08 needs a 0x09 before it, and a
            // refused write cannot be sent again without its data.
            const bool open = std::exchange(dataWriteOpen_, false);
            return status(out, open && instrument_ && instrument_->writeData(dataWriteBegin_, transfer_));
        }
        case 0x09:
            if (in.size() != 1 && in.size() != 9)
                return fail("data write begin: bad packet");
            dataWriteOpen_ = true;
            dataWriteBegin_.assign(in.begin(), in.end());
            transfer_.clear();
            return status(out, true);
        case 0x0A:
            return status(out, instrument_ && instrument_->forceTrigger());
        case 0x0B: {
            if (out.size() != 3)
                return fail("pending query: reply of 3 bytes expected");
            const bool pending = instrument_ && instrument_->isPending();
            status(out, true);
            out[2] = pending ? 1 : 0;
            return 3;
        }
        case 0x10:
            if (in.size() != 5)
                return fail("FPGA configure: bad packet");
            expect(Awaiting::Bitstream, readBE32(in.subspan(1)));
            return status(out, true);
        case 0x11: {
            if (in.size() != 4 || out.size() != in[3] + 2u)
                return fail("FPGA read: bad packet");
            const bool ok = instrument_ && instrument_->readRegisters(readBE16(in.subspan(1)), out.subspan(2));
            // Sets the two status bytes by hand, because status would clear the register values
            // just read into the rest of the reply.
            out[0] = 0;
            out[1] = ok ? 0 : 1;
            return static_cast<uint32_t>(out.size());
        }
        case 0x12:
            if (in.size() < 4 || in.size() != in[3] + 4u)
                return fail("FPGA write: bad packet");
            return status(out, instrument_ && instrument_->writeRegisters(readBE16(in.subspan(1)),
                                                                          in.subspan(4)));
        case 0x20:
            return i2cTransfer(in, out);
        case 0x21:
            if (out.size() != 3)
                return fail("I2C speed: reply of 3 bytes expected");
            status(out, true);
            out[2] = i2cSpeed_;
            return 3;
        case 0x22: {
            const bool known = in.size() == 2 && (in[1] == 1 || in[1] == 4);
            if (known)
                i2cSpeed_ = in[1];
            return status(out, known);
        }
        case 0x24:
            return peripheralWrite(in, out);
        case 0x30:
            enableEventPipe(false);
            i2c_.unplug(kFx2EepromI2cAddress);
            return status(out, true);
        case 0x31: {
            const auto device = device_.lock();
            // The driver's event pipe must run before the firmware sends events on it.
            const bool started = device && device->eventPipeStarted();
            if (started) {
                // The event pipe and the EEPROM's place on the I2C bus switch together: while
                // events are on, commands 0x01 and 0x02 do not serve the EEPROM and it is reached
                // through 0x20. Command 0x30 undoes both.
                enableEventPipe(true);
                i2c_.plug(kFx2EepromI2cAddress, eepromOnI2c_);
            }
            return status(out, started);
        }
        case 0x41:
            if (in.size() != 2)
                return fail("auxiliary flag: bad packet");
            {
                std::lock_guard events(eventMutex_);
                auxiliaryFlag_ = in[1];
            }
            return status(out, true);
        default: {
            std::string why = "unknown command " + std::to_string(in[0]);
            // The instrument sees codes from 0xF0 up and can replace the reason in why when it
            // refuses one.
            if (in[0] < kFirstRawCommand || !instrument_ || !instrument_->rawCommand(in, out, why))
                return fail(why);
            return static_cast<uint32_t>(out.size());
        }
    }
}

std::optional<uint32_t> EmulatedFx2::i2cTransfer(std::span<const uint8_t> in, std::span<uint8_t> out) {
    if (in.size() < 6 || out.size() < 3)
        return fail("I2C: bad packet");
    const auto device = readBE16(in.subspan(1));
    const uint8_t flags = in[3];
    const uint32_t length = readBE16(in.subspan(4));
    // The pending repeated start is used up here, after command has matched this read against it;
    // a write without stop sets it again below.
    repeatedStartFor_.reset();
    std::fill(out.begin(), out.end(), 0);
    if ((flags & kI2cReadFlag) != 0) {
        // The reply carries two zero bytes, the acknowledge byte and then the data, so a read of 4
        // bytes needs room for 7.
        if (in.size() != 6 || out.size() != length + 3)
            return fail("I2C read: bad packet");
        out[2] = i2c_.read(device, out.subspan(3));
        return static_cast<uint32_t>(out.size());
    }
    if (in.size() != length + 6 || out.size() != 3)
        return fail("I2C write: bad packet");
    out[2] = i2c_.write(device, in.subspan(6));
    // A write that was not acknowledged sets up no repeated start, so the driver is free to send
    // any command next.
    if ((flags & kI2cNoStopFlag) != 0 && out[2] == kI2cAcknowledged)
        repeatedStartFor_ = device;
    return 3;
}

std::optional<uint32_t> EmulatedFx2::continueSequence(const ControllerRequest& request) {
    const auto out = request.output;
    const auto in = request.input;
    // Blocks of an open data write just pile up in transfer_; the instrument gets them in one
    // piece with command 0x08.
    if (request.pipe == ControllerPipe::Fx2DataWrite && awaiting_ == Awaiting::Nothing && dataWriteOpen_) {
        transfer_.insert(transfer_.end(), in.begin(), in.end());
        return 0;
    }
    if (request.pipe == ControllerPipe::Fx2Command) {
        if (awaiting_ == Awaiting::Reply && out.size() == pendingReply_.size()) {
            std::copy(pendingReply_.begin(), pendingReply_.end(), out.begin());
            awaiting_ = Awaiting::Nothing;
            return static_cast<uint32_t>(out.size());
        }
        if (awaiting_ == Awaiting::InfoRest && out.size() == remaining_) {
            std::fill(out.begin(), out.end(), 0);
            awaiting_ = Awaiting::Nothing;
            return static_cast<uint32_t>(out.size());
        }
        return fail("reply read out of sequence");
    }
    const std::size_t length = std::max(in.size(), out.size());
    // A transfer must use the pipe that belongs to the awaited data and may not exceed what is
    // left, which also keeps remaining_ from wrapping below zero.
    const bool matches = length <= remaining_ &&
                         ((awaiting_ == Awaiting::EepromRead && request.pipe == ControllerPipe::BulkRead) ||
                          (awaiting_ == Awaiting::SampleRead && request.pipe == ControllerPipe::Fx2DataRead) ||
                          ((awaiting_ == Awaiting::EepromWrite || awaiting_ == Awaiting::Bitstream) &&
                           request.pipe == ControllerPipe::BulkWrite));
    if (!matches)
        return fail("transfer out of sequence");
    if (awaiting_ == Awaiting::EepromRead) {
        std::copy_n(setup_.eeprom.begin() + transferAddress_ + transferOffset_, out.size(), out.begin());
    } else if (awaiting_ == Awaiting::SampleRead) {
        // Turns the byte offset into samples: after 1024 bytes of 2-byte samples the next transfer
        // starts at sample 512.
        const uint32_t offset = transferOffset_ / std::max<uint8_t>(bytesPerSample_, 1);
        if (!instrument_ || !instrument_->readSampleMemory(sampleChannel_, transferAddress_, offset, bytesPerSample_, out))
            return fail("sample memory read failed");
    } else {
        transfer_.insert(transfer_.end(), in.begin(), in.end());
    }
    transferOffset_ += static_cast<uint32_t>(length);
    remaining_ -= static_cast<uint32_t>(length);
    if (remaining_ == 0)
        finishTransfer();
    return static_cast<uint32_t>(out.size());
}

// Each call asks for one refusal of the image whose header names this model. An image the
// instrument would not take anyway does not use it up.
void EmulatedFx2::refuseNextImage(std::string image) {
    std::lock_guard lock(mutex_);
    refusedImages_.push_back(std::move(image));
}

// Runs when the last byte has moved and prepares the status the driver reads next. An EEPROM write
// reaches the memory here and not block by block, so a sequence broken off earlier leaves the
// EEPROM as it was. Reads need nothing more than the status.
void EmulatedFx2::finishTransfer() {
    const Awaiting finished = awaiting_;
    awaiting_ = Awaiting::Reply;
    pendingReply_ = {0, 0};
    if (finished == Awaiting::EepromWrite) {
        std::copy(transfer_.begin(), transfer_.end(), setup_.eeprom.begin() + transferAddress_);
    } else if (finished == Awaiting::Bitstream) {
        std::string why;
        const auto header = StandIn::checkFpgaBitstream(transfer_, why);
        const bool taken = header && instrument_ && instrument_->takesImage(header->model);
        if (header && instrument_ && !taken)
            why = "FPGA image for " + header->model + " refused by a " + instrument_->model();
        const auto refused = header ? std::find(refusedImages_.begin(), refusedImages_.end(), header->model)
                                    : refusedImages_.end();
        const bool refusedAsAsked = taken && refused != refusedImages_.end();
        if (refusedAsAsked) {
            why = "FPGA image " + header->model + " refused as asked";
            refusedImages_.erase(refused);
        }
        if (!taken || refusedAsAsked) {
            // The reason is still empty when the bitstream was valid but there is no instrument to
            // take it.
            messages_.push_back(why.empty() ? "no instrument behind the controller" : why);
            pendingReply_[1] = 1;
        } else {
            instrument_->fpgaConfigured(*header);
        }
    }
    transfer_.clear();
}

}  // namespace Marlix::Emulator
