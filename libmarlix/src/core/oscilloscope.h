#pragma once
// The front object behind an oscilloscope handle. It keeps the acquisition settings in the block the
// hardware reads at a start, stores what the hardware's verification object says a request would
// take, and keeps dependent settings consistent when one of them changes.
//
// Settings are not locked: callers must not change one oscilloscope from two threads at once, but
// any thread may read them meanwhile, so every setting a getter reads is stored and loaded whole
// (core/settingaccess.h or an atomic member). The measurement state word, the start snapshot, the
// pending time-out and the asynchronous fetch are what other threads touch. Auto ranging writes
// range settings from whichever thread fetches.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "base/buffer.h"
#include "base/delayedcallback.h"
#include "base/librarythread.h"
#include "base/objectref.h"
#include "base/reusablebuffer.h"
#include "core/abstractdevice.h"
#include "core/autorange.h"
#include "core/measurementstate.h"
#include "core/settingaccess.h"
#include "core/triggerinputs.h"
#include "core/triggeroutputs.h"
#include "hardware/hardwareoscilloscope.h"
#include "hardware/oscilloscopesettings.h"

namespace Marlix {

class OscilloscopeChannel;

constexpr std::uint32_t kAutoResolutionOff = 0;
constexpr std::uint32_t kClockSourcesWithFrequency = 1;
constexpr std::uint32_t kClockOutputsWithFrequency = 4;
constexpr std::uint32_t kMeasureModeNone = 2;

class Oscilloscope : public AbstractDevice, public TriggerInputs, public TriggerOutputs {
  public:
    class EMeasurementRunning : public std::runtime_error {
      public:
        EMeasurementRunning() : std::runtime_error("Measurement running") {}
    };
    class ENoActiveChannels : public std::runtime_error {
      public:
        ENoActiveChannels() : std::runtime_error("No active channels") {}
    };
    class ENoConnectionTestSupport : public std::runtime_error {
      public:
        ENoConnectionTestSupport() : std::runtime_error("No connection test support") {}
    };

    // secondaryOpen: a second object for an instrument that is already open; it ignores the hardware's events.
    Oscilloscope(const ObjectRef<AbstractHardwareOscilloscope>& hardware, bool secondaryOpen);

    void onHardwareEvent(AbstractHardware* hardware, uint32_t eventId, uint32_t value) override;

    // Rejected by the hardware with "Not supported".
    void deviceOperation() override;
    uint32_t io(uint32_t command, const void* input, uint32_t inputLength, void* output,
                uint32_t* outputLength) override;

    // Trigger inputs work only in block mode.
    bool isInputAvailable(const TriggerInput& input) const override;
    bool isInputAvailableForMeasureMode(const TriggerInput& input, std::uint32_t measureMode) const override;
    bool isInputTriggered(const TriggerInput& input) const override;

    std::uint16_t getChannelCount() const { return static_cast<std::uint16_t>(channels_.size()); }
    OscilloscopeChannel* getChannel(std::uint16_t index) const;
    // The channels' enabled flags as they are now; a copy, since they may change meanwhile.
    std::vector<bool> getChannelEnables() const;
    std::vector<bool> getChannelTriggerEnables() const;
    bool isSecondaryOpen() const { return secondaryOpen_; }
    bool hasConnectionTest() const;

    std::uint32_t getMeasureModes() const { return info_->measureModes; }
    std::uint32_t getMeasureMode() const { return loadSetting(settings_.measureMode); }
    void setMeasureMode(std::uint32_t mode);
    bool isMeasureModeListed(std::uint32_t mode) const;

    const std::vector<std::uint8_t>& getResolutions() const { return info_->resolutions; }
    std::uint8_t getResolution() const { return loadSetting(settings_.resolution); }
    void setResolution(std::uint8_t resolution);
    bool isResolutionEnhanced() const;
    bool isResolutionEnhancedFor(std::uint8_t resolution) const;

    std::uint32_t getAutoResolutionModes() const { return autoResolutionModes_; }
    std::uint32_t getAutoResolutionMode() const { return autoResolutionMode_; }
    void setAutoResolutionMode(std::uint32_t mode);

