#pragma once
// Plans the acquisition of every frequency point of a run and programs the instrument for it:
// frequency, generator amplitude ramp, periods, resolution, sample frequency, record length and
// repetitions. More periods and repetitions where the frequency is high and the signal small; a
// sample frequency from a 1-2-5 table that keeps a record near the target number of samples; a
// resolution that drops as the sample frequency rises. Used by the device thread alone.
#include <cstdint>
#include <vector>

#include "core/document/measconfig.h"
#include "core/document/samplingpara.h"
#include "core/sweep/scopedata.h"
#include "core/sweep/vk7abstract.h"

// The frequencies the program sweeps between: the instrument's range.
inline constexpr double kLowestFrequency = 10.0;     // Hz
inline constexpr double kHighestFrequency = 10.0e6;  // Hz
// The generator's amplitudes, volts peak to peak.
inline constexpr double kLowestAmplitude = 0.1;
inline constexpr double kHighestAmplitude = 11.0;

// Point k (from 0) of a stage; exactly its start and stop at both ends. A stage of fewer than
// 2 points yields its start; k past the last point yields the stop.
double PlanStageFrequency(const TSweepStage& stage, std::uint32_t k);
// Start and stop held to the instrument's range; a start that is not a number becomes the lowest
// frequency, a stop that is not a number the highest.
TSweepStage ClampStageFrequencies(const TSweepStage& stage);
std::uint16_t PlanPeriods(double frequency, std::int32_t basePeriods);
// Bits wanted at a sample rate: 16, 14 from 6.25 MS/s, 12 from 100 MS/s.
std::uint8_t WantedResolution(double samplesPerSecond);
// The first entry of the 1-2-5 table (1 kHz .. 200 MHz) not below the target; the last above it.
double SelectSampleFrequency(double target);
// The samples of a record, truncated and held to 0 .. 2^31 - 1 (the hand-over record holds 32 bits).
std::int64_t RecordLengthFor(double samplesPerRecord);
// 1 ms steps of an amplitude ramp: cycles signal periods, at least minTime ms, at least 1.
std::int32_t RampSteps(double frequency, std::int32_t cycles, std::int32_t minTime);
// Repetitions of a point, 1..10. previousFrequency is the frequency of the point before; a last
// minimum amplitude (volts RMS) that is not a positive number adds nothing.
std::uint16_t PlanAverages(const TSamplingValues& para, bool firstPoint, double previousFrequency,
                           double lastMinAmplitude);

class TSweepPlanner {
  public:
    // A factory calibration (mode 1) passes its sweep as the one stage, walked by PointIndex;
    // the other modes pass the set-up's stages, each later stage starting where the one before
    // ended; a later stage of fewer than 2 points adds none. Stage frequencies outside the
    // instrument's range are held to it, with a warning in the log.
    TSweepPlanner(TVK7Abstract& instrument, const TSamplingValues& para, std::uint8_t mode,
                  std::vector<TSweepStage> stages);

    // Frequency of the first point; the lowest frequency when there are no stages.
    double GetStartFrequency() const;

    // Sets Averages from the previous point's frequency still in the record.
    void CalcAverages(TWorkingRecord& work, bool firstPoint, double lastMinAmplitude) const;
    // Plans the next point into the record and programs the instrument. Calls the instrument only
    // while ok, and clears ok when a call fails or no point can be planned.
    void SetSamplingParam(TWorkingRecord& work, bool firstPoint, bool& ok);
    // Ramps the generator from its current amplitude to target in 1 ms steps; with
    // storeRampTime, RampTime becomes the ramp's length in seconds (0 when no ramp applies).
    void SetAmplitude(TWorkingRecord& work, bool storeRampTime, double target, double frequency, bool& ok);
    // After a point was measured.
    void NextPoint(TWorkingRecord& work);
    // Seconds spent ramping (up and down) since the last call.
    double TakeRampSeconds();

  private:
    double nextFrequency(const TWorkingRecord& work);
    std::int32_t targetSamples() const;

    TVK7Abstract& instrument_;
    const TSamplingValues& para_;
    std::uint8_t mode_;
    std::vector<TSweepStage> stages_;
    std::uint16_t stageIndex_ = 0;
    std::uint16_t pointInStage_ = 0;
    double rampSeconds_ = 0.0;
};
