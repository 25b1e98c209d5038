#pragma once
// The event thread of one transport. It waits on two eventfd descriptors, the stop event and the
// data event that the driver writes while event bytes wait, reads up to 1024 bytes per wake-up and
// hands each to the transport's notify().
//
// The thread may outlive its transport: when the transport's last reference goes on the thread itself
// (a listener releases what held it), the transport tells it to stop and hands it over. Everything
// the thread still touches then lives here, shared between the two.
//
// A stopped stream's data readys may still wait in the driver, or be on their way to the listeners,
// when the next stream starts, which would take them for its own blocks: the transport discards them
// when a stream stops and before one starts. So may the trigger of a stopped block measurement,
// which the next one would take for its own: the transport discards it with the data readys.
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/librarythread.h"
#include "base/weaklink.h"
#include "platform/driverport.h"

namespace Marlix {

class AbstractUSBIO;

class UsbEventThread {
  public:
    // Creates the two events; valid() is false when either is missing.
    explicit UsbEventThread(DriverHandle device);
    UsbEventThread(const UsbEventThread&) = delete;
    UsbEventThread& operator=(const UsbEventThread&) = delete;
    // Stops the thread: waits for it, unless this is the thread itself.
    ~UsbEventThread();

    bool valid() const;
    int dataEvent() const;
    // Runs until stopped or until an event read fails. The transport is reached only while its weak
    // link can be locked, and held for the delivery.
    void start(AbstractUSBIO* transport);
    bool running() const { return thread_.running(); }
    void requestStop();
    enum class Discarded {
        Stream,       // data readys and overflows
        Measurement,  // those and triggers
    };
    // Drops the events of that kind that the driver reported until now: those still queued in the
    // driver and those read but not yet delivered. The transport's other events are delivered as
    // they come. Returns once no dropped event can reach a listener any more (from the thread
    // itself at once), or after a second.
    void discardEvents(Discarded discarded);

  private:
    struct Shared;

    static void run(std::shared_ptr<Shared> shared);
    // False once the transport is gone.
    static bool deliver(Shared& shared, const std::vector<uint8_t>& batch, std::uint64_t readAt);

    std::shared_ptr<Shared> shared_;
    LibraryThread thread_;
};

}  // namespace Marlix
