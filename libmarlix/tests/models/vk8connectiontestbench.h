#pragma once
// A VK8 connection test on the emulated board, which does not acquire by itself: the test writes
// the record's samples into the sample memory, the trigger address that puts them at the record's
// start into the FPGA, and raises the data ready event that the evaluation runs on.
#include <array>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "hardware/hardware.h"
#include "hardware/hardwarelisteners.h"
#include "models/vk8/connectiontestvk8.h"
#include "models/vk8/ohmnetworkvk8.h"
#include "models/vk8bench.h"

namespace Marlix::Testing {

// Counts the oscilloscope's data-ready notifications while it is listened to.
class Vk8DataReadyCount {
  public:
    explicit Vk8DataReadyCount(AbstractHardware& hardware) : hardware_(hardware) {
        hardware_.addListener(HardwareListener{&Vk8DataReadyCount::hear, this});
    }
    ~Vk8DataReadyCount() { hardware_.removeListener(HardwareListener{&Vk8DataReadyCount::hear, this}); }
    Vk8DataReadyCount(const Vk8DataReadyCount&) = delete;
    Vk8DataReadyCount& operator=(const Vk8DataReadyCount&) = delete;

    // The count once it has reached at least n, or when the wide limit has passed.
    int waitFor(int n) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(30), [&] { return count_ >= n; });
        return count_;
    }

  private:
    static void hear(void* user, AbstractHardware*, std::uint32_t eventId, std::uint32_t) {
        auto* self = static_cast<Vk8DataReadyCount*>(user);
        if (eventId != kHardwareEventDataReady)
            return;
        std::lock_guard lock(self->mutex_);
        ++self->count_;
        self->changed_.notify_all();
    }

    AbstractHardware& hardware_;
    std::mutex mutex_;
    std::condition_variable changed_;
    int count_ = 0;
};

// The register value whose address, less the FPGA's offset, is the memory's first sample.
constexpr std::uint32_t kVk8RecordAtMemoryStart = 8;
constexpr std::uint8_t kVk8DataReadyEvent = 4;

// Starts a connection test of every channel with the given safe-ground settings.
inline bool startVk8ConnectionTest(Vk8Bench& bench, Vk8Start& start, const std::array<bool, 4>& safeGround) {
    start.settings.connectionTest = true;
    for (std::size_t c = 0; c < 4; ++c) {
        start.channels[c].enabled = true;
        start.channels[c].safeGroundEnabled = safeGround[c];
    }
    return bench.scope->start(&start.settings, false) && bench.fx3->writeFpga32(9, kVk8RecordAtMemoryStart);
}

// The channel's differences between the steps with the input open: of the first, of the second.
inline std::array<double, 2> vk8OpenDifferences(const Vk8Probe& scope, std::size_t channel) {
    const auto& record = scope.calibration().ohmRecords.at(channel);
    return {ohmRecordFloatVK8(record, 28), ohmRecordFloatVK8(record, 64)};
}

// Writes the channel's 14-bit record, at its zero outside the windows and at the volts inside.
inline bool writeVk8ConnectionRecord(Vk8Bench& bench, std::uint16_t channel, const std::array<double, 4>& volts) {
    Vk8Probe& scope = *bench.scope;
    const double zero = static_cast<double>(scope.getDataRawValueZero(channel));
    const double perVolt = static_cast<double>(scope.getDataRawValueMax(channel) - scope.getDataRawValueMin(channel)) / 160;
    const auto word = [](double code) { return static_cast<std::uint16_t>(std::lround(code) << 2); };
    std::vector<std::uint16_t> words(75000, word(zero));
    for (std::size_t k = 0; k < volts.size(); ++k)
        for (std::uint64_t i = 0; i < kConnectionTestWindowVK8; ++i)
            words[kConnectionTestWindowsVK8[k] + i] = word(zero + volts[k] * perVolt);
    return bench.board->writeSampleMemory(static_cast<std::uint8_t>(channel), 0, words);
}

// Volts in the windows that the evaluation finds connected (or open) for the channel.
inline std::array<double, 4> vk8ConnectionVolts(const Vk8Probe& scope, std::size_t channel, bool firstConnected,
                                                bool secondConnected) {
    const auto open = vk8OpenDifferences(scope, channel);
    return {open[0] + (firstConnected ? 2.0 : 0.0), 0.0, open[1] + (secondConnected ? 2.0 : 0.0), 0.0};
}

}  // namespace Marlix::Testing
