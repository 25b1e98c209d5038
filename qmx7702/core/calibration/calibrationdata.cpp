#include "core/calibration/calibrationdata.h"

#include <cmath>

#include "core/base/valuehelpers.h"

double RmsOfPeakToPeak(double amplitude) {
    return amplitude * std::sqrt(2.0) / 4.0;
}

void TCalibrationData::Correct(TData& point, double frequency) {
    for (;;) {
        const TData* c0 = GetPoint(cursor_);
        const TData* c1 = GetPoint(cursor_ + 1);
        if (!c0 || !c1 || c0->Frequency > frequency)
            return;
        if (frequency > c1->Frequency) {
            if (cursor_ + 1 == GetCount() - 1)
                return;
            ++cursor_;
            continue;
        }
        const double span = c1->Frequency - c0->Frequency;
        // Two calibration points at one frequency leave no slope; the first one applies.
        const auto at = [&](double TData::*value) {
            return span == 0.0 ? c0->*value
                               : c0->*value + (c1->*value - c0->*value) / span * (frequency - c0->Frequency);
        };
        ApplyCorrection(point, at(&TData::Magnitude), at(&TData::Phase), at(&TData::U1), at(&TData::U2));
        return;
    }
}

void TCalibrationData::CorrectByIndex(std::int32_t index, TData& point) const {
    if (const TData* c = GetPoint(index))
        ApplyCorrection(point, c->Magnitude, c->Phase, c->U1, c->U2);
}

void TCalibrationData::ApplyCorrection(TData& point, double magnitude, double phase, double u1,
                                       double u2) const {
    point.Magnitude -= magnitude;
    point.Phase -= phase;
    WrapPhase(point.Phase);
    const double rms = RmsOfPeakToPeak(Amplitude);
    // The ratio first, so that a calibration recorded at exactly that RMS value leaves the
    // voltages bit for bit as they were.
    point.U1 *= rms / u1;
    point.U2 *= rms / u2;
}
