#pragma once
// The VK7's oscilloscope: two channels on a converter of eight gain-trimmed cores, clocked by the
// clock chip it shares with the instrument's generator, behind two front ends with offset
// converters and, on some instruments, a resistance option with a source converter.
#include <array>
#include <condition_variable>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "base/eeprom.h"
#include "base/objectref.h"
#include "hardware/chainmemberhooks.h"
#include "models/vk7/blockfetchvk7.h"
#include "models/vk7/countsvk7.h"
#include "models/vk7/hardwaregeneratorvk7.h"
#include "models/vk7/keptsettingsvk7.h"
#include "models/vk7/measurementrecordvk7.h"
#include "models/vk7/oscilloscopecalibrationvk7.h"
#include "models/vk7/rawcodesvk7.h"
#include "models/vk7/verificationdatavk7.h"
#include "usb/fx2.h"
#include "usbhardware/hardwareoscilloscopefx2.h"

namespace Marlix {

struct PreparedStartVK7;

class HardwareOscilloscopeVK7 : public AbstractHardwareOscilloscopeFX2, public ChainMemberHooks {
  public:
    // Leaves the clock chip locked in clock mode 0 on the internal source and the converter
    // initialised for it. Throws AbstractHardware::ENoCalibration when the EEPROM holds no usable
    // calibration, std::runtime_error when the clock chip finds no input clock or does not lock.
    HardwareOscilloscopeVK7(const ObjectRef<FX2>& controller, const EepromIFF& eeprom);

    // The codes of the resolution and clock mode in use; the channels share them.
    std::uint64_t getDataRawValueMin(std::uint16_t channel) override;
    std::uint64_t getDataRawValueZero(std::uint16_t channel) override;
    std::uint64_t getDataRawValueMax(std::uint16_t channel) override;
    bool isRangeMaxReachable(std::uint16_t channel) override;
    // A combined member keeps more samples around each record.
    void setCombiMode(bool combiMode) override;
    // Throws std::runtime_error "Should not happen!" or "Trigger kind not supported!" for a trigger
    // the instrument cannot run, std::out_of_range for a resistance range the option lacks.
    bool start(const OscilloscopeSettings* settings, bool prepareOnly) override;
    // A measurement of several segments keeps the records of those completed; a connection test ends.
    bool stop() override;

    // Each acquired segment's trigger is read from the FPGA once, into a queue of records; the
    // queries answer from the record the next fetch delivers, false or 0 while none is queued.
    void notifyDataReady() override;
    void notifyTriggered() override;
    bool isTimeOutTriggered() override;
    bool isForceTriggered() override;
    bool isCombiTriggered() override;
    bool isChannelTriggered(std::uint16_t channel) override;
    bool isTriggerInputTriggered(std::uint32_t inputId) override;
    std::uint32_t getCompletedSegmentCount() override;
    std::uint64_t getValidPreSampleCount() override;
    std::uint64_t getSampleMemorySize() override;
    std::uint64_t getTriggerPosition() override;
    // Moves the trigger the shorter way round the circular memory.
    void setTriggerPosition(std::uint64_t position) override;
    const Common::Buffer<MlTriState_t>& getConnectionTestData() override;
    // Block mode: the samples copied, shifted, clipped and converted a piece at a time.
    std::optional<std::uint32_t> getDataInPieces(const std::vector<bool>& wanted, std::uint32_t start,
                                                 std::uint32_t count, RawSampleSink& sink) override;
    // The checksummed EEPROM block's requests, then those of the lower layers.
    HardwareIoResult hardwareIo(std::uint32_t id, const void* input, std::uint32_t inputLength, void* output,
                                std::uint32_t* outputLength) override;

    // For the combined instrument's alignment: the unit of trigger positions, and the next
    // record's trigger stamp.
    ChainFamily chainFamily() const override { return ChainFamily::vk7; }
    std::uint32_t getSampleGranularity() override;
    std::uint16_t getTriggerStamp() override;

    // The instrument's generator, whose DAC clock comes from the clock chip that this object
    // reprograms; null unlinks. The link does not keep the generator alive.
    void setLinkedGenerator(HardwareGeneratorVK7* generator);

