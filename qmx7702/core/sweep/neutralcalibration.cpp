/*
 * Fills a calibration record point by point over its own default sweep, passing zeros and one
 * shared RMS voltage for each frequency.
 */
#include "core/sweep/neutralcalibration.h"

#include <cstdint>

#include "core/document/measconfig.h"
#include "core/sweep/sweepplanner.h"

TFactCalibrationData MakeNeutralCalibration(TDateTime date) {
    TFactCalibrationData neutral;
    // Comes first because the sweep and amplitude below are read from it.
    neutral.Reset();
    neutral.Date = date;
    const TSweepStage sweep{neutral.Start, neutral.Stop, neutral.Logarithmic, neutral.Points};
    const double rms = RmsOfPeakToPeak(neutral.Amplitude);
    for (std::uint32_t k = 0; k < neutral.Points; ++k)
        neutral.AddPoint(PlanStageFrequency(sweep, k), 0.0, 0.0, rms, rms);
    return neutral;
}
