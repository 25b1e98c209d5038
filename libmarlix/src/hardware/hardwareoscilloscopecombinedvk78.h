#pragma once
// A cabled chain of VK7 and VK8 instruments as one oscilloscope: the master is chosen by family, the
// chain's ends are marked on their lines, the slaves take the master's clock, and after every block
// measurement the members' records are aligned by their trigger stamps. A chain of the VK8 family
// first measures, when its settings changed, how far each member's record lies from the others.
//
// A block start on a VK8 chain may block its caller for up to a second while that measurement runs.
#include "hardware/chainalignment.h"
#include "hardware/hardwareoscilloscopecombined.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace Marlix {

class HardwareOscilloscopeCombinedVK78 : public AbstractHardwareOscilloscopeCombined {
  public:
    // The chain's own clock, which the master sends to the slaves.
    static constexpr double kChainClockFrequency = 16'369'000.0;
    static constexpr std::uint64_t kSyncRecordLength = 5000;
    // The widest of the VK8's bandwidths, which the synchronisation edge needs.
    static constexpr std::uint32_t kSyncBandwidthIndex = 3;

    HardwareOscilloscopeCombinedVK78(MemberList members, ChainKind chainKind);

    ChainKind chainKind() const { return chainKind_; }

    // Throws ECombiSyncMeasurementFailed when the synchronisation measurement fails, and
    // std::invalid_argument "Unknown vt!" for a member whose samples are of another raw type.
    bool start(const OscilloscopeSettings* settings, bool prepareOnly) override;
    void notifyDataReady() override;
    void notifyTriggered() override;

    // Throws std::runtime_error "Should not happen!" for a mixed chain with no VK8 at an end.
    std::int32_t getMasterIndex() const override;
    void copyResolutions(const AbstractHardwareOscilloscope& member) override;
    void prepareMasterSettings(const OscilloscopeSettings& combined, const OscilloscopeInfo& masterInfo,
                               OscilloscopeSettings& masterSettings) override;
    void prepareSlaveSettings(const OscilloscopeSettings& combined, const OscilloscopeInfo& slaveInfo,
                              OscilloscopeSettings& slaveSettings) override;
    void onMembersChanged() override;

    // What the last synchronisation left, for the alignment.
    bool syncOffsetsValid() const { return syncOffsetsValid_.load(); }
    std::vector<std::uint64_t> syncOffsets() const;

  protected:
    ~HardwareOscilloscopeCombinedVK78() override;

  private:
    bool needsSynchronisation(const OscilloscopeSettings& settings, const std::vector<bool>& enabled);
    void forgetOffsets();
    void synchronise(const OscilloscopeSettings& settings, const std::vector<bool>& enabled);
    void waitForSyncData();
    std::vector<std::uint64_t> findSyncEdges(const std::vector<bool>& enabled);
    // Per member, its edge; none for a member without channels on.
    std::vector<std::optional<std::uint64_t>> findMemberSyncEdges(const std::vector<bool>& enabled);
    void setMembersSync(bool on);
    void alignMembers();
    double combinedClockSourceFrequency(const OscilloscopeSettings& combined) const;

    const ChainKind chainKind_;
    const std::vector<ChainFamily> families_;
    // Written by start, read on the members' event threads.
    std::atomic<bool> resyncRequested_{false};
    std::atomic<bool> syncOffsetsValid_{false};
    std::atomic<bool> syncRunning_{false};
    // Guards syncDataReady_ and syncOffsets_.
    mutable std::mutex syncMutex_;
    std::condition_variable syncCondition_;
    bool syncDataReady_ = false;
    std::vector<std::uint64_t> syncOffsets_;
    // Only start reads and writes it.
    std::vector<bool> syncChannels_;
};

// The factory of the device-list item of a cabled chain. Throws EInvalidVK78CombinedDevice for a
// mixed chain with a VK7 at both ends.
ObjectRef<AbstractHardwareOscilloscopeCombined> createVK78Hardware(
    const AbstractHardwareOscilloscopeCombined::MemberList& members);

}  // namespace Marlix