    std::uint32_t getClockSources() const { return info_->clockSources; }
    std::uint32_t getClockSource() const { return loadSetting(settings_.clockSource); }
    void setClockSource(std::uint32_t source);
    const std::vector<double>& getClockSourceFrequencies() const;
    const std::vector<double>& getClockSourceFrequenciesFor(std::uint32_t source) const;
    double getClockSourceFrequency() const;
    void setClockSourceFrequency(double frequency);

    std::uint32_t getClockOutputs() const { return info_->clockOutputs; }
    std::uint32_t getClockOutput() const { return loadSetting(settings_.clockOutput); }
    void setClockOutput(std::uint32_t output);
    const std::vector<double>& getClockOutputFrequencies() const;
    const std::vector<double>& getClockOutputFrequenciesFor(std::uint32_t output) const;
    double getClockOutputFrequency() const;
    void setClockOutputFrequency(double frequency);

    std::uint64_t getRecordLengthMax() const;
    std::uint64_t getRecordLengthMaxFor(std::uint32_t measureMode) const;
    std::uint64_t getRecordLength() const { return loadSetting(settings_.recordLength); }
    void setRecordLength(std::uint64_t length);
    std::uint64_t verifyRecordLength(std::uint64_t length) const;
    std::uint64_t verifyRecordLengthFor(std::uint64_t length, std::uint32_t measureMode, std::uint8_t resolution,
                                        const std::vector<bool>& channelEnables) const;

    double getSampleFrequencyMax() const;
    double getSampleFrequency() const { return loadSetting(settings_.sampleFrequency); }
    void setSampleFrequency(double frequency);
    // What setSampleFrequency would take now: under auto resolution at the resolution it would pick.
    double verifySampleFrequency(double frequency) const;
    double verifySampleFrequencyFor(double frequency, std::uint32_t measureMode, std::uint8_t resolution,
                                    const std::vector<bool>& channelEnables) const;
    // In place: every entry becomes the frequency it would take.
    void verifySampleFrequenciesFor(double* frequencies, std::uint32_t count, std::uint32_t measureMode,
                                    std::uint32_t autoResolutionMode, std::uint8_t resolution,
                                    const std::vector<bool>& channelEnables) const;

    std::uint32_t getSegmentCountMax() const;
    std::uint32_t getSegmentCountMaxFor(std::uint32_t measureMode) const;
    std::uint32_t getSegmentCount() const;
    void setSegmentCount(std::uint32_t count);
    std::uint32_t verifySegmentCount(std::uint32_t count) const;
    std::uint32_t verifySegmentCountFor(std::uint32_t count, std::uint32_t measureMode, std::uint64_t recordLength,
                                        const std::vector<bool>& channelEnables) const;

    double getPreSampleRatio() const { return loadSetting(settings_.preSampleRatio); }
    void setPreSampleRatio(double ratio);

    bool hasTrigger() const;
    bool hasTriggerFor(std::uint32_t measureMode) const;

    bool hasTriggerHoldOff() const;
    bool hasTriggerHoldOffFor(std::uint32_t measureMode) const;
    std::uint64_t getTriggerHoldOffCountMax() const;
    std::uint64_t getTriggerHoldOffCountMaxFor(std::uint32_t measureMode) const;
    std::uint64_t getTriggerHoldOffCount() const;
    void setTriggerHoldOffCount(std::uint64_t count);

    bool hasTriggerDelay() const;
    bool hasTriggerDelayFor(std::uint32_t measureMode, double sampleFrequency) const;
    double getTriggerDelayMax() const;
    double getTriggerDelayMaxFor(std::uint32_t measureMode, double sampleFrequency) const;
    double getTriggerDelay() const;
    void setTriggerDelay(double delay);
    double verifyTriggerDelay(double delay) const;
    double verifyTriggerDelayFor(double delay, std::uint32_t measureMode, double sampleFrequency) const;

    // Time-outs beyond what the instrument times itself are timed in software; the block then holds
    // -1 for the hardware, which callers never see.
    double getTriggerTimeOut() const;
    void setTriggerTimeOut(double timeOut);
    double verifyTriggerTimeOut(double timeOut) const;
    double verifyTriggerTimeOutFor(double timeOut, std::uint32_t measureMode, double sampleFrequency) const;
    double getTriggerTimeOutHardwareMax() const;

