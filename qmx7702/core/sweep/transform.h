#pragma once
// Reduces the records of one frequency point to its values: a discrete Fourier transform of each
// channel at exactly the point frequency (one bin, not a spectrum) per repetition, then the
// means over the point's repetitions. Runs in the user-interface thread.
#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "core/sweep/scopedata.h"

struct TRepetitionValues {
    double Gain = 0.0;               // dB
    double PhaseDiff = 0.0;          // degrees, receiver minus source, not wrapped
    double SourceAmplitude = 0.0;    // volts RMS
    double ReceiverAmplitude = 0.0;  // volts RMS
    double SourcePhase = 0.0;        // degrees
    double ReceiverPhase = 0.0;      // degrees
};

// Amplitude (RMS) and phase (degrees) of one channel at the record's point frequency.
struct TBinValue {
    double Amplitude = 0.0;
    double Phase = 0.0;
};

// Sums samples[i] · e^(−j·2π·i / samplesPerPeriod) and divides by samplesPerRecord (the
// untruncated record length, so a record cut short of its last period is not over-weighted).
// NaN amplitude and phase when either count is not a positive number.
TBinValue SingleBinTransform(std::span<const float> samples, double samplesPerPeriod,
                             double samplesPerRecord);

class TTransform {
  public:
    // Takes the record's header and transforms both channels into the values of its repetition.
    // False, changing nothing, when the repetition is outside 1..10. Only the samples present
    // count when the header claims more.
    bool Calculate(const TScopeData& data);
    // Gain and phase difference of the current repetition.
    void CalcRepetition();
    // Means over the point's repetitions: gain, phase difference, amplitudes.
    void FinishPoint();
    void CalcMeanAmplitudes();
    // The smaller mean amplitude; the source's when they are equal.
    double GetMinAmplitude() const;

    const TScopeHeader& GetHeader() const { return header_; }
    // r from 1.
    const TRepetitionValues& GetRepetition(std::uint16_t r) const { return repetitions_.at(r - 1u); }
    double GetMeanGain() const { return meanGain_; }
    double GetMeanPhaseDiff() const { return meanPhaseDiff_; }  // −180..180
    double GetMeanSourceAmplitude() const { return meanSourceAmplitude_; }
    double GetMeanReceiverAmplitude() const { return meanReceiverAmplitude_; }

  private:
    void CalcGain();
    void CalcPhaseDiff();
    void CalcMeanGain();
    void CalcMeanPhaseDiff();
    TRepetitionValues& current();
    // The header's Averages, held to what the repetition table holds.
    std::uint16_t repetitionCount() const;

    TScopeHeader header_;
    std::array<TRepetitionValues, kMaxRepetitions> repetitions_{};
    double meanGain_ = 0.0;
    double meanPhaseDiff_ = 0.0;
    double meanSourceAmplitude_ = 0.0;
    double meanReceiverAmplitude_ = 0.0;
};

// Created by the main window; the point processing reads it.
extern std::unique_ptr<TTransform> Transform;
