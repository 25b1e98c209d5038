#pragma once
// The device source of the test build: it offers the fake instruments named by
// LIBMARLIX_FAKE_DEVICES ("PRODUCT:SERIAL[:stream]", comma-separated, read once at start-up), and
// lets a test in the same process plug and unplug instruments, raise their hardware events and make
// the next front-object build fail.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "api/devicesource.h"
#include "fakeinstrument.h"

namespace Marlix::Fakes {

class FakeDeviceSource : public Api::DeviceSource {
  public:
    FakeDeviceSource();

    // The source this process's library uses.
    static FakeDeviceSource& current();

    // Present from now on; while the library watches for devices it arrives at once, else with the
    // next LstUpdate. False when an instrument with that serial number is present already.
    bool plug(const FakeInstrumentEntry& offered);
    // As a pulled cable: the item leaves the list, and its hardware is gone once nobody holds it.
    bool unplug(uint32_t serialNumber);
    // A hardware event of the instrument's oscilloscope (data ready, overflow, triggered, or a safe
    // ground error with the channel as value), on its event thread; false for an instrument not in
    // the list.
    bool raise(uint32_t serialNumber, uint32_t eventId, uint32_t value = 0);
    // The next front object built on any instrument's hardware fails, after its type was counted open.
    void failNextBuild();
    // The next combined instrument fails while it is built.
    void failNextCombination();
    // The instrument's item while it is in the list.
    ObjectRef<FakeInstrument> instrument(uint32_t serialNumber) const;
    // Back to the instruments of the setting, no failure armed.
    void reset();

    int32_t scanUsbDevices(DeviceList& list) override;
    void installUsbHotPlug(DeviceList& list) override;
    void removeUsbDeviceNotifications() override;
    void updateCombinedDevices(DeviceList& list) override;
    void scanCombinations() override;
    ObjectRef<AbstractHardwareOscilloscope> wrapInVirtualBlockMode(
        const ObjectRef<AbstractHardwareOscilloscope>& streamOnly) override;
    bool isVK1OrVK2Hardware(const AbstractHardwareOscilloscope& oscilloscope) override;
    ObjectRef<AbstractDeviceListItem> createCombinedOscilloscopeItem(
        const std::vector<ObjectRef<AbstractHardwareOscilloscope>>& members) override;
    std::optional<std::vector<ObjectRef<AbstractHardwareOscilloscope>>> combinedMembers(
        const AbstractDeviceListItem& item) override;

  private:
    // The caller holds the list's mutex.
    static ObjectRef<FakeInstrument> findInList(const DeviceList& list, uint32_t serialNumber);
    void addMissing(DeviceList& list);

    const std::vector<FakeInstrumentEntry> configured_;
    // Taken after the device list's mutex, never before it.
    mutable std::mutex mutex_;
    std::vector<FakeInstrumentEntry> present_;
    bool watching_ = false;
    const std::shared_ptr<std::atomic<bool>> failNextBuild_ = std::make_shared<std::atomic<bool>>(false);
    std::atomic<bool> failNextCombination_{false};
    // Combined instruments count their serial numbers from here; no fake instrument of a test uses them.
    std::atomic<uint32_t> nextCombinedSerialNumber_{900001};
};

}  // namespace Marlix::Fakes
