#pragma once
// Two or more member oscilloscopes seen as one: requests are split over the members, the master
// triggers and clocks the others, and the members' events are joined into one per measurement.
//
// Only variants are built, by factories that run onMembersChanged before the first reference.
// Member events arrive on the members' own event threads; the notify operations run on the thread
// of the member whose event completed the set.
#include "base/buffer.h"
#include "base/objectref.h"
#include "hardware/combinedstreamsets.h"
#include "hardware/hardwareoscilloscope.h"
#include "hardware/hardwareoscilloscopeverifycombined.h"
#include "hardware/oscilloscopesettings.h"

#include <atomic>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace Marlix {

class AbstractHardwareOscilloscopeCombined : public AbstractHardwareOscilloscope {
  public:
    using MemberList = std::vector<ObjectRef<AbstractHardwareOscilloscope>>;

    static constexpr std::uint32_t kSerialNumberOffset = 10'000'000;
    // The product id the interface reports for combined instruments, and their vendor id.
    static constexpr std::uint32_t kCombinedProductId = 2;
    static constexpr std::uint32_t kCombinedVendorId = 2;

    const MemberList& getMembers() const { return members_; }
    std::int32_t masterIndex() const { return masterIndex_; }
    const ObjectRef<AbstractHardwareOscilloscope>& serialMember() const { return serialMember_; }

    bool isTimeOutTriggered() override;
    bool isForceTriggered() override;
    bool isChannelTriggered(std::uint16_t channel) override;
    bool isTriggerInputTriggered(std::uint32_t inputId) override;
    bool takesStart(const OscilloscopeSettings& settings) override;
    bool start(const OscilloscopeSettings* settings, bool prepareOnly) override;
    bool stop() override;
    bool forceTrigger() override;
    std::uint32_t getData(void* const* buffers, std::uint16_t bufferCount, std::uint32_t start,
                          std::uint32_t count) override;
    const Common::Buffer<MlTriState_t>& getConnectionTestData() override;
    std::uint64_t getValidPreSampleCount() override;
    std::uint64_t getDataRawValueMin(std::uint16_t channel) override;
    std::uint64_t getDataRawValueZero(std::uint16_t channel) override;
    std::uint64_t getDataRawValueMax(std::uint16_t channel) override;
    bool isRangeMaxReachable(std::uint16_t channel) override;
    std::uint32_t getDataRawType(std::uint16_t channel) override;
    bool setSafeGroundEnabled(std::uint16_t channel, bool enabled) override;
    bool setSafeGroundThreshold(std::uint16_t channel, double threshold) override;
    std::uint64_t getSampleMemorySize() override { return 0; }
    std::uint64_t getTriggerPosition() override { return 0; }
    void setTriggerPosition(std::uint64_t) override {}
    bool hasTextRecord() const override;
    bool readTextRecord(std::string& text) override;

    // The hooks of the variants, with the base behaviour.
    virtual std::int32_t getMasterIndex() const;
    virtual void copyResolutions(const AbstractHardwareOscilloscope& member);
    virtual void prepareMasterSettings(const OscilloscopeSettings& combined,
                                       const OscilloscopeInfo& masterInfo,
                                       OscilloscopeSettings& masterSettings);
    virtual void prepareSlaveSettings(const OscilloscopeSettings& combined, const OscilloscopeInfo& slaveInfo,
                                      OscilloscopeSettings& slaveSettings);
    virtual bool isReservedTriggerInput(const AbstractHardwareOscilloscope& member, std::size_t index) const;
    virtual TriggerInputSettings* getReservedTriggerInputSettings(const AbstractHardwareOscilloscope& member,
                                                                  std::size_t index);
    virtual bool isReservedTriggerOutput(const AbstractHardwareOscilloscope& member, std::size_t index) const;
    virtual TriggerOutputSettings* getReservedTriggerOutputSettings(
        const AbstractHardwareOscilloscope& member, std::size_t index);
    // Builds the instrument from its members and hooks it into them; once per object, by the factory.
    virtual void onMembersChanged();

  protected:
    // Throws std::runtime_error "Invalid serial number" when the lowest member serial number is 0 or
    // the combined number would wrap to 0.
    explicit AbstractHardwareOscilloscopeCombined(MemberList members);
    ~AbstractHardwareOscilloscopeCombined() override;

