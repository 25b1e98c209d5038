#pragma once
// Finding the chains of cabled instruments in a device list: one instrument drives a combination
// line, the one that senses it is its neighbour, and every chain of two or more becomes a combined
// item built by the VK78 factory. Combined items whose cabling broke are dropped.
//
// Scans and drops are serialised by a lock of their own, taken before the device-list mutex and
// never while holding it. Adding a combined item reports its members' objects removed, which reaches
// callers' callbacks on the scanning thread; a scan asked for from there returns at once, the
// running scan covering it.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "base/objectref.h"
#include "core/devicelist.h"
#include "hardware/hardwareoscilloscope.h"

namespace Marlix {

class ChainScan {
  public:
    explicit ChainScan(DeviceList& list) : list_(list) {}
    ChainScan(const ChainScan&) = delete;
    ChainScan& operator=(const ChainScan&) = delete;

    DeviceList& list() const { return list_; }

    // Drops the broken chains, then scans; both in one update of the list.
    void updateCombinedDevices();
    void scanCombinations();
    void dropStaleCombinedItems();

    // How many scans have run (not those that returned at once).
    uint64_t scanCount() const { return scans_.load(); }

  private:
    using Member = ObjectRef<AbstractHardwareOscilloscope>;
    using Members = std::vector<Member>;

    // Holds the scan lock unless this thread holds it already; false then.
    class Turn {
      public:
        explicit Turn(ChainScan& scan);
        ~Turn();
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;
        explicit operator bool() const { return lock_.owns_lock(); }

      private:
        ChainScan& scan_;
        std::unique_lock<std::mutex> lock_;
    };

    // The scan lock held by the callers of these.
    void scanHoldingTurn();
    void dropHoldingTurn();

    Members collectCombiCandidates();
    void findCombinations(const Member& start, Members& candidates);
    bool isCombinedAlready(const Members& chain);
    void addCombinedItem(const Members& chain);
    // These two only while holding the list's mutex.
    bool mayList(const Members& chain) const;
    bool anyCombinedItem(const std::function<bool(const Members& members)>& matches) const;

    DeviceList& list_;
    std::mutex scanMutex_;
    std::atomic<std::thread::id> scanningThread_{};
    std::atomic<uint64_t> scans_{0};
};

}  // namespace Marlix
