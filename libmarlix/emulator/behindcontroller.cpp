/*
 * Gives instruments their way out to the driver, and a plain instrument that stores what it is
 * told. sendBlocks, sendOwnBlocks and sendBytes all run through sendPieces, which notes the stream
 * epoch, asks for a piece and sends it. sendStream drops pieces of an ended epoch and passes the
 * rest to the sinks that streamInto ties to a device's ring. Where both locks are needed,
 * epochMutex_ is taken before sinkMutex_; keep that order. PlainInstrument guards its registers,
 * samples and received packets with one mutex of its own.
 */
#include "emulator/behindcontroller.h"

#include <algorithm>

#include "emulator/byteorder.h"
#include "emulator/emulateddevice.h"

namespace Marlix::Emulator {

// A model not listed here has a single image under its own name.
std::vector<std::string> fpgaImagesOf(const std::string& model) {
    if (model == "VK1")
        return {"VK1f8", "VK1f12", "VK1f14", "VK1f16"};
    if (model == "VK2")
        return {"VK2i", "VK2e"};
    return {model};
}

bool InstrumentBehind::takesImage(const std::string& image) const {
    const std::vector<std::string> images = fpgaImagesOf(model());
    return std::find(images.begin(), images.end(), image) != images.end();
}

// One byte per sample keeps the high byte: 0x1234 puts 0x12 at out[i]. Any other width is written
// as two bytes, 0x34 then 0x12, at 2 * i.
void putSampleWord(std::span<uint8_t> out, std::size_t i, uint8_t bytesPerSample, uint16_t word) {
    if (bytesPerSample == 1) {
        out[i] = static_cast<uint8_t>(word >> 8);
    } else {
        writeLE16(out.subspan(2 * i), word);
    }
}

// The default for an instrument without raw commands: it refuses and names the first byte, or 0
// for an empty command.
bool InstrumentBehind::rawCommand(std::span<const uint8_t> command, std::span<uint8_t>, std::string& why) {
    why = "unknown command " + std::to_string(command.empty() ? 0 : command[0]);
    return false;
}

void InstrumentBehind::setEventSink(EventSink sink) {
    std::lock_guard lock(sinkMutex_);
    sink_ = std::move(sink);
}

// The sink is copied and then called without the lock, so it may itself set another sink. A sink
// being replaced can therefore still receive one last call.
void InstrumentBehind::raiseEvents(std::span<const uint8_t> events) {
    EventSink sink;
    {
        std::lock_guard lock(sinkMutex_);
        sink = sink_;
    }
    if (sink && !events.empty())
        sink(events);
}

void InstrumentBehind::setStreamSink(StreamSink sink) {
    std::lock_guard lock(sinkMutex_);
    streamSink_ = std::move(sink);
}

uint64_t InstrumentBehind::streamEpoch() const {
    std::lock_guard lock(epochMutex_);
    return streamEpoch_;
}

// Waits for a sendStream in progress, which holds the same mutex. Once this returns, a piece noted
// under the old epoch no longer reaches a sink.
void InstrumentBehind::endStreamEpoch() {
    std::lock_guard lock(epochMutex_);
    ++streamEpoch_;
}

// Without an epoch the block goes out whatever has been stopped or set up meanwhile.
bool InstrumentBehind::fillStream(std::span<const uint8_t> block) {
    return sendStream(&InstrumentBehind::streamSink_, std::nullopt, block);
}

namespace {

// A step ends now and then for the instrument's other work; more than the largest ring the library
// sets up.
constexpr std::size_t kBlocksPerStepMax = 40;

}  // namespace

std::size_t InstrumentBehind::sendBlocks(const NextBlock& next, const std::function<void()>& overflowed) {
    const SendPiece send = [this](uint64_t epoch, std::span<const uint8_t> block) {
        return sendStream(&InstrumentBehind::streamSink_, epoch, block);
    };
    return sendPieces(kBlocksPerStepMax, next, send, overflowed);
}

// The epoch is ignored here: deliver gets every block and has to judge for itself whether it is
// still wanted. Capturing it by reference is enough, as sendPieces finishes before this returns.
std::size_t InstrumentBehind::sendOwnBlocks(const NextBlock& next, const DeliverBlock& deliver,
                                            const std::function<void()>& overflowed) {
    const SendPiece send = [&deliver](uint64_t, std::span<const uint8_t> block) { return deliver(block); };
    return sendPieces(kBlocksPerStepMax, next, send, overflowed);
}

// The sink and its block size change under one lock, so that they belong to the same ring.
void InstrumentBehind::setStreamBytesSink(StreamSink sink, BlockSize blockSize) {
    std::lock_guard lock(sinkMutex_);
    streamBytesSink_ = std::move(sink);
    streamBlockSize_ = std::move(blockSize);
}

// Splits a step into pieces of one ring block, held between 1 byte and the step's maximum. With
// blocks of 4096 and a step of 10000, up to three pieces are asked for, as the count is rounded
// up. A step of 0 asks for none.
std::size_t InstrumentBehind::sendBytes(const NextBytes& next, std::size_t stepBytesMax,
                                        const std::function<void()>& overflowed) {
    BlockSize blockSize;
    {
        std::lock_guard lock(sinkMutex_);
        // Copied so that the function, which asks the device, runs without sinkMutex_.
        blockSize = streamBlockSize_;
    }
    // Without a ring (no block size) the sink refuses the first piece, of one packet or sample group.
    const std::size_t piece =
        std::clamp<std::size_t>(blockSize ? blockSize() : 0, 1, std::max<std::size_t>(stepBytesMax, 1));
    // Turns an empty answer into nullopt, which is how sendPieces learns that there is nothing
    // more to send.
    const auto nextPiece = [&]() -> std::optional<std::vector<uint8_t>> {
        std::vector<uint8_t> bytes = next(piece);
        if (bytes.empty())
            return std::nullopt;
        return bytes;
    };
    const SendPiece send = [this](uint64_t epoch, std::span<const uint8_t> bytes) {
        return sendStream(&InstrumentBehind::streamBytesSink_, epoch, bytes);
    };
    return sendPieces((stepBytesMax + piece - 1) / piece, nextPiece, send, overflowed);
}

// Returns the number of pieces taken from next, including one that the sink refused and any that
// were dropped because their epoch had ended.
std::size_t InstrumentBehind::sendPieces(std::size_t piecesMax, const NextBlock& next, const SendPiece& send,
                                         const std::function<void()>& overflowed) {
    std::size_t sent = 0;
    while (sent < piecesMax) {
        // Read before the piece is worked out: a set-up or stop in between drops it.
        const uint64_t epoch = streamEpoch();
        const std::optional<std::vector<uint8_t>> piece = next();
        if (!piece)
            break;
        ++sent;
        if (!send(epoch, *piece)) {
            overflowed();  // the driver reports the overflow
            break;
        }
    }
    return sent;
}

// For a caller that noted the epoch itself before working out the bytes.
bool InstrumentBehind::streamBytes(uint64_t epoch, std::span<const uint8_t> bytes) {
    return sendStream(&InstrumentBehind::streamBytesSink_, epoch, bytes);
}

// The member pointer selects the block sink or the byte sink, and is read only under sinkMutex_. A
// missing sink returns false, which sendPieces treats as an overflow.
bool InstrumentBehind::sendStream(StreamSink InstrumentBehind::*which, std::optional<uint64_t> epoch,
                                  std::span<const uint8_t> bytes) {
    // Held over the sink on purpose: the sink takes only the driver's ring lock, which no command
    // holds, and an epoch's end must wait until these bytes are in.
    std::lock_guard epochLock(epochMutex_);
    // Reported as sent, so that a stop between working out and sending is not taken for an
    // overflow.
    if (epoch && *epoch != streamEpoch_)
        return true;
    StreamSink sink;
    {
        std::lock_guard lock(sinkMutex_);
        sink = this->*which;
    }
    return sink && sink(bytes);
}

// Only stored here; streamInto hands it to the device, so a function set afterwards does not reach
// a device already connected.
void InstrumentBehind::paceStreamsByReader(std::function<void()> roomMade) {
    std::lock_guard lock(sinkMutex_);
    roomMade_ = std::move(roomMade);
}

// The device is asked outside the lock, and the shared pointer keeps it alive meanwhile. With no
// device, or one already gone, nothing waits.
bool InstrumentBehind::streamWaitsForReader() const {
    std::shared_ptr<EmulatedDevice> device;
    {
        std::lock_guard lock(sinkMutex_);
        device = streamDevice_.lock();
    }
    return device && device->streamWaitsForReader();
}

// Connects both sinks to the device's ring, or clears them for a null device.
void InstrumentBehind::streamInto(const std::shared_ptr<EmulatedDevice>& device) {
    std::function<void()> roomMade;
    {
        std::lock_guard lock(sinkMutex_);
        streamDevice_ = device;
        roomMade = roomMade_;
    }
    if (device)
        device->paceStreamByReader(std::move(roomMade));
    if (!device) {
        setStreamSink(nullptr);
        setStreamBytesSink(nullptr, nullptr);
        return;
    }
    // Held weakly, so the sinks do not keep the device alive. Once it is gone they return false
    // and the block size becomes 0.
    setStreamSink([weak = std::weak_ptr(device)](std::span<const uint8_t> block) {
        const auto ring = weak.lock();
        return ring && ring->fillStreamBlock(block);
    });
    setStreamBytesSink(
        [weak = std::weak_ptr(device)](std::span<const uint8_t> bytes) {
            const auto ring = weak.lock();
            return ring && ring->appendStreamBytes(bytes);
        },
        [weak = std::weak_ptr(device)]() -> std::size_t {
            const auto ring = weak.lock();
            return ring ? ring->streamBlockSize() : 0;
        });
}

// Registers never written read as 0, and find leaves the map without new entries. Addresses wrap
// at 16 bits: two bytes from 0xFFFF are registers 0xFFFF and 0.
bool PlainInstrument::readRegisters(uint16_t address, std::span<uint8_t> out) {
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const auto found = registers_.find(static_cast<uint16_t>(address + i));
        out[i] = found == registers_.end() ? 0 : found->second;
    }
    return true;
}