    std::uint32_t lastMeasureMode() const { return lastMeasureMode_.load(); }
    double lastSampleFrequency() const { return lastSampleFrequency_.load(); }
    std::uint8_t lastResolution() const { return lastResolution_.load(); }
    const ObjectRef<AbstractHardwareOscilloscope>& master() const { return master_; }

  private:
    // The flag of the member whose own trigger the record took.
    bool ownTriggerFlag(bool (AbstractHardwareOscilloscope::*flag)());
    struct ChannelEntry {
        AbstractHardwareOscilloscope* member;
        std::uint16_t memberChannel;
    };
    static void memberEventCallback(void* userData, AbstractHardware* sender, std::uint32_t eventId,
                                    std::uint32_t value);
    static void removedWakeCallback(void* data, AbstractRefCountObject* sender) noexcept;

    void initInfoFromMember(const AbstractHardwareOscilloscope& member, std::size_t memberIndex);
    void mergeMemberInfo(const AbstractHardwareOscilloscope& member, std::size_t memberIndex);
    void appendMemberChannels(const AbstractHardwareOscilloscope& member);
    void addMemberTriggerInputs(const AbstractHardwareOscilloscope& member, std::size_t memberIndex);
    void addMemberTriggerOutputs(const AbstractHardwareOscilloscope& member, std::size_t memberIndex);
    std::string memberTriggerName(const AbstractHardwareOscilloscope& member, const char* name) const;

    bool startMembers(const OscilloscopeSettings& settings);
    OscilloscopeSettings memberSettings(const OscilloscopeSettings& settings, std::size_t memberIndex);
    OscilloscopeSettings memberStartSettings(const OscilloscopeSettings& settings, std::size_t memberIndex);
    void stopAllMembers();
    std::size_t memberIndexOf(const AbstractHardware* sender) const;
    std::size_t channelOffsetOf(std::size_t memberIndex) const;
    const ChannelEntry* findChannel(std::uint16_t channel) const;

    // Stream reads take one block of every participating member; other reads go straight through.
    bool readsStreamSets(std::uint32_t start, std::uint32_t count) const;
    void onMemberDataReady(std::size_t memberIndex);
    void onMemberDataOverflow();
    void onMemberTriggered();
    void onMemberSafeGroundError(std::size_t memberIndex, std::uint32_t memberChannel);

    MemberList members_;
    ObjectRef<AbstractHardwareOscilloscope> master_;
    ObjectRef<AbstractHardwareOscilloscope> serialMember_;
    std::vector<ChannelEntry> channelMap_;
    std::map<const AbstractHardwareOscilloscope*, std::uint16_t> memberTriggerInputCount_;
    std::map<const AbstractHardwareOscilloscope*, std::uint16_t> memberTriggerOutputCount_;
    // Set by start on the caller's thread, read by the member event threads.
    std::atomic<std::uint32_t> lastMeasureMode_{0};
    std::atomic<double> lastSampleFrequency_{0.0};
    std::atomic<std::uint8_t> lastResolution_{0};
    std::atomic<std::uint64_t> lastRecordLength_{0};
    std::atomic<std::int32_t> dataReadyCount_{0};
    std::atomic<std::int32_t> triggeredCount_{0};
    CombinedStreamSets streamSets_;
    std::atomic<std::int32_t> overflowCount_{0};
    std::deque<std::string> triggerInputNames_;
    std::deque<std::string> triggerOutputNames_;
    Common::Buffer<MlTriState_t> connectionTestResult_;
    std::int32_t masterIndex_ = 0;
    // Members hooked by onMembersChanged, which the destructor unhooks again.
    std::size_t hookedMembers_ = 0;
};

// Builds a variant the way every factory must: hooked into its members before its first reference,
// so that a member removed meanwhile is seen when that reference is taken.
template <std::derived_from<AbstractHardwareOscilloscopeCombined> Variant, class... Args>
ObjectRef<Variant> buildCombined(Args&&... args) {
    auto* combined = new Variant(std::forward<Args>(args)...);
    try {
        combined->onMembersChanged();
    } catch (...) {
        // The reference's release unhooks what was hooked and frees the object.
        const ObjectRef<Variant> discard(combined);
        throw;
    }
    return ObjectRef<Variant>(combined);
}

}  // namespace Marlix