    // Starts throw on refusal; an exception from the hardware's start passes on unchanged. Either way
    // the measurement is not running afterwards.
    void startMeasurement();
    void startConnectionTest();
    // Tests the channels whose bit is set; the object's own channel settings stay as they are.
    void startConnectionTestFor(const std::vector<bool>& channels);
    bool stop();
    // Only while a block measurement with a trigger time-out runs untriggered.
    bool forceTrigger();
    // The software time-out's function; data is what the pending callback was armed with.
    static void triggerTimeOutCallback(void* data);

    bool isRunning() const { return state_.has(MSF_RUNNING); }
    bool isDataReady() const { return state_.load().count != 0; }
    bool isDataOverflow() const { return state_.has(MSF_DATA_OVERFLOW); }
    bool isTriggered() const { return state_.has(MSF_TRIGGERED); }
    bool isConnectionTestCompleted() const { return state_.has(MSF_CONNECTION_TEST_COMPLETED); }
    // These describe the last measurement, and ask the hardware only once it has triggered.
    bool isTimeOutTriggered() const;
    bool isForceTriggered() const;
    std::uint64_t getValidPreSampleCount() const;
    const MeasurementState& measurementState() const { return state_; }

    // Fetches of the last measurement, one buffer per channel; values are scaled with the settings it
    // was started with. The results count the samples written per channel; buffers of channels that
    // were not measured stay untouched.
    std::uint64_t getDataRaw(void* const* buffers, std::uint16_t bufferCount, std::uint64_t start,
                             std::uint64_t length);
    std::uint64_t getData(float* const* buffers, std::uint16_t bufferCount, std::uint64_t start,
                          std::uint64_t length);
    // Take one data-ready count first; with none left they write nothing and return 0.
    std::uint64_t getDataRawIfReady(void* const* buffers, std::uint16_t bufferCount, std::uint64_t start,
                                    std::uint64_t length);
    std::uint64_t getDataIfReady(float* const* buffers, std::uint16_t bufferCount, std::uint64_t start,
                                 std::uint64_t length);
    // Steps each auto-ranged channel at most one range towards what the raw samples need; the new
    // range applies from the next start.
    void autoRange(void* const* buffers, std::uint16_t bufferCount, std::uint64_t sampleCount);
    // The last connection test's results, handed out once; afterwards an empty buffer.
    const Common::Buffer<MlTriState_t>& getConnectionTestData();

    // The caller's buffers must stay valid until the fetch has completed or a cancel has returned.
    // EVENT_SCP_GET_DATA_ASYNC_COMPLETED follows a completed fetch, raised without the fetch's lock
    // held, so a handler may start, cancel or release.
    bool startGetDataAsync(bool raw, void* const* buffers, std::uint16_t bufferCount, std::uint64_t start,
                           std::uint64_t length);
    // True when a busy fetch was cancelled; it returns once the worker no longer writes the buffers.
    bool cancelGetDataAsync();
    bool isGetDataAsyncCompleted();
    // Lets a test hold a worker whose completion is out before it lets go of the oscilloscope: when
    // set, the worker calls it there.
    static inline std::atomic<void (*)()> afterGetDataAsyncCompleted{nullptr};

    // After a channel's enabled flag changed.
    void reapplyAfterChannelChange();

    const OscilloscopeInfo& info() const { return *info_; }
    AbstractHardwareOscilloscope& hardwareOscilloscope() const { return *hardware_; }
    const AbstractHardwareOscilloscopeVerify& verifier() const { return *hardware_->getOscilloscopeVerify(); }

  protected:
    ~Oscilloscope() override;

  private:
    struct ClockLine;
    static const ClockLine kClockSource;
    static const ClockLine kClockOutput;
    void selectClock(const ClockLine& line, std::uint32_t index);
    const std::vector<double>& clockFrequencies(const ClockLine& line, std::uint32_t index) const;
    double clockFrequency(const ClockLine& line) const;
    void setClockFrequency(const ClockLine& line, double frequency);

    // The settings a measurement was started with; read on the event and time-out threads.
    struct StartSnapshot {
        std::atomic<std::uint32_t> measureMode{0};
        std::atomic<bool> connectionTest{false};
        std::atomic<std::uint64_t> recordLength{0};
        std::atomic<std::uint32_t> segmentCount{0};
        std::atomic<double> preSampleRatio{0.0};
        std::atomic<double> triggerTimeOut{0.0};  // the hardware's: -1 while timed in software
    };

