// The program's sweep through the built library on the emulated VK7 and a series RLC circuit,
// checked against the circuit's response written out here in closed form and smoothed over three
// points here too, apart from the emulator's circuit code and the program's smoothing.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <fstream>
#include <numbers>
#include <regex>
#include <string>
#include <vector>

#include "core/document/measurementdata.h"
#include "core/sweep/headlesssweep.h"
#include "core/sweep/responsecomparison.h"
#include "core/sweep/tests/e2e/library_fixture.h"
#include "core/sweep/vk7hardware.h"

namespace {

using Complex = std::complex<double>;

constexpr int kPoints = QMX_E2E_POINTS;
constexpr double kVolts = 10.0;  // peak to peak: the generator's open-circuit peak is half of it
constexpr double kResonance = 10065.8;

Complex parallel(Complex a, Complex b) {
    return a * b / (a + b);
}

// 10 Ω + 10 mH + 25 nF from the generator's 50 Ω terminal into 50 Ω, both inputs 1 MΩ.
struct Response {
    double db, degrees, u1;
};

Response closedForm(double hertz) {
    const double w = 2 * std::numbers::pi * hertz;
    const Complex zs = Complex(10.0, w * 0.01) + 1.0 / Complex(0.0, w * 25e-9);
    const Complex zt = parallel(50.0, 1e6);
    const Complex h = zt / (zs + zt);
    const Complex zin = parallel(zs + zt, 1e6);
    return {20 * std::log10(std::abs(h)), std::arg(h) * 180 / std::numbers::pi,
            kVolts / 2 / std::sqrt(2.0) * std::abs(zin / (zin + 50.0))};
}

double wrapped(double degrees) {
    return std::remainder(degrees, 360.0);
}

// Weights 1/4, 1/2, 1/4; the centre stands in for a missing neighbour; phases brought within 180°
// of the centre's before the sum, which is wrapped again.
TDataSeries smoothedReference(const TDataSeries& at) {
    std::vector<Response> raw;
    for (std::int32_t i = 0; i < at.GetCount(); ++i)
        raw.push_back(closedForm(at.GetPoint(i)->Frequency));
    TDataSeries reference;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const Response& c = raw[i];
        const Response& before = i > 0 ? raw[i - 1] : c;
        const Response& after = i + 1 < raw.size() ? raw[i + 1] : c;
        const auto near = [&](double degrees) { return c.degrees + wrapped(degrees - c.degrees); };
        const double u1 = 0.25 * before.u1 + 0.5 * c.u1 + 0.25 * after.u1;
        reference.AddPoint(at.GetPoint(static_cast<std::int32_t>(i))->Frequency,
                           0.25 * before.db + 0.5 * c.db + 0.25 * after.db,
                           wrapped(0.25 * near(before.degrees) + 0.5 * c.degrees + 0.25 * near(after.degrees)), u1,
                           u1);
    }
    return reference;
}

std::string readAll(const std::string& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class SeriesRlcThroughTheLibrary : public TLibraryOnTheEmulator {
  protected:
    void SetUp() override {
        TLibraryOnTheEmulator::SetUp();
        // The scenario with a set-up log in the test's folder, in its instrument's section, the last.
        UseScenario(std::regex_replace(readAll(QMX_E2E_SCENARIO), std::regex("\nSetUpLogFile=[^\r\n]*"), "") +
                    "\nSetUpLogFile=" + log_ + "\n");
    }

    const std::string log_ = folder_.file("setups.log");
};

TEST_F(SeriesRlcThroughTheLibrary, TheStoredCurveIsTheCircuitsSmoothedResponse) {
    TMeasurementData measurement;
    measurement.Config.SetStages({{20.0, 2e6, 1, kPoints}});
    measurement.Config.Voltage = kVolts;
    THeadlessSweepOptions options;
    options.Instrument = [] { return std::make_unique<TVK7Hardware>(); };
    options.Timing = EmulatorTiming();
    const THeadlessSweepReport report = RunHeadlessSweep(measurement, options);
    ASSERT_EQ(report.Error, "");
    ASSERT_EQ(report.Result, kResultDone);
    ASSERT_EQ(measurement.GetPointCount(), kPoints);

    // Each point's frequency is the generator's in effect.
    EXPECT_EQ(measurement.GetPoint(0)->Frequency, 20.0);
    EXPECT_EQ(measurement.GetPoint(kPoints - 1)->Frequency, 2e6);
    if (kPoints == 200) {
        EXPECT_NEAR(measurement.GetPoint(108)->Frequency, 10341.84, 0.005);
    }

    const TDataSeries reference = smoothedReference(measurement.Series);
    const TResponseComparison c =
        CompareResponses(measurement.Series, reference, kPoints == 200 ? std::optional(kResonance) : std::nullopt);
    EXPECT_LE(c.MaxGainDifference, 0.1);
    EXPECT_LE(c.MaxPhaseDifference, 1.0);
    EXPECT_LE(c.MaxU1Difference, 1.0);
    EXPECT_EQ(c.PeakPoint, c.ReferencePeakPoint);
    ASSERT_TRUE(c.ZeroCrossing && c.ReferenceZeroCrossing);
    EXPECT_NEAR(*c.ZeroCrossing, *c.ReferenceZeroCrossing, 0.002 * *c.ReferenceZeroCrossing);
    EXPECT_TRUE(c.Pass);
    if (kPoints == 200) {
        EXPECT_EQ(c.PeakPoint, 108);
        EXPECT_GT(measurement.GetPoint(107)->Phase, 0.0);
        EXPECT_LT(measurement.GetPoint(108)->Phase, 0.0);
    }

    // The stages the plan asks of the VK7 in this band, point by point, as its set-up log shows:
    // every set-up at a point's frequency ran in that point's stage.
    const auto stageAt = [](int point) -> std::string {
        const int at200 = point * 199 / (kPoints - 1);  // the same frequency on the 200-point grid
        if (kPoints == 200 ? point <= 82 : at200 <= 82)
            return "16 bits, mode 3";
        return (kPoints == 200 ? point <= 149 : at200 <= 149) ? "14 bits, mode 3" : "12 bits, mode 1 at 200 MHz";
    };
    std::vector<int> setUps(kPoints, 0);
    std::ifstream in(log_);
    const std::regex accepted(R"(gen_hz=([0-9.]+) accepted=1 bits=(\d+) clock_mode=(\d) sample_hz=([0-9.]+))");
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (!std::regex_search(line, m, accepted))
            continue;
        const double hertz = std::stod(m[1].str());
        int point = 0;
        while (point < kPoints && std::abs(measurement.GetPoint(point)->Frequency / hertz - 1) > 1e-6)
            ++point;
        if (point == kPoints)
            continue;  // between points: presampling at the generator's start
        std::string stage = m[2].str() + " bits, mode " + m[3].str();
        if (m[2] == "12" && std::stod(m[4].str()) == 200e6)
            stage += " at 200 MHz";
        EXPECT_EQ(stage, stageAt(point)) << "point " << point << ": " << line;
        ++setUps[point];
    }
    for (int point = 0; point < kPoints; ++point)
        EXPECT_GT(setUps[point], 0) << "no set-up at point " << point;
}

}  // namespace
