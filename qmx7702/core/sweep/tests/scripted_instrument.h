#pragma once
// The simulated instrument with faults and quirks a test scripts before a run. The device thread
// calls it; the counters are atomic so the test may read them at any time.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <span>
#include <utility>

#include "core/sweep/vk7simulation.h"

struct InstrumentScript {
    bool openFails = false;
    bool symmetryFails = false;  // a set-up call that fails
    double symmetryTaken = 0.5;  // what the generator makes of the 0.5 asked for
    bool removed = false;        // IsRemoved answers true
    // Acquisition number (from 1) from which the fault shows; 0 never.
    std::int32_t neverReadyFrom = 0;
    std::int32_t readFailsFrom = 0;
    std::int32_t rangeQueryFailsFrom = 0;
    bool rangesWander = false;  // every acquisition reports new input ranges
    // GetRecordLength reports this many times the length set.
    std::uint64_t recordLengthClaimFactor = 1;
    std::uint64_t deliverAtMost = std::numeric_limits<std::uint64_t>::max();
    // Runs on the device thread at every ScopeStart with the acquisition number.
    std::function<void(std::int32_t)> onAcquisition = {};
};

inline constexpr double kScriptedSourceRange = 20.0;
inline constexpr double kScriptedReceiverRange = 2.0;

class ScriptedInstrument : public TVK7Simulation {
  public:
    explicit ScriptedInstrument(InstrumentScript script) : TVK7Simulation(7u), script_(std::move(script)) {}

    std::atomic<std::int32_t> opens{0};
    std::atomic<std::int32_t> acquisitions{0};
    std::atomic<bool> askedBeyondBuffers{false};

    bool Open() override {
        ++opens;
        return check(!script_.openFails);
    }
    bool IsRemoved() override { return script_.removed; }
    bool SetSymmetry(double& fraction) override {
        if (!check(!script_.symmetryFails))
            return false;
        fraction = script_.symmetryTaken;
        return true;
    }
    bool ScopeStart() override {
        const std::int32_t n = ++acquisitions;
        if (script_.onAcquisition)
            script_.onAcquisition(n);
        return true;
    }
    bool IsDataReady(bool& ready) override {
        ready = !faultFrom(script_.neverReadyFrom);
        return true;
    }
    bool SetRecordLength(std::uint64_t& samples) override {
        recordLength_ = samples;
        return true;
    }
    bool GetRecordLength(std::uint64_t& samples) override {
        samples = recordLength_ * script_.recordLengthClaimFactor;
        return true;
    }
    bool GetData2Ch(std::span<float> channel0, std::span<float> channel1, std::uint64_t& count) override {
        if (count > channel0.size() || count > channel1.size())
            askedBeyondBuffers = true;
        if (!check(!faultFrom(script_.readFailsFrom)))
            return false;
        count = std::min(count, script_.deliverAtMost);
        return TVK7Simulation::GetData2Ch(channel0, channel1, count);
    }
    bool GetChannelRange(std::uint8_t channel, double& volts) override {
        if (!check(!faultFrom(script_.rangeQueryFailsFrom)))
            return false;
        const double fixed = channel == kSourceChannel ? kScriptedSourceRange : kScriptedReceiverRange;
        volts = script_.rangesWander ? fixed + acquisitions : fixed;
        return true;
    }

  private:
    bool faultFrom(std::int32_t first) const { return first > 0 && acquisitions >= first; }
    // A failing call leaves a library status behind, as the library binding does.
    bool check(bool succeeds) {
        lastStatus_ = succeeds ? 0 : -3;
        lastStatusText_ = succeeds ? "SUCCESS" : "INVALID_HANDLE";
        return succeeds;
    }

    InstrumentScript script_;
    std::uint64_t recordLength_ = 0;
};
