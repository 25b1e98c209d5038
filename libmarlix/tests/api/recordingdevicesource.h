#pragma once
// The device source of the interface tests: the fake source, which also records what the library asks
// of it, with what the library looked like at that moment, and does what the test scripts.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "fakedevicesource.h"

namespace api_test {

class RecordingDeviceSource final : public Marlix::Fakes::FakeDeviceSource {
  public:
    static RecordingDeviceSource& instance();

    // Forgets the calls, the script and the plugged instruments.
    void reset();
    std::vector<std::string> calls() const;
    // Adds a line of the test's own to the calls.
    void note(std::string line);
    bool waitForCall(const std::string& call, std::chrono::seconds limit) const;
    // True once count scanCombinations calls have been made; false at the deadline.
    bool waitForScanCombinations(int count, std::chrono::seconds limit) const;

    // Runs after the fake instruments were added.
    void onScan(std::function<int32_t(Marlix::DeviceList&)> scan);
    void failInstall(bool fail);
    // What wrapInVirtualBlockMode answers; without a script the fake source wraps.
    using Wrap = std::function<Marlix::ObjectRef<Marlix::AbstractHardwareOscilloscope>(
        const Marlix::ObjectRef<Marlix::AbstractHardwareOscilloscope>&)>;
    void onWrap(Wrap wrap);

    int32_t scanUsbDevices(Marlix::DeviceList& list) override;
    void installUsbHotPlug(Marlix::DeviceList& list) override;
    void removeUsbDeviceNotifications() override;
    void updateCombinedDevices(Marlix::DeviceList& list) override;
    void scanCombinations() override;
    Marlix::ObjectRef<Marlix::AbstractHardwareOscilloscope> wrapInVirtualBlockMode(
        const Marlix::ObjectRef<Marlix::AbstractHardwareOscilloscope>& streamOnly) override;

  private:
    void record(std::string call);

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<std::string> calls_;
    int scanCombinations_ = 0;  // also recorded as calls
    std::function<int32_t(Marlix::DeviceList&)> scan_;
    bool failInstall_ = false;
    Wrap wrap_;
};

}  // namespace api_test
