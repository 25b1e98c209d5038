/*
 * Checks how transformed sweep points are corrected, stored, smoothed and announced for the three
 * kinds of run: factory calibration, zero calibration and measurement. A synthetic record goes
 * through TransformPoint, which leaves its result in shared state, and the DataProcessing call
 * after it picks that result up, so the two must run in this order. The tests then read the stored
 * series and the posted messages as pairs of wparam and lparam. WM_POINT_DATA carries 6, 7 or 8
 * for the kind of run together with the index of the finished point; WM_RUN_DONE carries 1, 2 or 3
 * for the same kinds.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/calibration/calibrationdata.h"
#include "core/sweep/dataprocessing.h"
#include "core/sweep/tests/sweep_fixture.h"

namespace {

using Posts = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

// Gains that differ from point to point, so smoothing shows.
double gainOf(std::uint16_t index) {
    return -10.0 - 2.0 * index * index;
}

// The order of the members matters: measurement refers into globals, so globals has to be
// constructed before it.
class DataProcessingTest : public testing::Test {
  protected:
    // The frequency follows the index, 100 Hz for 0 and 300 Hz for 2, which matches the zero
    // calibration points that the correction test stores at the same indices.
    void addMeasurementPoint(std::uint16_t index, double gainDb, double phase = -20.0) {
        TransformPoint(SyntheticRecord(index, 100.0 * (index + 1), gainDb, phase));
        DataProcessing->AddMeasurementPoint();
    }

    ScopedSweepGlobals globals;
    TMeasurementData& measurement = globals.measurement;
    TSamplingPara& para = SystemData->SamplingPara;
};

// With gains of -10, -12 and -18 dB the smoothed values are -10.5, -13 and -16.5 dB. A point needs
// its right neighbour, so the last one stays unsmoothed until the run is finished.
TEST_F(DataProcessingTest, WindowOfThreeLagsOnePointAndTheLastIsFinishedOnlyAtTheEnd) {
    para.SmingPntsM = 3;
    para.CaliAct = false;

    addMeasurementPoint(0, gainOf(0));
    EXPECT_TRUE(globals.posted(WM_POINT_DATA).empty());
    EXPECT_EQ(measurement.GetPoint(0)->ProcessedMagnitude, 0.0) << "not smoothed before its neighbour exists";

    addMeasurementPoint(1, gainOf(1));
    EXPECT_EQ(globals.posted(WM_POINT_DATA), (Posts{{8, 0}}));
    // The edge point stands in for its missing left neighbour: (2·g0 + g1) / 4 + g0 / 4.
    EXPECT_NEAR(measurement.GetPoint(0)->ProcessedMagnitude, 0.75 * gainOf(0) + 0.25 * gainOf(1), 1e-4);

    addMeasurementPoint(2, gainOf(2));
    // The message for point 0 is not seen again here: posted hands out what has arrived since it
    // was last asked.
    EXPECT_EQ(globals.posted(WM_POINT_DATA), (Posts{{8, 1}}));
    EXPECT_NEAR(measurement.GetPoint(1)->ProcessedMagnitude,
                0.25 * gainOf(0) + 0.5 * gainOf(1) + 0.25 * gainOf(2), 1e-4);
    EXPECT_EQ(measurement.GetPoint(2)->ProcessedMagnitude, 0.0);

    DataProcessing->FinishMeasurement();
    EXPECT_EQ(globals.posted(WM_RUN_DONE), (Posts{{3, 0}}));
    const TData& last = *measurement.GetPoint(2);
    EXPECT_NEAR(last.ProcessedMagnitude, 0.25 * gainOf(1) + 0.75 * gainOf(2), 1e-4);
    // Exact equality is meant, because the stored value is a copy of the smoothed one and not a
    // second calculation.
    EXPECT_EQ(last.Magnitude, last.ProcessedMagnitude) << "the smoothed values become the stored ones";
    EXPECT_NEAR(measurement.GetPoint(1)->Magnitude, 0.25 * gainOf(0) + 0.5 * gainOf(1) + 0.25 * gainOf(2),
                1e-4);
    EXPECT_TRUE(std::isfinite(last.Impedance));
    EXPECT_NE(last.Impedance, 0.0);
}

// The lag is half the window, rounded down: 0 for 1, 1 for 2 and 2 for 4. With a window of 4,
// points 0 and 1 post nothing and point 4 announces point 2.
TEST_F(DataProcessingTest, WindowsThatDoNotSmoothCopyRawButStillLagByHalfTheWindow) {
    struct Case {
        std::int32_t window;
        std::uint32_t lag;
    };
    for (const Case c : {Case{1, 0}, Case{2, 1}, Case{4, 2}}) {
        SCOPED_TRACE(testing::Message() << "window " << c.window);
        measurement.ClearPoints();
        para.SmingPntsM = c.window;
        for (std::uint16_t index = 0; index < 5; ++index) {
            addMeasurementPoint(index, gainOf(index));
            // The comparison guards an unsigned subtraction, which would wrap for an index below
            // the lag.
            const Posts expected = index >= c.lag ? Posts{{8, index - c.lag}} : Posts{};
            EXPECT_EQ(globals.posted(WM_POINT_DATA), expected) << "point " << index;
        }
        // Stops at the last point the lag has released: index 2 for a window of 4, since points 3
        // and 4 are still waiting.
        for (std::int32_t index = 0; index + c.lag < 5; ++index) {
            const TData& point = *measurement.GetPoint(index);
            EXPECT_EQ(point.ProcessedMagnitude, point.Magnitude);
            EXPECT_EQ(point.ProcessedPhase, point.Phase);
            EXPECT_EQ(point.ProcessedU2, point.U2);
        }
    }
}

TEST_F(DataProcessingTest, CorrectionsApplyOnlyWhenSwitchedOnAndValid) {
    // Factory calibration: 1 dB and 5° everywhere, at the voltages of its own amplitude so the
    // voltages stay. Zero calibration: 2 dB and 7° at every index.
    FactCalibrationData->Amplitude = 11.0;
    const double rms = RmsOfPeakToPeak(11.0);
    // Two points at 10 Hz and 10 MHz enclose the measured 100 to 300 Hz, so the same 1 dB and 5°
    // hold at all three frequencies.
    FactCalibrationData->AddPoint(10.0, 1.0, 5.0, rms, rms);
    FactCalibrationData->AddPoint(1e7, 1.0, 5.0, rms, rms);
    ZeroCalibrationData->Amplitude = 11.0;
    for (int i = 0; i < 3; ++i)
        ZeroCalibrationData->AddPoint(100.0 * (i + 1), 2.0, 7.0, rms, rms);
    para.SmingPntsM = 1;

    // The first four flags are the inputs, the last two the corrections expected from them.
    // CaliAct governs the factory calibration alone: in the second case it is off and the zero
    // calibration still applies.
    struct Case {
        bool caliAct, factoryValid, zeroConfigured, zeroValid;
        bool factoryApplies, zeroApplies;
    };
    const Case cases[] = {
        {true, true, true, true, true, true},   {false, true, true, true, false, true},
        {true, false, true, true, false, true}, {true, true, false, true, true, false},
        {true, true, true, false, true, false}, {false, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "CaliAct " << c.caliAct << ", factory valid " << c.factoryValid
                     << ", ZeroCalibration " << c.zeroConfigured << ", zero valid " << c.zeroValid);
        measurement.ClearPoints();
        // Each case sweeps from 100 Hz again, so the cursor left by the previous sweep has to go
        // back as well.
        FactCalibrationData->ResetCursor();
        para.CaliAct = c.caliAct;
        FactCalibrationData->Valid = c.factoryValid;
        measurement.Config.ZeroCalibration = c.zeroConfigured ? 1 : 0;
        ZeroCalibrationData->Valid = c.zeroValid;

        for (std::uint16_t index = 0; index < 3; ++index)
            addMeasurementPoint(index, -30.0, -20.0);

        // Corrections are subtracted and add up: with both in force -30 dB becomes -33 dB and -20°
        // becomes -32°.
        const double gain = -30.0 - (c.factoryApplies ? 1.0 : 0.0) - (c.zeroApplies ? 2.0 : 0.0);
        const double phase = -20.0 - (c.factoryApplies ? 5.0 : 0.0) - (c.zeroApplies ? 7.0 : 0.0);
        for (std::int32_t index = 0; index < 3; ++index) {
            EXPECT_NEAR(measurement.GetPoint(index)->Magnitude, gain, 1e-4);
            EXPECT_NEAR(measurement.GetPoint(index)->Phase, phase, 1e-4);
        }
    }
}

TEST_F(DataProcessingTest, ZeroCalibrationPointsAreCorrectedByTheFactoryCalibrationOnly) {
    FactCalibrationData->Amplitude = 11.0;
    const double rms = RmsOfPeakToPeak(11.0);
    FactCalibrationData->AddPoint(10.0, 1.0, 5.0, rms, rms);
    FactCalibrationData->AddPoint(1e7, 1.0, 5.0, rms, rms);
    FactCalibrationData->Valid = true;
    para.CaliAct = true;
    // Corrected by index as well, each new point would cancel itself to 0 dB.
    measurement.Config.ZeroCalibration = 1;
    ZeroCalibrationData->Valid = true;
    ZeroCalibrationData->Amplitude = 11.0;
    // The two windows differ on purpose, so using the measurement's window of 1 by mistake would
    // post point 0 at once.
    para.SmingPntsZC = 3;
    para.SmingPntsM = 1;

    TransformPoint(SyntheticRecord(0, 100.0, -30.0, -20.0));
    DataProcessing->AddZeroCalibrationPoint();
    EXPECT_TRUE(globals.posted(WM_POINT_DATA).empty()) << "its own window of 3 lags one point";
    TransformPoint(SyntheticRecord(1, 200.0, -30.0, -20.0));
    DataProcessing->AddZeroCalibrationPoint();

    EXPECT_EQ(globals.posted(WM_POINT_DATA), (Posts{{7, 0}}));
    ASSERT_EQ(ZeroCalibrationData->GetCount(), 2);
    // Equal neighbours leave the values unchanged by smoothing, so -31 dB and -25° show the
    // factory correction alone.
    for (std::int32_t index = 0; index < 2; ++index) {
        EXPECT_NEAR(ZeroCalibrationData->GetPoint(index)->Magnitude, -31.0, 1e-4);
        EXPECT_NEAR(ZeroCalibrationData->GetPoint(index)->Phase, -25.0, 1e-4);
    }
    EXPECT_EQ(measurement.GetPointCount(), 0);

    DataProcessing->FinishZeroCalibration();
    EXPECT_EQ(globals.posted(WM_RUN_DONE), (Posts{{2, 0}}));
}

TEST_F(DataProcessingTest, FactoryCalibrationPointsAreNeverCorrected) {
    // Even a valid calibration in force does not correct the sweep that replaces it.
    FactCalibrationData->Amplitude = 11.0;
    const double rms = RmsOfPeakToPeak(11.0);
    // These two points take indices 0 and 1, so the new one is appended as index 2.
    FactCalibrationData->AddPoint(10.0, 1.0, 5.0, rms, rms);
    FactCalibrationData->AddPoint(20.0, 1.0, 5.0, rms, rms);
    FactCalibrationData->Valid = true;
    para.CaliAct = true;
    para.SmingPntsFC = 1;

    TransformPoint(SyntheticRecord(2, 30.0, -30.0, -20.0, 2.0));
    DataProcessing->AddFactoryCalibrationPoint();

    EXPECT_EQ(globals.posted(WM_POINT_DATA), (Posts{{6, 2}}));
    const TData& stored = *FactCalibrationData->GetLastPoint();
    EXPECT_EQ(stored.Frequency, 30.0);
    EXPECT_NEAR(stored.Magnitude, -30.0, 1e-4);
    EXPECT_NEAR(stored.Phase, -20.0, 1e-4);
    EXPECT_NEAR(stored.U1, 2.0, 1e-5);
    // U2 follows from U1 and the gain: -30 dB is a factor of 10^(-30/20), about 0.0316, giving
    // about 0.063 for 2.0.
    EXPECT_NEAR(stored.U2, 2.0 * std::pow(10.0, -1.5), 1e-6);

    DataProcessing->CompleteFactoryCalibration();
    EXPECT_EQ(globals.posted(WM_RUN_DONE), (Posts{{1, 0}}));
}

// The same record is stored once with InputImpedance 1 and once with 0, and the impedances must
// differ. Recalculating a copy with CalcImpedance(false) has to reproduce the second one exactly.
TEST_F(DataProcessingTest, StoredPointsUseTheirSeriesInputImpedance) {
    para.SmingPntsM = 1;
    para.CaliAct = false;
    TData expected50;
    TData expected1M;
    for (const std::uint8_t impedance : {std::uint8_t{1}, std::uint8_t{0}}) {
        measurement.ClearPoints();
        measurement.Config.InputImpedance = impedance;
        addMeasurementPoint(0, -6.0);
        (impedance ? expected50 : expected1M) = *measurement.GetPoint(0);
    }
    EXPECT_NE(expected50.Impedance, expected1M.Impedance);
    TData recomputed = expected1M;
    recomputed.CalcImpedance(false);
    EXPECT_EQ(expected1M.Impedance, recomputed.Impedance);
}

// Without a current measurement both adding and finishing return quietly, and not even the end of
// the run is posted.
TEST_F(DataProcessingTest, APointWithNowhereToGoIsDroppedWithoutHarm) {
    CurrentMeasurement = nullptr;
    TransformPoint(SyntheticRecord(3, 100.0, -6.0, 0.0));
    DataProcessing->AddMeasurementPoint();
    DataProcessing->FinishMeasurement();
    EXPECT_TRUE(globals.bus.take().empty());
}

}  // namespace