  protected:
    ~HardwareOscilloscopeVK7() override;

    // Block mode: the next queued record, start and count in record samples; the samples copied.
    std::uint32_t fetchData(void* const* buffers, std::uint16_t bufferCount, std::uint32_t start,
                            std::uint32_t count) override;
    // Resistance channels become ohms, as 32-bit floats in the caller's buffers.
    std::uint32_t postProcessData(void* const* buffers, std::uint16_t bufferCount, std::uint32_t n) override;
    StreamScale streamScaleOf(const OscilloscopeSettings& settings) override;
    // Reads the completed segments' registers into the queue, once per measurement: a second
    // caller finds them collected, or waits until the first has finished. Throws
    // std::runtime_error "Should not happen!" for a trigger input without a latency correction.
    void collectMeasurementRecords();
    // Option level 3: the verdicts from the test record's six windows.
    void evaluateOhmConnectionTest();

    // The raw codes and whether the positive full scale is reachable, for the resolution index and
    // clock mode in use.
    void updateRawCodes();
    // Degrees Celsius, NaN when the FPGA does not answer; kept for lastTemperature.
    double readTemperature();
    double lastTemperature() const { return lastTemperature_; }

    // Writes the channel's front-end control byte and offset converter code where they differ from
    // what the channel last took. A change of range bits passes through a byte without them.
    void setFrontEnd(std::uint16_t channel, std::uint8_t control, std::uint16_t offsetCode);
    // Sets the channel's resistance source converter (level-3 option) as near the volts as its
    // codes go; returns the volts set.
    double setOhmSource(std::uint16_t channel, double volts);
    // Sends the level-3 option's configuration; true when the option acknowledged it.
    bool configureOhmOption();
    // After the clock chip was reprogrammed: the linked generator, if it still lives, sends its
    // DAC clock again.
    void restoreLinkedGeneratorDacClock();
    // The next connection test starts with its first pass.
    void endConnectionTest();

    // What the last start that armed the instrument laid out in its memory.
    const MemoryLayoutVK7& memoryLayout() const { return memory_; }
    // Level-3 resistance channels: the source voltage the last start set.
    double ohmSourceVolts(std::uint16_t channel) const { return ohmSourceVolts_.at(channel); }
    // The block the second pass of a connection test runs (option levels 1 and 2); null outside one.
    const KeptSettingsVK7* keptSettings() const;

  private:
    void readCalibration(const EepromIFF& eeprom);
    bool hasConnectionTest();
    void fillInfo(bool connectionTest);
    // The raw codes, sample type and shift of the resolution.
    void useResolution(std::uint32_t index);
    void beginConnectionTest(const OscilloscopeSettings& settings);
    PreparedStartVK7 prepareStart(const OscilloscopeSettings& settings);
    StreamScale streamScaleFor(const OscilloscopeSettings& settings, const PreparedStartVK7& prepared);
    void switchClockOutput(const OscilloscopeSettings& settings);
    // True when the clock or the resolution changed.
    bool applyClock(const OscilloscopeSettings& settings, std::uint32_t clockMode, std::uint32_t resolutionIndex);
    // A new measurement: no records, no caches, nothing collected yet.
    void resetAcquisition();
    AcquisitionLayoutVK7 acquisitionLayout() const;
    // Nothing when the count of segments not acquired cannot be read; segments becomes the count
    // completed.
    std::optional<std::vector<MeasurementRecord>> readSegmentRecords(const AcquisitionLayoutVK7& layout,
                                                                     std::uint32_t& segments);
    // The head record under the lock, or the answer for an empty queue.
    template <class Answer, class Read>
    Answer fromHead(Answer none, Read read);
    // Levels 1 and 2: each pass's verdicts; the first starts the second, which must not leave the
    // test waiting for a data ready that never comes.
    void continueConnectionTest();
    // A test that cannot finish ends without verdicts.
    void abandonConnectionTest();
    // The test's data ready reaches the listeners.
    void finishConnectionTest();
    bool connectionTestRunning();
    // Hands each wanted channel's cached record slice to copy, which answers the samples it took of
    // record samples start to start + count - 1.
    using RecordCopy = std::function<std::uint32_t(std::uint16_t channel, const std::uint8_t* slice,
                                                   const RecordWindowVK7& window, std::uint32_t sampleSize)>;
    // Where a channel's slice may be read instead of into a cache of that one record; null: the cache.
    using RecordRoom = std::function<std::uint8_t*(std::uint16_t channel, const RecordWindowVK7& window)>;
    std::uint32_t fetchRecord(const std::array<bool, kChannelsVK7>& wanted, std::uint32_t start, std::uint32_t count,
                              const RecordCopy& copy, const RecordRoom& room = {});

