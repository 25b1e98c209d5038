#pragma once
// One emulated instrument as its driver sees it: the requests on its open handles, decoded by code
// with the driver's layouts, its event bytes, its stream ring, a request log and the knobs with which
// tests make the driver misbehave.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <span>
#include <vector>

#include "emulator/controllerside.h"
#include "emulator/eventreference.h"
#include "emulator/instrument.h"
#include "emulator/streamring.h"

namespace Marlix::Emulator {

struct LoggedRequest {
    uint32_t code = 0;
    std::vector<uint8_t> input;
    uint32_t outputLength = 0;
    uint32_t returned = 0;
    bool result = false;
    std::chrono::steady_clock::time_point at;  // when the request returned
};

class EmulatedDevice {
  public:
    EmulatedDevice(InstrumentConfig config, std::shared_ptr<ControllerSide> controller);

    const InstrumentConfig& config() const { return config_; }
    bool isPlugged() const;
    bool eventPipeStarted() const;

    // The instrument side.
    void pushEvents(std::span<const uint8_t> events);
    // Fills the next block of a running stream and raises its data-ready event; false when none
    // runs, or none is free (the driver then queues an overflow event and fills nothing until the
    // next start).
    bool fillStreamBlock(std::span<const uint8_t> bytes);
    // Bytes of an instrument that streams without blocks: the driver cuts them into its blocks and
    // raises a data-ready event for each block it filled; false as for fillStreamBlock.
    bool appendStreamBytes(std::span<const uint8_t> bytes);
    // The size of the blocks it cuts them into; 0 while no stream runs.
    uint32_t streamBlockSize() const;
    // For an instrument that keeps no real time, its reader paces its stream: what the ring cannot
    // take yet waits in the driver instead of overflowing it, and roomMade runs once all of it is in
    // the ring. Without roomMade (the default) a full ring overflows, as on a real driver.
    void paceStreamByReader(std::function<void()> roomMade);
    // Whether bytes of a reader-paced stream wait for room in the ring.
    bool streamWaitsForReader() const;

    // Knobs.
    void setDriverInfoReplyLength(uint32_t length);
    void setDriverStateReply(std::vector<uint8_t> reply);
    // Fails the nth request of this code from now on (1 is the next one).
    void failRequest(uint32_t code, uint32_t nth);
    // Requests of this code, after the first letPass of them, wait inside the driver until released
    // or the device is unplugged. Held past an unplug, they wait until released and fail then, as
    // requests a driver is slow to cancel: an unplug and a replug can both happen while one waits.
    enum class Hold { UntilReleasedOrUnplugged, PastUnplug };
    void holdRequests(uint32_t code, uint32_t letPass = 0, Hold hold = Hold::UntilReleasedOrUnplugged);
    void releaseHeld(uint32_t code);
    bool waitUntilHeld(uint32_t code, std::chrono::steady_clock::time_point deadline);
    void refuseSetEvent(bool refuse);

    const std::shared_ptr<ControllerSide>& controller() const { return controller_; }
    std::vector<LoggedRequest> requestLog() const;
    // Waits until a request of this code with this result is in the log.
    bool waitForLogged(uint32_t code, bool result, std::chrono::steady_clock::time_point deadline);
    void clearRequestLog();
    // Whether requests are logged from now on (they are unless told otherwise): where no one reads
    // the log, it would grow by every request's input, a generator's whole memory among them.
    void keepRequestLog(bool keep);

    // The driver side, called by the bus.
    bool ioControl(int64_t handle, uint32_t code, std::span<const uint8_t> input, std::span<uint8_t> output,
                   uint32_t& returned);
    void closeHandle(int64_t handle);
    uint8_t* streamRingBase(int64_t handle);
    // Fails every request from now on, held ones included, and wakes the event readers.
    void unplug();

  private:
    struct LockedBlock {
        std::shared_ptr<StreamRing> ring;  // keeps a stopped ring's memory while its block is locked
        uint16_t index = 0;
        int64_t handle = 0;
    };

    // A bulk or FX2 data pipe request; a buffered one carries at most one buffer's worth.
    bool pipeTransfer(ControllerPipe pipe, bool buffered, std::span<const uint8_t> input, std::span<uint8_t> output,
                      uint32_t& returned);
    bool serve(int64_t handle, uint32_t code, std::span<const uint8_t> input, std::span<uint8_t> output,
               uint32_t& returned);
    bool admit(uint32_t code);
    bool toController(ControllerPipe pipe, const ControlSetup& setup, std::span<const uint8_t> input,
                      std::span<uint8_t> output, uint32_t& returned);
    bool controlTransfer(std::span<const uint8_t> input, std::span<uint8_t> output, uint32_t& returned);
    bool copyReply(std::span<const uint8_t> reply, std::span<uint8_t> output, uint32_t& returned);
    bool startStream(std::span<const uint8_t> input);
    bool stopStream();
    bool lockBlock(int64_t handle, std::span<uint8_t> output, uint32_t& returned);
    bool releaseBlock(int64_t handle);
    bool readEvents(std::span<uint8_t> output, uint32_t& returned);
    bool setEvent(int64_t handle, std::span<const uint8_t> input);
    bool setEventPipe(bool started);
    // With the mutex held.
    // Moves what waits for room into the ring; true when the last of it went in.
    bool fillFromHeldLocked();
    // What waits for room belongs to the ring of the stream that ends or starts.
    void dropHeldLocked();
    void signalEventsLocked();
    void queueEventsLocked(std::span<const uint8_t> events);

    const InstrumentConfig config_;
    const std::shared_ptr<ControllerSide> controller_;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool plugged_ = true;
    std::deque<uint8_t> events_;
    bool eventPipeStarted_ = false;
    std::map<int64_t, EventReference> eventDescriptors_;
    std::shared_ptr<StreamRing> ring_;
    bool filling_ = false;
    std::function<void()> roomMade_;
    std::deque<std::vector<uint8_t>> heldBlocks_;  // of a reader-paced stream, in ring order
    std::vector<uint8_t> heldBytes_;
    std::deque<LockedBlock> locked_;
    std::vector<LoggedRequest> log_;
    uint32_t driverInfoReplyLength_ = kDriverInformationLength;
    std::vector<uint8_t> driverStateReply_;
    std::map<uint32_t, uint32_t> failCountdown_;
    std::map<uint32_t, uint32_t> holding_;  // code -> requests waiting now
    std::map<uint32_t, uint32_t> letPass_;  // code -> requests still to go through before the hold
    std::set<uint32_t> heldPastUnplug_;
    bool refuseSetEvent_ = false;
    bool keepLog_ = true;
};

}  // namespace Marlix::Emulator