    std::vector<bool> channelFlags(bool OscilloscopeChannelSettings::*flag) const;
    bool anyChannelEnabled() const;
    void checkStartable(bool connectionTest, bool anyChannel) const;
    void startHardware(const OscilloscopeSettings& block);
    void armTriggerTimeOut();
    void releaseTriggerTimeOut();
    void onDataReady();
    bool completeDataReady();
    const std::vector<double>& sampleFrequencyMaxima(std::uint32_t measureMode) const;
    // The resolution index a sample frequency request leaves: under auto resolution the one it
    // picks, else the current one.
    std::uint32_t resolutionIndexFor(double frequency, const std::vector<bool>& channelEnables) const;
    void createChannels();
    void reapplyRecordLengthAndSampleFrequency();
    void recheckChannelTriggers();

    // A fetch's targets: one per channel below the buffer count, null for a channel not measured.
    struct FetchRequest {
        std::vector<void*> targets;
        std::uint64_t start = 0;
        std::uint64_t length = 0;
    };
    FetchRequest planFetch(std::vector<void*> buffers, std::uint64_t start, std::uint64_t length) const;
    std::uint64_t invalidPreSampleCount(const FetchRequest& request) const;
    std::uint64_t fetchRaw(FetchRequest& request);
    std::uint64_t fetchFromHardware(const FetchRequest& request, const std::vector<std::uint32_t>& sampleSizes);
    std::uint64_t fetchInPieces(const FetchRequest& raw, const std::vector<bool>& wanted, RawSampleSink& sink);
    std::vector<std::uint32_t> rawSampleSizes(std::size_t channelCount) const;
    // What channel i's auto ranging compares its samples with, or nothing when it does not range.
    std::optional<AutoRangeInput> autoRangeInput(std::size_t i);
    void stepRange(std::size_t i, const AutoRangeInput& input, int step);

    static void getDataAsyncWorker(ObjectRef<Oscilloscope> scope);

    const ObjectRef<AbstractHardwareOscilloscope> hardware_;
    const OscilloscopeInfo* const info_;
    OscilloscopeSettings settings_;
    bool softwareTimeOutArmed_ = false;
    double softwareTimeOut_ = 0.0;  // seconds, while armed
    std::atomic<double> callerTimeOut_{0.0};  // as the caller reads it, whoever times it
    StartSnapshot snapshot_;
    // Every start takes a new number; a time-out forces only the measurement it was armed for.
    std::atomic<std::uint64_t> measurementNumber_{0};
    // Held by a time-out across its check and its forced trigger; a start passes through it after
    // taking its number, so no time-out that saw an older number is still forcing when the hardware
    // starts. Recursive: a forced trigger's data ready may start the next measurement on its thread.
    std::recursive_mutex timeOutForceMutex_;
    ObjectRef<DelayedCallback> timeOutCallback_;  // only ever exchanged
    MeasurementState state_;
    std::uint32_t autoResolutionModes_ = 0;
    std::atomic<std::uint32_t> autoResolutionMode_{0};
    const bool secondaryOpen_;
    // Records before channels: each channel points into its record.
    std::vector<std::unique_ptr<OscilloscopeChannelSettings>> channelRecords_;
    // The records' enabled flags, copied whenever a channel's changes (only its setEnabled does), so
    // that a setter's verification allocates nothing. Read only on the setting thread.
    std::vector<bool> channelEnables_;
    // The raw codes of a fetch before they are scaled into the caller's buffers.
    Common::ReusableBuffer rawScratch_;
    std::vector<std::unique_ptr<OscilloscopeChannel>> channels_;

    // Flags change only under the lock; the request is written only while no fetch is busy. The
    // worker holds the oscilloscope by a reference, so it may be the one that destroys it.
    struct AsyncFetch {
        std::mutex mutex;
        std::condition_variable idle;
        bool busy = false;
        bool cancelled = false;
        bool completed = false;
        bool raw = false;
        std::vector<void*> buffers;
        std::uint64_t start = 0;
        std::uint64_t length = 0;
        std::uint64_t number = 0;  // of the latest start
        LibraryThread worker;
    };
    AsyncFetch async_;
};

}  // namespace Marlix