    OscilloscopeCalibrationVK7 calibration_;
    std::vector<double> ohmRanges_;  // empty without a resistance option

    // Read by data ready on the event thread while a start on the caller's thread sets them.
    std::atomic<std::uint32_t> resolutionIndex_{1};  // 12 bits
    std::atomic<std::uint32_t> clockMode_{0};
    RawCodesVK7 rawCodes_;
    double lastTemperature_ = std::numeric_limits<double>::quiet_NaN();
    VerificationDataVK7* verifyData_ = nullptr;  // in the verification object, which the base owns

    // What each channel's front end and offset converter last took.
    std::array<std::uint8_t, kChannelsVK7> frontEndBytes_{};
    std::array<std::uint16_t, kChannelsVK7> offsetCodes_{};

    WeakObjectRef<HardwareGeneratorVK7> linkedGenerator_;

    // The clock chip is reprogrammed only when one of these changes. Source 2 matches no setting,
    // so that the first start programs it.
    struct ClockChoice {
        std::uint32_t clockMode = 0;
        std::uint32_t clockSource = 2;
        std::uint32_t externalIndex = 0;
        std::uint32_t outputIndex = 0;
        bool combiMode = false;
        friend bool operator==(const ClockChoice&, const ClockChoice&) = default;
    };
    ClockChoice clockChoice_;
    bool clockOutputEnabled_ = false;
    std::uint32_t clockDivider_ = 1;
    std::array<double, kChannelsVK7> ohmSourceVolts_{};
    MemoryLayoutVK7 memory_;

    // Guards what follows and rawCodes_. Never held while the controller is asked: the event
    // thread collects records while callers fetch and stop.
    mutable std::mutex acquisitionMutex_;
    std::condition_variable collected_;
    enum class Collection { Pending, Collecting, Done };
    Collection collection_ = Collection::Pending;
    std::uint64_t measurement_ = 0;  // counts starts, so that a stale collection or fetch is dropped
    // What the start that armed the instrument set; the record arithmetic reads it.
    MemoryLayoutVK7 acquired_;
    std::uint32_t acquiredClockMode_ = 0;
    std::uint32_t acquiredClockDivider_ = 1;
    std::array<bool, kChannelsVK7> acquiredChannels_{};
    bool acquiredCombiMode_ = false;
    std::uint32_t segmentCount_ = 0;  // completed segments once collected
    std::deque<MeasurementRecord> records_;
    // The record fetched last: its facts answer until the next start once the queue is empty.
    std::optional<MeasurementRecord> fetched_;
    // The bytes outlive the records they held: a fresh block of a record's size would cost the
    // fetch more in first-touch faults than its read takes.
    struct BlockCache {
        std::unique_ptr<std::uint8_t[]> bytes;
        std::uint64_t capacity = 0;
        std::uint64_t size = 0;  // 0 while it holds no records
        std::uint64_t offset = 0;
        bool holdsRecords() const { return size != 0; }
        void empty() {
            size = 0;
            offset = 0;
        }
        // Room for size bytes; a block far larger than needed goes.
        void reserve(std::uint64_t needed);
    };
    std::array<BlockCache, kChannelsVK7> caches_;
    std::uint32_t connectionTestState_ = 0;  // 0 none, 1 first pass, 2 second pass
    // Shared with a second pass running from it while a stop ends the test.
    std::shared_ptr<KeptSettingsVK7> keptSettings_;
    Common::Buffer<MlTriState_t> connectionTestResults_{kChannelsVK7};
    // One fetch at a time: the caches are filled outside the lock.
    std::mutex fetchMutex_;
};

}  // namespace Marlix
