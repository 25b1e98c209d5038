#pragma once
// One input of an oscilloscope: its input settings and its trigger. The settings live in the
// owner's settings block, where the hardware reads them at a start. Trigger levels are stored as
// fractions of the range span; in absolute level mode they are read and written in the channel's
// unit and keep their value across range changes.
//
// A measurement changes some settings while any thread may read them: auto ranging moves the range
// (and with it the fractions of absolute trigger levels) on the thread that fetches, and each start
// sets the data values' bounds. Those are written and read under measuredMutex_, so that a reader
// sees them as they were before a change or after it, never half of it. A setter that works from the
// range (coupling, range, auto ranging, absolute levels) reads and writes in one hold of the lock,
// and an auto-ranging step takes effect only on the range its fetch began on: neither undoes what
// the other set meanwhile. Every other setting a getter reads is stored and loaded whole
// (core/settingaccess.h or an atomic member), as the setting thread may change it while another
// thread reads it.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "core/abstractchannel.h"
#include "core/settingaccess.h"
#include "hardware/oscilloscopeinfo.h"
#include "hardware/oscilloscopesettings.h"

namespace Marlix {

class Oscilloscope;

constexpr std::uint32_t kBipolarCouplings = 0xF;
constexpr std::uint32_t kUnipolarCouplings = 0x10;
constexpr std::uint32_t kTriggerConditionCount = 5;
constexpr std::uint32_t kTriggerConditionNone = 5;
constexpr std::uint32_t kTriggerLevelRelative = 0;
constexpr std::uint32_t kTriggerLevelAbsolute = 1;

class OscilloscopeChannel : public AbstractChannel {
  public:
    OscilloscopeChannel(Oscilloscope& owner, std::uint16_t index, const OscilloscopeChannelInfo& description,
                        OscilloscopeChannelSettings& settings);

    bool getEnabled() const { return loadSetting(settings_.enabled); }
    void setEnabled(bool enabled);

    std::uint64_t getCouplings() const { return description_.couplings; }
    std::uint32_t getCoupling() const { return loadSetting(settings_.coupling); }
    void setCoupling(std::uint32_t coupling);

    // Empty for a coupling the channel lacks.
    const std::vector<double>& getRanges() const { return getRangesFor(getCoupling()); }
    const std::vector<double>& getRangesFor(std::uint32_t coupling) const;
    // 0 without ranges.
    double getRange() const;
    // Selects the smallest range of at least value, else the largest. A range chosen by hand ends
    // auto ranging.
    void setRange(double value, bool switchAutoRangingOff);
    void selectRangeIndex(std::uint32_t index);
    std::uint32_t getRangeIndex() const;
    struct RangeSetting {
        std::uint32_t coupling = 0;
        std::uint32_t index = 0;
    };
    // Read together: an auto-ranging step starts from them.
    RangeSetting getRangeSetting() const;
    // Auto ranging's step to the range index given, taken only while the range is still the one
    // given, auto ranging is on and absolute trigger levels still fit.
    void stepAutoRange(RangeSetting from, std::uint32_t index);
    double getRangeSpan() const;
    double getRangeMinValue() const;

    bool getAutoRanging() const;
    void setAutoRanging(bool autoRanging);

    const std::vector<double>& getBandwidths() const { return description_.bandwidths; }
    double getBandwidth() const;
    void setBandwidth(double bandwidth);

    double getProbeGain() const { return probeGain_; }
    void setProbeGain(double gain);
    double getProbeOffset() const { return probeOffset_; }
    void setProbeOffset(double offset);

    std::uint32_t getConnectorType() const { return description_.connectorType; }
    bool isDifferential() const { return description_.isDifferential; }
    double getImpedance() const { return description_.impedance; }

    std::uint32_t getDataRawType() const;
    std::uint64_t getDataRawValueMin() const;
    std::uint64_t getDataRawValueZero() const;
    std::uint64_t getDataRawValueMax() const;
    bool isRangeMaxReachable() const;
    // As scaled at the last start.
    double getDataValueMin() const;
    double getDataValueMax() const;

    bool isAvailable() const;
    bool isAvailableFor(std::uint32_t measureMode, double sampleFrequency, std::uint8_t resolution,
                        const std::vector<bool>& channelEnables) const;
    bool hasConnectionTest() const { return description_.hasConnectionTest; }

    bool hasSafeGround() const { return description_.hasSafeGround; }
    bool getSafeGroundEnabled() const;
    // Refused while the oscilloscope runs; stored only when the hardware takes it.
    void setSafeGroundEnabled(bool enabled);
    // The hardware switched safe ground off itself; called on its event thread.
    void onSafeGroundError();
    double getSafeGroundThresholdMin() const;
    double getSafeGroundThresholdMax() const;
    double getSafeGroundThreshold() const;
    void setSafeGroundThreshold(double threshold);
    double verifySafeGroundThreshold(double threshold) const;

