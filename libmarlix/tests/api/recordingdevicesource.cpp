/*
 * Logs what the library asks of its device source and, except for scanCombinations, passes the
 * call on to the fake source or to a function the test has scripted. deviceSource hands the
 * library the same static instance that the tests script and query, so both sides share one log.
 * One mutex guards the log and the script, and changed_ wakes tests that wait for a new line. The
 * instance outlives each test, so reset has to clear it between them.
 */
#include "recordingdevicesource.h"

#include <algorithm>
#include <stdexcept>

#include "base/messagepump.h"
#include "core/eventlist.h"
#include "libmarlix.h"

namespace api_test {
namespace {

// What a device source may rely on when it is called: the pump's window and the event lists.
std::string withState(const std::string& call) {
    // Appends the state as digits, for example "installUsbHotPlug pump=1 lists=1 initialised=0".
    // waitForCall compares whole lines, so it must be given this suffix too.
    const bool pump = Marlix::getMessagePumpWindow() != nullptr;
    const bool lists = Marlix::getEventList(0) != nullptr;
    return call + " pump=" + (pump ? "1" : "0") + " lists=" + (lists ? "1" : "0") +
           " initialised=" + (LibIsInitialized() != 0 ? "1" : "0");
}

}  // namespace

RecordingDeviceSource& RecordingDeviceSource::instance() {
    static RecordingDeviceSource source;
    return source;
}

void RecordingDeviceSource::reset() {
    FakeDeviceSource::reset();
    std::lock_guard lock(mutex_);
    calls_.clear();
    scanCombinations_ = 0;
    scan_ = nullptr;
    failInstall_ = false;
    wrap_ = nullptr;
}

void RecordingDeviceSource::onWrap(Wrap wrap) {
    std::lock_guard lock(mutex_);
    wrap_ = std::move(wrap);
}

std::vector<std::string> RecordingDeviceSource::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

void RecordingDeviceSource::note(std::string line) {
    record(std::move(line));
}

bool RecordingDeviceSource::waitForCall(const std::string& call, std::chrono::seconds limit) const {
    std::unique_lock lock(mutex_);
    // The condition is tested before the first wait, so a call logged earlier returns true at
    // once.
    return changed_.wait_until(lock, std::chrono::steady_clock::now() + limit, [&] {
        return std::find(calls_.begin(), calls_.end(), call) != calls_.end();
    });
}

bool RecordingDeviceSource::waitForScanCombinations(int count, std::chrono::seconds limit) const {
    std::unique_lock lock(mutex_);
    // Counts from the last reset, not from the start of this wait.
    return changed_.wait_until(lock, std::chrono::steady_clock::now() + limit,
                               [&] { return scanCombinations_ >= count; });
}

void RecordingDeviceSource::onScan(std::function<int32_t(Marlix::DeviceList&)> scan) {
    std::lock_guard lock(mutex_);
    scan_ = std::move(scan);
}

void RecordingDeviceSource::failInstall(bool fail) {
    std::lock_guard lock(mutex_);
    failInstall_ = fail;
}

void RecordingDeviceSource::record(std::string call) {
    {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
    }
    // Notifies after the lock is released, so a woken waiter can take the mutex straight away.
    changed_.notify_all();
}

int32_t RecordingDeviceSource::scanUsbDevices(Marlix::DeviceList& list) {
    record("scanUsbDevices");
    std::function<int32_t(Marlix::DeviceList&)> scan;
    {
        std::lock_guard lock(mutex_);
        // Copied out and called without the lock, so a script may itself use note or calls, which
        // take the same mutex.
        scan = scan_;
    }
    // The fake scan always runs, so the script sees a filled list; its result then replaces the
    // fake's.
    const int32_t loaded = FakeDeviceSource::scanUsbDevices(list);
    return scan ? scan(list) : loaded;
}

void RecordingDeviceSource::installUsbHotPlug(Marlix::DeviceList& list) {
    record(withState("installUsbHotPlug"));
    {
        std::lock_guard lock(mutex_);
        // Thrown after the call was logged and before the fake installs anything.
        if (failInstall_)
            throw std::runtime_error("hot-plug refused");
    }
    FakeDeviceSource::installUsbHotPlug(list);
}

void RecordingDeviceSource::removeUsbDeviceNotifications() {
    record(withState("removeUsbDeviceNotifications"));
    FakeDeviceSource::removeUsbDeviceNotifications();
}

void RecordingDeviceSource::updateCombinedDevices(Marlix::DeviceList& list) {
    record("updateCombinedDevices");
    FakeDeviceSource::updateCombinedDevices(list);
}

void RecordingDeviceSource::scanCombinations() {
    {
        std::lock_guard lock(mutex_);
        // Counter and line change under one lock, so no reader sees one without the other.
        ++scanCombinations_;
        calls_.push_back("scanCombinations");
    }
    changed_.notify_all();
}

Marlix::ObjectRef<Marlix::AbstractHardwareOscilloscope> RecordingDeviceSource::wrapInVirtualBlockMode(
    const Marlix::ObjectRef<Marlix::AbstractHardwareOscilloscope>& streamOnly) {
    record("wrapInVirtualBlockMode");
    Wrap wrap;
    {
        std::lock_guard lock(mutex_);
        wrap = wrap_;
    }
    return wrap ? wrap(streamOnly) : FakeDeviceSource::wrapInVirtualBlockMode(streamOnly);
}

}  // namespace api_test

namespace Marlix::Api {

DeviceSource& deviceSource() {
    return api_test::RecordingDeviceSource::instance();
}

}  // namespace Marlix::Api