bool PlainInstrument::writeRegisters(uint16_t address, std::span<const uint8_t> data) {
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < data.size(); ++i)
        registers_[static_cast<uint16_t>(address + i)] = data[i];
    return true;
}

// The packet is only kept for received(); whether a measurement is pending is left to setPending
// and stop.
bool PlainInstrument::setUp(std::span<const uint8_t> packet) {
    std::lock_guard lock(mutex_);
    received_.emplace_back(packet.begin(), packet.end());
    return true;
}

bool PlainInstrument::stop() {
    std::lock_guard lock(mutex_);
    pending_ = false;
    return true;
}

bool PlainInstrument::forceTrigger() {
    return true;
}

bool PlainInstrument::isPending() {
    std::lock_guard lock(mutex_);
    return pending_;
}

// Fails unless the whole range lies in the bytes held, and then leaves out untouched. With 100
// bytes held from byte 150, sample 100 at 2 bytes starts at byte 200, 50 bytes in, so up to 50 can
// be read. Each subtraction follows the test that keeps it from wrapping.
bool PlainInstrument::readSamples(uint8_t channel, uint32_t firstSample, uint8_t bytesPerSample,
                                  std::span<uint8_t> out) {
    std::lock_guard lock(mutex_);
    const auto& memory = samples_[channel];
    const std::size_t wanted = std::size_t{firstSample} * bytesPerSample;
    if (wanted < memory.from || wanted - memory.from > memory.bytes.size() ||
        out.size() > memory.bytes.size() - (wanted - memory.from))
        return false;
    std::copy_n(memory.bytes.begin() + static_cast<std::ptrdiff_t>(wanted - memory.from), out.size(), out.begin());
    return true;
}

