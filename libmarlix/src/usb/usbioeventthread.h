#pragma once
// The event thread of one transport. It waits on two eventfd descriptors, the stop event and the
// data event that the driver writes while event bytes wait, reads up to 1024 bytes per wake-up and
// hands each to the transport's notify().
//
// The thread may outlive its transport: when the transport's last reference goes on the thread itself
// (a listener releases what held it), the transport tells it to stop and hands it over. Everything
// the thread still touches then lives here, shared between the two.
#include <atomic>
#include <memory>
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

  private:
    struct Shared;

    static void run(std::shared_ptr<Shared> shared);

    std::shared_ptr<Shared> shared_;
    LibraryThread thread_;
};

}  // namespace Marlix