    bool hasTrigger() const;
    bool hasTriggerFor(std::uint32_t measureMode) const;
    std::uint64_t getTriggerKinds() const;
    std::uint64_t getTriggerKindsFor(std::uint32_t measureMode) const;
    std::uint32_t getTriggerKind() const;
    void setTriggerKind(std::uint32_t kind);
    bool isTriggerAvailable() const;
    bool isTriggerAvailableFor(std::uint32_t measureMode, double sampleFrequency, std::uint8_t resolution,
                               const std::vector<bool>& channelEnables) const;
    bool getTriggerEnabled() const;
    // Only while the trigger is available, for enabling and disabling alike.
    void setTriggerEnabled(bool enabled);
    void recheckTriggerAvailable();
    bool isTriggered() const;

    std::uint32_t getTriggerLevelModes() const;
    std::uint32_t getTriggerLevelMode() const { return triggerLevelMode_; }
    void setTriggerLevelMode(std::uint32_t mode);
    std::uint32_t getTriggerLevelCount() const;
    std::uint32_t getTriggerHysteresisCount() const;
    double getTriggerLevelMin() const;
    double getTriggerLevelMax() const;
    double getTriggerLevel(std::uint32_t index) const;
    void setTriggerLevel(std::uint32_t index, double level);
    double getTriggerHysteresis(std::uint32_t index) const;
    void setTriggerHysteresis(std::uint32_t index, double hysteresis);

    std::uint32_t getTriggerConditions() const;
    std::uint32_t getTriggerConditionsFor(std::uint32_t measureMode, std::uint32_t kind) const;
    std::uint32_t getTriggerCondition() const;
    void setTriggerCondition(std::uint32_t condition);
    void fixTriggerCondition();

    std::uint32_t getTriggerTimeCount() const;
    std::uint32_t getTriggerTimeCountFor(std::uint32_t measureMode, std::uint32_t kind,
                                         std::uint32_t condition) const;
    double getTriggerTime(std::uint32_t index) const;
    void setTriggerTime(std::uint32_t index, double time);
    double verifyTriggerTime(std::uint32_t index, double time) const;
    double verifyTriggerTimeFor(std::uint32_t index, double time, std::uint32_t measureMode, double sampleFrequency,
                                std::uint32_t kind, std::uint32_t condition) const;
    void reapplyTriggerTimes();

    // The smallest range that keeps the absolute trigger band inside what auto ranging tolerates;
    // 0 when absolute levels impose nothing.
    double getTriggerRequiredRange() const;
    void fitRangeToTriggerLevels();

    // At every start, from the record the hardware is given, which may differ from this channel's own.
    void takeSnapshot(const OscilloscopeChannelSettings& started);
    bool getSnapshotAutoRanging() const { return snapshotAutoRanging_; }
    bool getSnapshotEnabled() const { return snapshotEnabled_; }
    double getSnapshotRangeMin() const { return snapshotRangeMin_; }
    double getSnapshotRangeValue() const { return snapshotRangeValue_; }
    double getSnapshotProbeGain() const { return snapshotProbeGain_; }
    double getSnapshotProbeOffset() const { return snapshotProbeOffset_; }

  private:
    bool isBlockMode() const;
    bool isBipolar() const;
    const std::vector<double>* rangeList(std::uint32_t coupling) const;
    double largestRange() const;
    double rangeValue() const;
    double rangeAt(std::uint32_t index) const;
    std::uint32_t rangeIndexFor(double value) const;
    static std::uint32_t indexOfRange(const std::vector<double>& ranges, double value);
    // These five under measuredMutex_.
    void applyRange(std::uint32_t coupling, std::uint32_t index);
    double requiredRange() const;
    void fitRange();
    double levelMin(double range) const;
    double levelMax(double range) const;
    double levelToAbsolute(double fraction, double range) const;
    bool safeGroundEnabledFlag() const;

    Oscilloscope& owner_;
    const OscilloscopeChannelInfo& description_;
    OscilloscopeChannelSettings& settings_;
    std::atomic<bool> autoRanging_{true};
    std::atomic<double> probeGain_{1.0};
    std::atomic<double> probeOffset_{0.0};
    mutable std::mutex measuredMutex_;
    double rangeValue_ = 0.0;  // of the range in effect
    std::atomic<std::uint32_t> triggerLevelMode_{kTriggerLevelRelative};
    bool snapshotAutoRanging_ = false;
    bool snapshotEnabled_ = false;
    double snapshotRangeMin_ = 0.0;
    double snapshotRangeValue_ = 0.0;
    double snapshotProbeGain_ = 1.0;
    double snapshotProbeOffset_ = 0.0;
    double dataValueMin_ = 0.0;
    double dataValueMax_ = 0.0;
};

}  // namespace Marlix