// Leaves two entries in received(), the begin packet and then its data.
bool PlainInstrument::writeData(std::span<const uint8_t> begin, std::span<const uint8_t> data) {
    std::lock_guard lock(mutex_);
    received_.emplace_back(begin.begin(), begin.end());
    received_.emplace_back(data.begin(), data.end());
    return true;
}

// The target becomes the first byte of the recorded entry, ahead of the data.
bool PlainInstrument::writePeripheral(uint8_t target, std::span<const uint8_t> data) {
    std::lock_guard lock(mutex_);
    std::vector<uint8_t> packet{target};
    packet.insert(packet.end(), data.begin(), data.end());
    received_.push_back(std::move(packet));
    return true;
}

bool PlainInstrument::rawCommand(std::span<const uint8_t> command, std::span<uint8_t> reply, std::string& why) {
    std::lock_guard lock(mutex_);
    // The countdown refuses one command and then rests at 0. Set to 3, it lets two through and
    // refuses the third, which is not recorded.
    if (rawRefusalCountdown_ > 0 && --rawRefusalCountdown_ == 0) {
        why = "raw command refused as asked";
        return false;
    }
    received_.emplace_back(command.begin(), command.end());
    std::fill(reply.begin(), reply.end(), 0);
    return true;
}

// Counts from the next command, so 1 refuses that one; 0 cancels a refusal still to come.
void PlainInstrument::refuseRawCommand(uint32_t nth) {
    std::lock_guard lock(mutex_);
    rawRefusalCountdown_ = nth;
}

// Replaces all the channel held; bytes from an earlier call are not merged in.
void PlainInstrument::fillSamples(uint8_t channel, std::size_t fromByte, std::vector<uint8_t> bytes) {
    std::lock_guard lock(mutex_);
    samples_[channel] = SampleMemory{fromByte, std::move(bytes)};
}

void PlainInstrument::setPending(bool pending) {
    std::lock_guard lock(mutex_);
    pending_ = pending;
}

uint8_t PlainInstrument::registerAt(uint16_t address) const {
    std::lock_guard lock(mutex_);
    const auto found = registers_.find(address);
    return found == registers_.end() ? 0 : found->second;
}

std::vector<std::vector<uint8_t>> PlainInstrument::received() const {
    std::lock_guard lock(mutex_);
    return received_;
}

}  // namespace Marlix::Emulator
