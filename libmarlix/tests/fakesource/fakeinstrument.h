#pragma once
// One fake instrument as the fake device source offers it: a device-list item with a two-channel
// oscilloscope that completes every started measurement on its event thread with a known record, a
// generator and an I2C host, all carrying the model's identity.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "device_test_support.h"
#include "fakes/scopecapabilities.h"
#include "fakes/timingverify.h"
#include "hardware/hardwaregeneratorverify.h"
#include "hardware/oscilloscopeinfo.h"

namespace Marlix::Fakes {

struct FakeInstrumentEntry {
    std::string model;  // the short name, "VK7"
    uint32_t productId = 0;
    uint32_t serialNumber = 0;
    bool streamOnly = false;
};

// "PRODUCT:SERIAL[:stream]" entries separated by commas; an entry that does not parse is reported on
// stderr and left out.
std::vector<FakeInstrumentEntry> parseFakeInstruments(std::string_view text);
// The library product id of a model's short name; nullopt for a model the library does not know.
std::optional<uint32_t> productIdOfModel(std::string_view model);

// The record every measurement of a fake instrument delivers: unsigned 16-bit samples.
inline constexpr uint32_t kFakeRecordLength = 8192;
uint16_t fakeRecordSample(uint16_t channel, uint32_t index);

// Armed by the source, taken by the next front object built on the instrument's hardware.
class BuildFailure {
  public:
    void arm() { armed_.store(true); }
    void throwIfArmed() const;

  private:
    mutable std::atomic<bool> armed_{false};
};

class FakeInstrument final : public device_test::FakeItem {
  public:
    // failNextBuild: asked at every hand-out of hardware whether that build must fail.
    FakeInstrument(const FakeInstrumentEntry& offered, std::shared_ptr<std::atomic<bool>> failNextBuild);

    const FakeInstrumentEntry& entry() const { return entry_; }
    // For a stream-only oscilloscope: its build failure is the wrapper's too.
    const std::shared_ptr<BuildFailure>& buildFailure() const { return buildFailure_; }

    ObjectRef<AbstractHardwareOscilloscope> openOscilloscope(bool reopen) override;
    ObjectRef<AbstractHardwareGenerator> openGenerator() override;
    ObjectRef<AbstractHardwareI2CHost> openI2CHost() override;

  private:
    FakeInstrument(const FakeInstrumentEntry& offered, std::shared_ptr<std::atomic<bool>> failNextBuild,
                   const std::shared_ptr<BuildFailure>& buildFailure);
    bool takeFailure() const { return failNextBuild_->exchange(false); }

    FakeInstrumentEntry entry_;
    std::shared_ptr<std::atomic<bool>> failNextBuild_;
    std::shared_ptr<BuildFailure> buildFailure_;
};

// The oscilloscope front object asks for a segment count while it is built: an armed failure ends
// the build there.
class BuildFailingScopeVerify final : public TimingVerify {
  public:
    BuildFailingScopeVerify(const OscilloscopeInfo* info, std::shared_ptr<BuildFailure> failure)
        : TimingVerify(info), failure_(std::move(failure)) {}
    uint32_t verifySegmentCount(uint32_t count, uint64_t recordLength) const override {
        failure_->throwIfArmed();
        return TimingVerify::verifySegmentCount(count, recordLength);
    }
    // Record lengths are taken as asked, so a program's record of 5000 samples is fetched whole.
    uint64_t verifyRecordLength(uint64_t length, uint32_t measureMode, uint8_t resolution,
                                const std::vector<bool>& channels) const override {
        return AbstractHardwareOscilloscopeVerify::verifyRecordLength(length, measureMode, resolution, channels);
    }
    const std::shared_ptr<BuildFailure>& failure() const { return failure_; }

  private:
    std::shared_ptr<BuildFailure> failure_;
};

class BuildFailingGeneratorVerify final : public AbstractHardwareGeneratorVerify {
  public:
    BuildFailingGeneratorVerify(const GeneratorInfo* info, std::shared_ptr<BuildFailure> failure)
        : AbstractHardwareGeneratorVerify(info), failure_(std::move(failure)) {}
    double verifyAmplitude(double amplitude, uint32_t signalType, bool autoRanging, uint32_t rangeIndex,
                           double offset) const override {
        failure_->throwIfArmed();
        return AbstractHardwareGeneratorVerify::verifyAmplitude(amplitude, signalType, autoRanging, rangeIndex,
                                                                offset);
    }

  private:
    std::shared_ptr<BuildFailure> failure_;
};

// The capability record and verification of the fake oscilloscope and of its block-mode wrapper.
template <class Scope>
void describeFakeScope(Scope& scope, uint32_t measureModes, const std::shared_ptr<BuildFailure>& failure) {
    describeScope(scope.info(), ScopeCapabilities{.measureModes = measureModes});
    scope.useVerify(new BuildFailingScopeVerify(&scope.info(), failure));
}

}  // namespace Marlix::Fakes
