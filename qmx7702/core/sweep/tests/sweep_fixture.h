#pragma once
// The program's sweep globals, fresh for one test and put back afterwards, and records whose
// transform gives a chosen gain and phase.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <utility>
#include <vector>

#include "core/sweep/dataprocessing.h"
#include "core/sweep/devicethread.h"
#include "core/calibration/factcalibrationdata.h"
#include "core/base/messagebus.h"
#include "core/base/queuereceiver.h"
#include "core/sweep/scopedata.h"
#include "core/base/swappedglobal.h"
#include "core/document/systemdata.h"
#include "core/document/testdata.h"
#include "core/base/topics.h"
#include "core/sweep/transform.h"
#include "core/sweep/vk7simulation.h"
#include "core/calibration/zerocalibrationdata.h"

class ScopedSweepGlobals {
  public:
    ScopedSweepGlobals() { RegisterWindow(&bus, true); }
    ~ScopedSweepGlobals() { RegisterWindow(&bus, false); }
    ScopedSweepGlobals(const ScopedSweepGlobals&) = delete;
    ScopedSweepGlobals& operator=(const ScopedSweepGlobals&) = delete;

    // The messages of one topic posted since the last call, as (wparam, lparam).
    std::vector<std::pair<std::uint32_t, std::uint32_t>> posted(std::uint32_t topic) {
        std::vector<std::pair<std::uint32_t, std::uint32_t>> found;
        for (const BusMessage& message : bus.take())
            if (message.topic == topic)
                found.emplace_back(message.wparam, message.lparam);
        return found;
    }

    TMeasurementData measurement;
    QueueReceiver bus;

  private:
    TSwappedGlobal<std::unique_ptr<TSystemData>> systemData_{SystemData, std::make_unique<TSystemData>()};
    TSwappedGlobal<std::unique_ptr<TTransform>> transform_{Transform, std::make_unique<TTransform>()};
    TSwappedGlobal<std::unique_ptr<TFactCalibrationData>> factory_{FactCalibrationData,
                                                                   std::make_unique<TFactCalibrationData>()};
    TSwappedGlobal<std::unique_ptr<TZeroCalibrationData>> zero_{ZeroCalibrationData,
                                                                std::make_unique<TZeroCalibrationData>()};
    TSwappedGlobal<std::unique_ptr<TDataProcessing>> processing_{DataProcessing,
                                                                 std::make_unique<TDataProcessing>()};
    TSwappedGlobal<TMeasurementData*> current_{CurrentMeasurement, &measurement};
};

// One repetition of a point: a source sine of sourceRms volts and a receiver sine gainDb below or
// above it, shifted by phaseDegrees, over 10 whole periods of 100 samples.
inline TScopeData SyntheticRecord(std::uint16_t pointIndex, double frequency, double gainDb,
                                  double phaseDegrees, double sourceRms = 1.0) {
    constexpr std::int32_t kSamplesPerPeriod = 100;
    constexpr std::int32_t kLength = 10 * kSamplesPerPeriod;
    TScopeData record;
    record.Frequency = frequency;
    record.PointIndex = pointIndex;
    record.Averages = 1;
    record.Repetition = 1;
    record.Periods = 10;
    record.SamplesPerPeriod = kSamplesPerPeriod;
    record.SamplesPerRecord = kLength;
    record.RecordLength = kLength;
    const double sourcePeak = sourceRms * std::numbers::sqrt2;
    const double receiverPeak = sourcePeak * std::pow(10.0, gainDb / 20);
    const double shift = phaseDegrees * std::numbers::pi / 180;
    for (std::int32_t i = 0; i < kLength; ++i) {
        const double theta = 2 * std::numbers::pi * i / kSamplesPerPeriod;
        record.Samples.push_back({static_cast<float>(sourcePeak * std::sin(theta)),
                                  static_cast<float>(receiverPeak * std::sin(theta + shift))});
    }
    return record;
}

// What the point handlers do with a point of one repetition before it is stored.
inline void TransformPoint(const TScopeData& record) {
    Transform->Calculate(record);
    Transform->CalcRepetition();
    Transform->FinishPoint();
}

// Limits for runs that should end well. A limit is only ever reached by a broken run, so it may be
// wide: a sanitizer build on a busy machine stalls the consumer of the records for seconds.
inline TDeviceThreadTiming TestTiming() {
    TDeviceThreadTiming timing;
    timing.DataReadyTimeout = std::chrono::seconds(30);
    timing.HandOverTimeout = std::chrono::seconds(30);
    timing.DeviceReadySettle = std::chrono::milliseconds(5);
    return timing;
}

// For runs whose records are never taken, so that they end soon with the hand-over time-out.
inline TDeviceThreadTiming ImpatientTiming() {
    TDeviceThreadTiming timing = TestTiming();
    timing.HandOverTimeout = std::chrono::milliseconds(500);
    return timing;
}

// A device thread on the seeded simulation in DevThread's place for one test.
class ScopedDeviceThread {
  public:
    explicit ScopedDeviceThread(std::uint32_t seed = 7, TDeviceThreadTiming timing = TestTiming())
        : thread_(DevThread, std::make_unique<TDeviceThread>(std::make_unique<TVK7Simulation>(seed),
                                                             TNotifyWindow{0}, timing)) {}

  private:
    TSwappedGlobal<std::unique_ptr<TDeviceThread>> thread_;
};
