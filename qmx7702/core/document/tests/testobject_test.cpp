/*
 * Checks what new measurement conditions and nameplate data hold, and that a copy takes these
 * values over but shares nothing with its source. Both tests copy an object, change the copy and
 * then look at the source again.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "core/document/dutinfo.h"
#include "core/document/measinfo.h"
#include "core/base/notgiven.h"

namespace {

const std::string kCelsius = "\u00B0C";
const std::string kFahrenheit = "\u00B0F";

// Comparing bit patterns pins down one exact double; == could not do so for a NaN, which is
// unequal even to itself.
std::uint64_t bits(double value) {
    return std::bit_cast<std::uint64_t>(value);
}

}  // namespace

TEST(MeasInfo, NewAndCopiedConditionsAreNotGivenInCelsius) {
    const auto expectFresh = [](const TMeasInfo& info) {
        EXPECT_EQ(bits(info.OilTemperature), kNotGivenBits);
        EXPECT_EQ(bits(info.AmbientTemperature), kNotGivenBits);
        EXPECT_EQ(bits(info.AmbientHumidity), kNotGivenBits);
        EXPECT_EQ(info.TemperatureUnit, kCelsius);
        // The joined text is empty only if all three parts are.
        EXPECT_EQ(info.Operator + info.Supervisor + info.JobNumber, "");
    };
    const TMeasInfo fresh;
    expectFresh(fresh);
    TMeasInfo copy = fresh;
    expectFresh(copy);

    copy.Operator = "someone";
    copy.OilTemperature = 104.0;
    copy.AmbientHumidity = 60.0;
    copy.TemperatureUnit = kFahrenheit;
    expectFresh(fresh);
}

TEST(DUTInfo, CopyHasItsOwnNotes) {
    TDUTInfo source;
    EXPECT_EQ(source.Type + source.SerialNumber + source.Item4Content, "");
    EXPECT_TRUE(source.Notes.empty());
    source.Type = "ONAN 40 MVA";
    source.Item4Content = "aux";
    source.Notes = {"line 1"};

    TDUTInfo copy = source;
    EXPECT_EQ(copy.Type, "ONAN 40 MVA");
    EXPECT_EQ(copy.Item4Content, "aux");
    // Appending and overwriting are both tried, so shared notes would show in the length as well
    // as in the text.
    copy.Notes.push_back("line 2");
    copy.Notes[0] = "changed";
    EXPECT_EQ(source.Notes, std::vector<std::string>{"line 1"});
}
