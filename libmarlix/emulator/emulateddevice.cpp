/*
 * Plays the driver's side of one instrument. A request enters through ioControl, may be failed or
 * held in admit, and is then answered by serve from local state or by the controller; its outcome
 * goes to the log. Stream data comes the other way: the instrument fills the ring, event bytes
 * announce the blocks, and handles lock and release them. One mutex guards the state, and methods
 * ending in Locked expect it held. The controller and the room-made callback are called without
 * it, because they may call back into the device.
 */
#include "emulator/emulateddevice.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <utility>

#include "emulator/byteorder.h"
#include "platform/driverioctl.h"

namespace Marlix::Emulator {
namespace {

// The driver's records are little-endian.
uint16_t wordAt(std::span<const uint8_t> bytes, std::size_t at) {
    return readLE16(bytes.subspan(at));
}

uint32_t longAt(std::span<const uint8_t> bytes, std::size_t at) {
    return readLE32(bytes.subspan(at));
}

void putLong(uint8_t* at, uint32_t value) {
    writeLE32({at, 4}, value);
}

// A descriptor of the caller's that is not an eventfd is refused, as a driver refuses a handle of the
// wrong object type.
bool isEventDescriptor(int descriptor) {
    char link[64];
    const std::string proc = "/proc/self/fd/" + std::to_string(descriptor);
    // readlink adds no terminator, so the returned length bounds the text. A longer link is cut
    // and simply does not match.
    const ssize_t length = ::readlink(proc.c_str(), link, sizeof link - 1);
    return length > 0 && std::string(link, static_cast<std::size_t>(length)) == "anon_inode:[eventfd]";
}

// The largest stream ring we set up, so that a wild set-up record cannot exhaust memory.
constexpr std::size_t kStreamRingMax = std::size_t{1} << 28;

// The driver-state reply nobody asked to change: three fields of our own choosing. Constant data, as
// a process that exits without ending the library may still plug a scheduled arrival meanwhile.
constexpr std::array<uint8_t, 12> kDefaultDriverState{0, 0, 0x01};  // the rest 0

// The bulk and FX2 data pipe requests: which pipe, and whether the request is a buffered one.
struct PipeCode {
    // The request code as the caller sends it; each code appears once in the table below.
    uint32_t code;
    ControllerPipe pipe;
    bool buffered;
};

constexpr PipeCode kPipeCodes[] = {
    {IOCTL_USBIO_BULK_READ, ControllerPipe::BulkRead, true},
    {IOCTL_USBIO_BULK_READ_DIRECT, ControllerPipe::BulkRead, false},
    {IOCTL_USBIO_BULK_WRITE, ControllerPipe::BulkWrite, true},
    {IOCTL_USBIO_BULK_WRITE_DIRECT, ControllerPipe::BulkWrite, false},
    {IOCTL_USBIO_FX2_DATA_READ, ControllerPipe::Fx2DataRead, true},
    {IOCTL_USBIO_FX2_DATA_READ_DIRECT, ControllerPipe::Fx2DataRead, false},
    {IOCTL_USBIO_FX2_DATA_WRITE, ControllerPipe::Fx2DataWrite, true},
    {IOCTL_USBIO_FX2_DATA_WRITE_DIRECT, ControllerPipe::Fx2DataWrite, false},
};

// Null for a code that is no pipe request; serve then goes on to its switch.
const PipeCode* pipeCodeOf(uint32_t code) {
    for (const PipeCode& pipe : kPipeCodes) {
        if (pipe.code == code)
            return &pipe;
    }
    return nullptr;
}

}  // namespace

EmulatedDevice::EmulatedDevice(InstrumentConfig config, std::shared_ptr<ControllerSide> controller)
    : config_(std::move(config)),
      controller_(std::move(controller)),
      driverStateReply_(kDefaultDriverState.begin(), kDefaultDriverState.end()) {}

bool EmulatedDevice::isPlugged() const {
    std::lock_guard lock(mutex_);
    return plugged_;
}

bool EmulatedDevice::eventPipeStarted() const {
    std::lock_guard lock(mutex_);
    return eventPipeStarted_;
}

void EmulatedDevice::pushEvents(std::span<const uint8_t> events) {
    std::lock_guard lock(mutex_);
    queueEventsLocked(events);
}

// Events are queued even while the event pipe is stopped; the signal then waits for setEventPipe
// to start it. Needs the mutex.
void EmulatedDevice::queueEventsLocked(std::span<const uint8_t> events) {
    events_.insert(events_.end(), events.begin(), events.end());
    if (eventPipeStarted_ && !events_.empty())
        signalEventsLocked();
}

// Wakes every handle that registered an eventfd, as the event queue is shared between handles.
// Needs the mutex.
void EmulatedDevice::signalEventsLocked() {
    for (const auto& [handle, event] : eventDescriptors_)
        event.signal();
}

// Offers one whole block to the ring. True means the block was taken or is held for later; false
// means there is no filling stream, or that this block caused the overflow.
bool EmulatedDevice::fillStreamBlock(std::span<const uint8_t> bytes) {
    std::lock_guard lock(mutex_);
    if (!plugged_ || !ring_ || !filling_)
        return false;
    // Announced with the fill, as a driver does: a stop between them would leave the next stream
    // a data ready without a block.
    if (heldBlocks_.empty() && ring_->fill(bytes)) {
        const uint8_t ready = IO_EVENT_DATA_READY;
        queueEventsLocked(std::span(&ready, 1));
        return true;
    }
    // With pacing on, a full ring does not overflow: the block waits here. A block also waits when
    // others already do, even if the ring has room, so that the order is kept.
    if (roomMade_) {
        heldBlocks_.emplace_back(bytes.begin(), bytes.end());
        return true;
    }
    // After an overflow nothing more is accepted until the stream is stopped and started again.
    // Blocks already in the ring can still be locked.
    filling_ = false;
    const uint8_t overflow = IO_EVENT_DATA_OVERFLOW;
    queueEventsLocked(std::span(&overflow, 1));
    return false;
}

// The same contract as fillStreamBlock for data that comes in arbitrary pieces, not whole blocks.
bool EmulatedDevice::appendStreamBytes(std::span<const uint8_t> bytes) {
    std::lock_guard lock(mutex_);
    if (!plugged_ || !ring_ || !filling_)
        return false;
    std::span<const uint8_t> now = bytes;
    if (roomMade_) {
        // The ring takes what fits after what waits already; the rest waits.
        now = bytes.first(heldBytes_.empty() ? std::min(bytes.size(), ring_->room()) : 0);
        // With room for 100 bytes and 160 arriving, 100 go to the ring and 60 wait. If bytes wait
        // already, all 160 queue behind them, or they would overtake older data.
        heldBytes_.insert(heldBytes_.end(), bytes.begin() + static_cast<std::ptrdiff_t>(now.size()),
                          bytes.end());
    }
    bool overflow = false;
    // One data-ready event for each block the append reports. An overflow event is added after
    // them, so a reader learns of the good blocks first.
    std::vector<uint8_t> events(ring_->append(now, overflow), IO_EVENT_DATA_READY);
    if (overflow) {
        filling_ = false;
        events.push_back(IO_EVENT_DATA_OVERFLOW);
    }
    queueEventsLocked(events);
    return !overflow;
}

uint32_t EmulatedDevice::streamBlockSize() const {
    std::lock_guard lock(mutex_);
    return ring_ ? ring_->blockSize() : 0;
}

// A callback switches from overflowing to holding what does not fit, and is called once everything
// held has gone into the ring. An empty function switches back.
void EmulatedDevice::paceStreamByReader(std::function<void()> roomMade) {
    std::lock_guard lock(mutex_);
    roomMade_ = std::move(roomMade);
}

bool EmulatedDevice::streamWaitsForReader() const {
    std::lock_guard lock(mutex_);
    return !heldBlocks_.empty() || !heldBytes_.empty();
}

// Held data belongs to the running stream, so a start, a stop or an unplug discards it. Needs the
// mutex.
void EmulatedDevice::dropHeldLocked() {
    heldBlocks_.clear();
    heldBytes_.clear();
}

// Moves waiting data into the ring after a release. Returns true only if something was waiting and
// all of it went in; the caller then calls the room-made callback once it has unlocked. Needs the
// mutex.
bool EmulatedDevice::fillFromHeldLocked() {
    if (!ring_ || !filling_ || (heldBlocks_.empty() && heldBytes_.empty()))
        return false;
    uint32_t filled = 0;
    for (; !heldBlocks_.empty() && ring_->fill(heldBlocks_.front()); heldBlocks_.pop_front())
        ++filled;
    // Only what fits is offered, so the overflow result needs no look.
    const std::size_t fits = std::min(heldBytes_.size(), ring_->room());
    bool overflow = false;
    filled += ring_->append(std::span<const uint8_t>(heldBytes_).first(fits), overflow);
    heldBytes_.erase(heldBytes_.begin(), heldBytes_.begin() + static_cast<std::ptrdiff_t>(fits));
    queueEventsLocked(std::vector<uint8_t>(filled, IO_EVENT_DATA_READY));
    return heldBlocks_.empty() && heldBytes_.empty();
}

// Shortens the driver information reply; a length above the real size has no effect.
void EmulatedDevice::setDriverInfoReplyLength(uint32_t length) {
    std::lock_guard lock(mutex_);
    driverInfoReplyLength_ = length;
}

void EmulatedDevice::setDriverStateReply(std::vector<uint8_t> reply) {
    std::lock_guard lock(mutex_);
    driverStateReply_ = std::move(reply);
}

// With nth 3, two requests of this code pass, the third fails and the countdown is gone, so later
// ones pass again. 1 fails the next request, 0 cancels a pending failure.
void EmulatedDevice::failRequest(uint32_t code, uint32_t nth) {
    std::lock_guard lock(mutex_);
    if (nth == 0)
        failCountdown_.erase(code);
    else
        failCountdown_[code] = nth;
}

// Makes requests of this code wait in admit after the first letPass of them. By default an unplug
// ends the wait; with PastUnplug only releaseHeld does.
void EmulatedDevice::holdRequests(uint32_t code, uint32_t letPass, Hold hold) {
    std::lock_guard lock(mutex_);
    // Keeps the count of requests already waiting when the same code is held again.
    holding_.try_emplace(code, 0);
    letPass_[code] = letPass;
    if (hold == Hold::PastUnplug)
        heldPastUnplug_.insert(code);
    else
        heldPastUnplug_.erase(code);
}

// Removing the entry is what the waiting requests look for, so it must be gone before they are
// woken.
void EmulatedDevice::releaseHeld(uint32_t code) {
    {
        std::lock_guard lock(mutex_);
        holding_.erase(code);
        letPass_.erase(code);
        heldPastUnplug_.erase(code);
    }
    changed_.notify_all();
}

// True as soon as at least one request of this code waits in admit, false if the deadline passes
// first.
bool EmulatedDevice::waitUntilHeld(uint32_t code, std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    return changed_.wait_until(lock, deadline, [&] {
        const auto held = holding_.find(code);
        return held != holding_.end() && held->second > 0;
    });
}

// Refuses removal of a registration as well, since setEvent looks at this before the descriptor.
void EmulatedDevice::refuseSetEvent(bool refuse) {
    std::lock_guard lock(mutex_);
    refuseSetEvent_ = refuse;
}

std::vector<LoggedRequest> EmulatedDevice::requestLog() const {
    std::lock_guard lock(mutex_);
    return log_;
}

// A matching entry already in the log satisfies this at once; clear the log first to wait for a
// new one. While the log is not kept, no new entry can end the wait.
bool EmulatedDevice::waitForLogged(uint32_t code, bool result, std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    return changed_.wait_until(lock, deadline, [&] {
        return std::any_of(log_.begin(), log_.end(),
                           [&](const LoggedRequest& logged) { return logged.code == code && logged.result == result; });
    });
}

void EmulatedDevice::clearRequestLog() {
    std::lock_guard lock(mutex_);
    log_.clear();
}

void EmulatedDevice::keepRequestLog(bool keep) {
    std::lock_guard lock(mutex_);
    keepLog_ = keep;
}

// The device is marked unplugged before anyone is woken, so woken readers and held requests find
// it gone and fail.
void EmulatedDevice::unplug() {
    {
        std::lock_guard lock(mutex_);
        plugged_ = false;
        dropHeldLocked();
        // A reader waiting for events wakes, reads, fails and ends.
        signalEventsLocked();
    }
    changed_.notify_all();
}

// Undoes what the handle left behind: its event registration and its locked blocks. Releasing
// those may make room for held stream data.
void EmulatedDevice::closeHandle(int64_t handle) {
    std::function<void()> roomMade;
    {
        std::lock_guard lock(mutex_);
        eventDescriptors_.erase(handle);
        // The predicate also does the releasing. Blocks of an already stopped ring are only
        // forgotten; dropping the last reference frees that ring.
        std::erase_if(locked_, [&](const LockedBlock& block) {
            if (block.handle == handle && block.ring == ring_)
                ring_->release(block.index);
            return block.handle == handle;
        });
        if (fillFromHeldLocked())
            roomMade = roomMade_;
    }
    if (roomMade)
        roomMade();
}

// A stopped ring stays in memory while a locked block refers to it, so a reader can finish with
// its data. Null when the handle has no locked block and no stream runs.
uint8_t* EmulatedDevice::streamRingBase(int64_t handle) {
    std::lock_guard lock(mutex_);
    // The newest block this handle locked tells which ring its offsets refer to, also after a stop.
    for (auto block = locked_.rbegin(); block != locked_.rend(); ++block) {
        if (block->handle == handle)
            return block->ring->base();
    }
    return ring_ ? ring_->base() : nullptr;
}

bool EmulatedDevice::ioControl(int64_t handle, uint32_t code, std::span<const uint8_t> input,
                               std::span<uint8_t> output, uint32_t& returned) {
    returned = 0;
    // Plugged state is checked again after serving, so a request overtaken by an unplug fails even
    // if it was answered. A failed request reports 0 bytes.
    const bool result = serve(handle, code, input, output, returned) && isPlugged();
    if (!result)
        returned = 0;
    {
        std::lock_guard lock(mutex_);
        // Logged after serving, so entries stand in order of completion; a held request appears
        // only once it ends.
        if (keepLog_) {
            log_.push_back(LoggedRequest{code, std::vector<uint8_t>(input.begin(), input.end()),
                                         static_cast<uint32_t>(output.size()), returned, result,
                                         std::chrono::steady_clock::now()});
        }
    }
    // Wakes waitForLogged, whose condition the new entry may meet.
    changed_.notify_all();
    return result;
}

// Decides whether a request may be served, and blocks the calling thread while its code is held.
// Failures are counted before holds, so a request chosen to fail never waits.
bool EmulatedDevice::admit(uint32_t code) {
    std::unique_lock lock(mutex_);
    if (!plugged_)
        return false;
    if (const auto fail = failCountdown_.find(code); fail != failCountdown_.end() && --fail->second == 0) {
        failCountdown_.erase(fail);
        return false;
    }
    auto held = holding_.find(code);
    if (held == holding_.end())
        return true;
    // Each request let through uses up one pass; at 0 the following ones wait.
    if (auto pass = letPass_.find(code); pass != letPass_.end() && pass->second > 0) {
        --pass->second;
        return true;
    }
    // Counted before waiting, so that waitUntilHeld sees this request.
    ++held->second;
    changed_.notify_all();
    changed_.wait(lock, [&] {
        return !holding_.contains(code) || (!plugged_ && !heldPastUnplug_.contains(code));
    });
    // Looked up again, as a release has erased the entry while this thread waited.
    if (held = holding_.find(code); held != holding_.end())
        --held->second;
    // A request held past an unplug still fails, just later.
    return plugged_;
}

// Holds no lock of its own: each branch that needs the state takes the mutex itself, and those
// leading to the controller must not have it. Unknown codes fail.
bool EmulatedDevice::serve(int64_t handle, uint32_t code, std::span<const uint8_t> input, std::span<uint8_t> output,
                           uint32_t& returned) {
    if (!admit(code))
        return false;
    if (const PipeCode* pipe = pipeCodeOf(code))
        return pipeTransfer(pipe->pipe, pipe->buffered, input, output, returned);
    const ControlSetup none;
    switch (code) {
        case IOCTL_USBIO_GET_DRIVER_INFO: {
            const auto info = driverInformation(config_);
            std::lock_guard lock(mutex_);
            const std::size_t length = std::min<std::size_t>(driverInfoReplyLength_, info.size());
            return copyReply(std::span(info.data(), length), output, returned);
        }
        case IOCTL_USBIO_FX2_COMMAND:
            return toController(ControllerPipe::Fx2Command, none, input, output, returned);
        case IOCTL_USBIO_START_STREAM_BUFFER:
            return startStream(input);
        case IOCTL_USBIO_STOP_STREAM_BUFFER:
            return stopStream();
        case IOCTL_USBIO_READ_DRIVER_STATE: {
            std::lock_guard lock(mutex_);
            return copyReply(driverStateReply_, output, returned);
        }
        case IOCTL_USBIO_LOCK_STREAM_BLOCK:
            return lockBlock(handle, output, returned);
        case IOCTL_USBIO_RELEASE_STREAM_BLOCK:
            return releaseBlock(handle);
        case IOCTL_USBIO_READ_EVENTS:
            return readEvents(output, returned);
        case IOCTL_USBIO_SET_EVENT:
            return setEvent(handle, input);
        case IOCTL_USBIO_CONTROL_TRANSFER:
            return controlTransfer(input, output, returned);
        case IOCTL_USBIO_START_EVENT_PIPE:
            return setEventPipe(true);
        case IOCTL_USBIO_STOP_EVENT_PIPE:
            return setEventPipe(false);
        default:
            return false;
    }
}

// A pipe request uses one buffer only: output for reads, input for writes. The other must be
// empty, and a buffered request is limited in size while a direct one is not.
bool EmulatedDevice::pipeTransfer(ControllerPipe pipe, bool buffered, std::span<const uint8_t> input,
                                  std::span<uint8_t> output, uint32_t& returned) {
    const bool reads = pipe == ControllerPipe::BulkRead || pipe == ControllerPipe::Fx2DataRead;
    // For a read this views the output only to learn its size.
    const std::span<const uint8_t> data = reads ? std::span<const uint8_t>(output) : input;
    const std::size_t unused = reads ? input.size() : output.size();
    if (unused != 0 || (buffered && data.size() > kBufferedTransferMax))
        return false;
    return toController(pipe, ControlSetup{}, reads ? std::span<const uint8_t>() : input,
                        reads ? output : std::span<uint8_t>(), returned);
}

// A short output gets the start of the reply and the request still succeeds; 4 bytes of room for a
// 12-byte reply return 4.
bool EmulatedDevice::copyReply(std::span<const uint8_t> reply, std::span<uint8_t> output, uint32_t& returned) {
    const std::size_t length = std::min(reply.size(), output.size());
    std::copy_n(reply.begin(), length, output.begin());
    returned = static_cast<uint32_t>(length);
    return true;
}

bool EmulatedDevice::toController(ControllerPipe pipe, const ControlSetup& setup, std::span<const uint8_t> input,
                                  std::span<uint8_t> output, uint32_t& returned) {
    if (!controller_)
        return false;
    // Not under the mutex: the controller may push events or fill the stream from here.
    const auto answered = controller_->handle(ControllerRequest{pipe, setup, input, output});
    // The controller cannot claim more bytes than there is room for. Write pipes pass an empty
    // output, so any answer but 0 fails there.
    if (!answered || *answered > output.size())
        return false;
    returned = *answered;
    return true;
}

// The input starts with a packed record: direction, type, recipient and request in one byte each,
// value at 4, index at 6 and length at 8. Outgoing data follows the header.
bool EmulatedDevice::controlTransfer(std::span<const uint8_t> input, std::span<uint8_t> output,
                                     uint32_t& returned) {
    if (input.size() < kControlTransferHeaderSize)
        return false;
    const uint8_t direction = input[0];
    const ControlSetup setup{input[1], input[2], input[3], wordAt(input, 4), wordAt(input, 6)};
    const uint32_t length = longAt(input, 8);
    const auto data = input.subspan(kControlTransferHeaderSize);
    if (setup.type != 1 && setup.type != 2)
        return false;
    // Incoming: no data may follow the header. The output may be larger than the length, but the
    // controller sees only that many bytes.
    if (direction == 1)
        return data.empty() && output.size() >= length &&
               toController(ControllerPipe::ControlIn, setup, {}, output.first(length), returned);
    // Outgoing: the data must be exactly as long as the record says, and no output is accepted.
    if (direction == 0)
        return data.size() == length && output.empty() &&
               toController(ControllerPipe::ControlOut, setup, data, {}, returned);
    return false;
}

bool EmulatedDevice::startStream(std::span<const uint8_t> input) {
    if (input.size() != kStreamBufferSetupSize || wordAt(input, 0) != kStreamBufferSetupSize)
        return false;
    const uint16_t blockCount = wordAt(input, 2);
    const uint32_t blockSize = longAt(input, 4);
    // Multiplied as size_t, so that large values do not wrap in 32 bits. 256 blocks of 1 MiB reach
    // the limit exactly and pass; 257 are refused.
    if (blockCount == 0 || blockSize == 0 || static_cast<std::size_t>(blockCount) * blockSize > kStreamRingMax)
        return false;
    // Allocated before the mutex is taken, so other requests do not wait for it. If a stream
    // already runs, the new ring is discarded and the start fails.
    auto ring = std::make_shared<StreamRing>(blockSize, blockCount);
    std::lock_guard lock(mutex_);
    if (ring_)
        return false;
    ring_ = std::move(ring);
    filling_ = true;
    dropHeldLocked();
    return true;
}

bool EmulatedDevice::stopStream() {
    // Declared before the lock, so it is destroyed after the unlock: a ring nobody else refers to
    // is freed outside the mutex.
    std::shared_ptr<StreamRing> stopped;
    std::lock_guard lock(mutex_);
    if (!ring_)
        return false;
    stopped = std::exchange(ring_, nullptr);
    filling_ = false;
    dropHeldLocked();
    return true;
}

// Hands the next filled block to the handle, and fails when no stream runs or no block is ready.
// The reply holds two zero bytes, the block's offset in the ring at 2 and its length at 6.
bool EmulatedDevice::lockBlock(int64_t handle, std::span<uint8_t> output, uint32_t& returned) {
    if (output.size() < kStreamBlockReplySize)
        return false;
    std::lock_guard lock(mutex_);
    if (!ring_)
        return false;
    const auto block = ring_->lockNext();
    if (!block)
        return false;
    // Remembers the ring along with the index, so a release after a stop and a new start goes to
    // the ring the block came from.
    locked_.push_back(LockedBlock{ring_, block->index, handle});
    std::fill_n(output.begin(), kStreamBlockReplySize, 0);
    putLong(&output[2], block->offset);
    putLong(&output[6], block->length);
    returned = kStreamBlockReplySize;
    return true;
}

// The request names no block: the one this handle locked first is released, so blocks must be
// finished with in the order they were locked. Fails if the handle has none.
bool EmulatedDevice::releaseBlock(int64_t handle) {
    std::function<void()> roomMade;
    {
        std::lock_guard lock(mutex_);
        const auto block = std::find_if(locked_.begin(), locked_.end(),
                                        [&](const LockedBlock& locked) { return locked.handle == handle; });
        if (block == locked_.end())
            return false;
        block->ring->release(block->index);
        locked_.erase(block);
        if (fillFromHeldLocked())
            roomMade = roomMade_;
    }
    // Outside the lock: it wakes the instrument, whose stream fills the ring again.
    if (roomMade)
        roomMade();
    return true;
}

bool EmulatedDevice::readEvents(std::span<uint8_t> output, uint32_t& returned) {
    std::lock_guard lock(mutex_);
    // A stopped event pipe is no failure: the read succeeds with 0 bytes and the queue is kept.
    if (!eventPipeStarted_)
        return true;
    const std::size_t count = std::min({events_.size(), output.size(), std::size_t{kEventReadMax}});
    std::copy_n(events_.begin(), count, output.begin());
    events_.erase(events_.begin(), events_.begin() + static_cast<std::ptrdiff_t>(count));
    returned = static_cast<uint32_t>(count);
    // The read may have been too small for the whole queue, so the rest is signalled again;
    // otherwise a reader would sleep with events waiting.
    if (!events_.empty())
        signalEventsLocked();
    return true;
}

bool EmulatedDevice::setEvent(int64_t handle, std::span<const uint8_t> input) {
    if (input.size() != kEventRegistrationSize || wordAt(input, 0) != kEventRegistrationSize)
        return false;
    const auto descriptor = static_cast<int>(longAt(input, 2));
    std::lock_guard lock(mutex_);
    if (refuseSetEvent_)
        return false;
    // Descriptor 0 means removal, and succeeds even if nothing was registered.
    if (descriptor == 0) {
        eventDescriptors_.erase(handle);
        return true;
    }
    if (!isEventDescriptor(descriptor))
        return false;
    EventReference event(descriptor);
    if (!event.valid())
        return false;
    // A handle has one event; a second registration replaces the first.
    eventDescriptors_.insert_or_assign(handle, std::move(event));
    // Events that came before the registration would otherwise go unnoticed until the next one.
    if (eventPipeStarted_ && !events_.empty())
        signalEventsLocked();
    return true;
}

// Stopping keeps queued events, and starting announces them at once. Repeating either is no error.
bool EmulatedDevice::setEventPipe(bool started) {
    std::lock_guard lock(mutex_);
    eventPipeStarted_ = started;
    if (started && !events_.empty())
        signalEventsLocked();
    return true;
}

}  // namespace Marlix::Emulator
