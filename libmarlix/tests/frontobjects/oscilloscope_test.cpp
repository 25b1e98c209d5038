/*
 * Checks how an oscilloscope front object verifies, stores and reapplies its settings, without
 * running a measurement. Requests go in through the setters; the getters show what the user reads
 * back, and block() shows the settings meant for the hardware, which can differ, as with long
 * trigger time-outs. Many settings depend on each other: a change of mode, resolution, channels or
 * sample frequency makes the object verify others again, and the verifier's log reveals the order.
 * Requests outside the capabilities are either limited or ignored, and the tests pin down which.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "frontobjects/scopefixture.h"
#include "hardware/hardwareio.h"

using namespace scope_test;

namespace {

class OscilloscopeSettingsTest : public ScopeFixture {
  protected:
    // The order in which record length and sample frequency were verified since the last clear.
    std::vector<std::string> reapplyOrder() const {
        std::vector<std::string> order;
        for (const std::string& call : timing->log.calls()) {
            const bool relevant = call == "verifyRecordLength" || call == "verifySampleFrequency";
            // Repeats in a row collapse into one entry, as a step may verify several times. Going
            // back still shows: length, frequency, length gives three entries and fails the
            // comparison.
            if (relevant && (order.empty() || order.back() != call)) {
                order.push_back(call);
            }
        }
        return order;
    }
    const std::vector<std::string> recordLengthThenSampleFrequency{"verifyRecordLength", "verifySampleFrequency"};
};

TEST_F(OscilloscopeSettingsTest, NewOscilloscopeDefaults) {
    open();
    EXPECT_EQ(scope->getMeasureMode(), kMeasureModeBlock);
    EXPECT_EQ(scope->getRecordLength(), 4992u);  // 5000 in the instrument's steps of 16
    EXPECT_EQ(scope->getPreSampleRatio(), 0.0);
    EXPECT_DOUBLE_EQ(scope->getTriggerTimeOut(), 0.1);
    EXPECT_EQ(scope->getAutoResolutionModes(), 7u);
    EXPECT_EQ(scope->getAutoResolutionMode(), 1u);
    EXPECT_EQ(scope->getResolution(), 8);
    EXPECT_EQ(scope->getSampleFrequency(), 100e6);
    // Only the first channel starts out as a trigger source, though both are enabled.
    EXPECT_EQ(scope->getChannelTriggerEnables(), (std::vector<bool>{true, false}));
    EXPECT_EQ(scope->getChannelEnables(), (std::vector<bool>{true, true}));
    EXPECT_EQ(scope->getClockSource(), 1u);
    EXPECT_EQ(scope->getClockOutput(), 0u);
    EXPECT_EQ(scope->getSegmentCount(), 1u);
    EXPECT_TRUE(scope->hasConnectionTest());
    EXPECT_FALSE(scope->isRunning());
    EXPECT_FALSE(scope->isDataReady());
    EXPECT_FALSE(scope->isDataOverflow());
    EXPECT_FALSE(scope->isTriggered());
    EXPECT_FALSE(scope->isConnectionTestCompleted());
    // Two channels exist, so index 2 is the first one past the end and yields null.
    EXPECT_EQ(scope->getChannel(2), nullptr);
    EXPECT_FALSE(scope->isSecondaryOpen());

    const OscilloscopeSettings settings = block();
    EXPECT_EQ(settings.channelSettings.size(), 2u);
    EXPECT_EQ(settings.channelSettings[0]->rangeIndex, 4u);
    EXPECT_EQ(settings.channelSettings[0]->bandwidthIndex, 2u);
    EXPECT_EQ(settings.channelSettings[0]->safeGroundThreshold, 0.03);
    EXPECT_EQ(settings.triggerInputSettings.size(), 1u);
    EXPECT_EQ(settings.triggerOutputSettings.size(), 1u);
}

TEST_F(OscilloscopeSettingsTest, DefaultsFollowTheListedModesAndResolutions) {
    // Bit 0 of modes offers streaming and bit 1 block mode; block wins when both are offered. A
    // single resolution leaves automatic selection nothing to choose, so its mode is 0. Without a
    // measure mode there is no sample frequency either.
    const struct {
        std::uint32_t modes;
        std::vector<std::uint8_t> resolutions;
        std::uint32_t mode;
        std::uint32_t autoModes;
        std::uint32_t autoMode;
        double frequency;
    } cases[] = {
        {0b11, {8, 12}, kMeasureModeBlock, 7, 1, 100e6},
        {0b01, {8, 12}, kMeasureModeStream, 7, 1, 10e6},
        {0b10, {12}, kMeasureModeBlock, 1, 0, 100e6},
        {0b00, {12}, kMeasureModeNone, 1, 0, 0.0},
    };
    for (const auto& c : cases) {
        open({c.modes, c.resolutions, std::vector<bool>(c.resolutions.size(), false)});
        EXPECT_EQ(scope->getMeasureMode(), c.mode) << c.modes;
        EXPECT_EQ(scope->getAutoResolutionModes(), c.autoModes) << c.modes;
        EXPECT_EQ(scope->getAutoResolutionMode(), c.autoMode) << c.modes;
        EXPECT_EQ(scope->getSampleFrequency(), c.frequency) << c.modes;
        // The first listed resolution is the default.
        EXPECT_EQ(scope->getResolution(), c.resolutions.front()) << c.modes;
    }
}

// A record that lists no measure mode, no resolution and a channel without couplings.
TEST_F(OscilloscopeSettingsTest, EmptyCapabilitiesReadNothingOutsideTheTables) {
    // Built by hand because the capabilities must stay empty, and the one entry added has to be in
    // place before the front object reads them.
    hardware = ObjectRef<BlockRecordingScope>(new BlockRecordingScope(2));
    hardware->info().channels[1]->couplings = 0b1;  // coupling 0 listed, but no list for it
    scope = ObjectRef<Oscilloscope>(new Oscilloscope(ObjectRef<AbstractHardwareOscilloscope>(hardware), false));

    EXPECT_EQ(scope->getMeasureMode(), kMeasureModeNone);
    EXPECT_EQ(scope->getResolution(), 0);
    EXPECT_EQ(scope->getSampleFrequency(), 0.0);
    EXPECT_EQ(scope->getSampleFrequencyMax(), 0.0);
    EXPECT_EQ(scope->getRecordLengthMax(), 0u);
    EXPECT_EQ(scope->verifyRecordLength(100), 0u);
    EXPECT_EQ(scope->verifySampleFrequency(1e6), 0.0);
    EXPECT_EQ(scope->getSegmentCount(), 0u);
    EXPECT_EQ(scope->getTriggerTimeOut(), 0.0);
    EXPECT_FALSE(scope->isResolutionEnhanced());
    // The setters must cope with empty tables as well: none of these three requests may be stored.
    scope->setSampleFrequency(1e6);
    scope->setResolution(8);
    scope->setMeasureMode(kMeasureModeBlock);
    EXPECT_EQ(scope->getMeasureMode(), kMeasureModeNone);
    EXPECT_EQ(scope->getSampleFrequency(), 0.0);

    OscilloscopeChannel& none = channel(0);
    EXPECT_EQ(none.getCoupling(), kCouplingNone);
    OscilloscopeChannel& nullList = channel(1);
    EXPECT_EQ(nullList.getCoupling(), 0u);
    // Both ways of lacking ranges, no coupling at all and a coupling without a list, must end in
    // the same harmless zeros, even after a request for a range and another coupling.
    for (OscilloscopeChannel* c : {&none, &nullList}) {
        EXPECT_TRUE(c->getRanges().empty());
        EXPECT_EQ(c->getRange(), 0.0);
        c->setRange(1.0, true);
        c->setCoupling(1);
        EXPECT_EQ(c->getRangeIndex(), 0u);
        EXPECT_EQ(c->getRange(), 0.0);
        EXPECT_EQ(c->getBandwidth(), 0.0);
        EXPECT_EQ(c->getTriggerKind(), 13u);
        EXPECT_EQ(c->getTriggerCondition(), 5u);
    }
}

TEST_F(OscilloscopeSettingsTest, ClockFrequenciesTakeTheNearestEntry) {
    open();
    EXPECT_EQ(scope->getClockSourceFrequency(), 0.0);  // source 1 has no list
    EXPECT_TRUE(scope->getClockSourceFrequencies().empty());
    // With no list to choose from, the request is dropped and the frequency stays 0.
    scope->setClockSourceFrequency(40e6);
    EXPECT_EQ(scope->getClockSourceFrequency(), 0.0);
    scope->setClockSource(2);  // not offered
    EXPECT_EQ(scope->getClockSource(), 1u);
    scope->setClockSource(0);
    EXPECT_EQ(scope->getClockSourceFrequencies().size(), 3u);

    // The entries are 10, 20 and 40 MHz. 15 MHz lies 5 MHz from both 10 and 20 and goes up, as
    // does 30 MHz between 20 and 40. Requests beyond either end take the end entry.
    const struct {
        double request;
        double expected;
    } cases[] = {
        {15e6, 20e6},  // halfway takes the upper entry
        {14.9e6, 10e6}, {5e6, 10e6}, {10e6, 10e6}, {30e6, 40e6}, {29.9e6, 20e6}, {50e6, 40e6},
    };
    for (const auto& c : cases) {
        scope->setClockSourceFrequency(c.request);
        EXPECT_EQ(scope->getClockSourceFrequency(), c.expected) << c.request;
    }

    EXPECT_EQ(scope->getClockOutputFrequency(), 0.0);
    scope->setClockOutput(1);  // not offered
    EXPECT_EQ(scope->getClockOutput(), 0u);
    scope->setClockOutput(2);
    scope->setClockOutputFrequency(5.5e6);
    EXPECT_EQ(scope->getClockOutputFrequency(), 10e6);
    // Asks about an output by number, whichever output is selected at the time.
    EXPECT_TRUE(scope->getClockOutputFrequenciesFor(0).empty());
}

TEST_F(OscilloscopeSettingsTest, HoldOffPreSamplesAndSegments) {
    open();
    // 2000 is limited to 1000, but UINT64_MAX is a value of its own and passes the limit. The
    // closing 0 matters further down, where the hold-off is read again after a spell in streaming
    // mode.
    const struct {
        std::uint64_t request;
        std::uint64_t expected;
    } holdOffs[] = {{500, 500}, {2000, 1000}, {UINT64_MAX, UINT64_MAX}, {0, 0}};
    for (const auto& c : holdOffs) {
        scope->setTriggerHoldOffCount(c.request);
        EXPECT_EQ(scope->getTriggerHoldOffCount(), c.expected) << c.request;
    }

    scope->setPreSampleRatio(0.25);
    // NaN compares false with everything, so a check that only rejects values below or above the
    // range would let it through.
    for (const double ignored : {1.5, -0.1, std::numeric_limits<double>::quiet_NaN()}) {
        scope->setPreSampleRatio(ignored);
        EXPECT_EQ(scope->getPreSampleRatio(), 0.25) << ignored;
    }

    scope->setSegmentCount(10);
    EXPECT_EQ(scope->getSegmentCount(), 10u);
    // 20 * 4992 is 99,840 samples; a twenty-first record would bring it to 104,832, more than the
    // memory holds.
    scope->setSegmentCount(100);  // 20 records of 4992 fill the memory
    EXPECT_EQ(scope->getSegmentCount(), 20u);
    scope->setRecordLength(10'000);  // fewer fit now
    // Nobody asked for fewer segments: the new record length alone brought the count down, to 10 *
    // 10,000 samples.
    EXPECT_EQ(scope->getSegmentCount(), 10u);

    scope->setMeasureMode(kMeasureModeStream);
    EXPECT_EQ(scope->getTriggerHoldOffCount(), 0u);
    EXPECT_EQ(scope->getSegmentCount(), 0u);
    EXPECT_EQ(scope->getSegmentCountMax(), 0u);
    // Ignored while streaming, and not kept for later either: back in block mode the hold-off is
    // still the 0 set before.
    scope->setTriggerHoldOffCount(7);
    scope->setMeasureMode(kMeasureModeBlock);
    EXPECT_EQ(scope->getTriggerHoldOffCount(), 0u);
}

TEST_F(OscilloscopeSettingsTest, ResolutionReappliesRecordLengthThenSampleFrequency) {
    open();
    // Choosing a resolution by hand ends automatic selection, even when the value does not change.
    // An unlisted one is ignored altogether and leaves the mode alone.
    scope->setResolution(8);  // the current one
    EXPECT_EQ(scope->getAutoResolutionMode(), 0u);
    scope->setAutoResolutionMode(1);
    scope->setResolution(10);  // not listed
    EXPECT_EQ(scope->getAutoResolutionMode(), 1u);

    // Drops the verifications made so far, so that only those caused by the next call are
    // compared.
    timing->log.clear();
    scope->setResolution(16);
    EXPECT_EQ(reapplyOrder(), recordLengthThenSampleFrequency);
    // 16 bits reach at most 12.5 MHz, so the 100 MHz in effect had to come down.
    EXPECT_EQ(scope->getSampleFrequency(), 12.5e6);
    EXPECT_TRUE(scope->isResolutionEnhanced());
    EXPECT_TRUE(scope->isResolutionEnhancedFor(16));
    EXPECT_FALSE(scope->isResolutionEnhancedFor(12));
    EXPECT_EQ(scope->getSampleFrequencyMax(), 12.5e6);

    timing->log.clear();
    scope->setMeasureMode(kMeasureModeStream);
    EXPECT_EQ(reapplyOrder(), recordLengthThenSampleFrequency);
    // Streaming allows a tenth of the block rate at this resolution, and the frequency follows
    // without being set.
    EXPECT_EQ(scope->getSampleFrequency(), 1.25e6);
}

TEST_F(OscilloscopeSettingsTest, AutoResolutionPicksTheResolution) {
    open();
    EXPECT_EQ(scope->getSampleFrequencyMax(), 100e6);
    scope->setSampleFrequency(20e6);
    EXPECT_EQ(scope->getResolution(), 14);  // 16 bits are enhanced
    EXPECT_EQ(scope->getSampleFrequency(), 20e6);
    // This mode admits the enhanced resolution as well, but 16 bits stop at 12.5 MHz. The 20 MHz
    // in effect keeps 14 bits; 10 MHz below makes 16 possible.
    scope->setAutoResolutionMode(2);
    EXPECT_EQ(scope->getResolution(), 14);
    scope->setSampleFrequency(10e6);
    EXPECT_EQ(scope->getResolution(), 16);
    // Not an offered mode, so the previous one stays.
    scope->setAutoResolutionMode(5);
    EXPECT_EQ(scope->getAutoResolutionMode(), 2u);
}

TEST_F(OscilloscopeSettingsTest, ChannelEnableReappliesAndRechecksTriggers) {
    open();
    // Marks the first channel's trigger as unavailable only after open(), so its default enable is
    // still set and has to be dropped by the recheck that the channel change causes.
    timing->unavailableTriggers = 0b1;
    timing->log.clear();
    channel(0).setEnabled(false);
    EXPECT_EQ(reapplyOrder(), recordLengthThenSampleFrequency);
    EXPECT_EQ(scope->getChannelEnables(), (std::vector<bool>{false, true}));
    EXPECT_EQ(scope->getChannelTriggerEnables(), (std::vector<bool>{false, false}));
}

TEST_F(OscilloscopeSettingsTest, TriggerDelayFollowsTheSampleFrequency) {
    open();
    EXPECT_TRUE(scope->hasTriggerDelay());
    // The longest delay is 1e6 samples: 0.01 s at 100 MHz and 0.02 s at 50 MHz.
    EXPECT_EQ(scope->getTriggerDelayMax(), 0.01);
    scope->setSampleFrequency(50e6);
    scope->setTriggerDelay(1.0);
    EXPECT_EQ(scope->getTriggerDelay(), 0.02);
    scope->setSampleFrequency(100e6);
    // The stored 0.02 s would be 2e6 samples at the new rate, so the frequency change limits it
    // again.
    EXPECT_EQ(scope->getTriggerDelay(), 0.01);
    scope->setMeasureMode(kMeasureModeStream);
    EXPECT_FALSE(scope->hasTriggerDelay());
    EXPECT_EQ(scope->getTriggerDelay(), 0.0);
}

TEST_F(OscilloscopeSettingsTest, DeviceIo) {
    open();
    double rate = 0.0;
    std::uint32_t length = 8;
    // The length goes in as the buffer's size and comes back as the number of bytes written, here
    // one double.
    EXPECT_EQ(scope->io(81, nullptr, 0, &rate, &length), IO_OK);
    EXPECT_EQ(length, 8u);
    EXPECT_EQ(rate, 40e6);

    // One byte short of a double: refused rather than filled in part.
    unsigned char small[7] = {};
    length = 7;
    EXPECT_EQ(scope->io(81, nullptr, 0, small, &length), IO_INVALID_ARGUMENT);
    // This request takes no input, so passing any is an error even when the output buffer fits.
    const std::uint32_t input = 1;
    length = 8;
    EXPECT_EQ(scope->io(81, &input, sizeof input, &rate, &length), IO_INVALID_ARGUMENT);
    EXPECT_EQ(scope->io(81, nullptr, 0, &rate, nullptr), IO_INVALID_ARGUMENT);

    std::uint32_t fromHardware = 8;
    std::uint32_t fromScope = 8;
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    // A code the scope does not answer itself goes on to the hardware. Asking both ways must give
    // the same status and the same value.
    EXPECT_EQ(scope->io(HW_IO_VERIFY_VERSION, nullptr, 0, &a, &fromScope),
              hardware->hardwareIo(HW_IO_VERIFY_VERSION, nullptr, 0, &b, &fromHardware));
    EXPECT_EQ(a, b);
}

TEST_F(OscilloscopeSettingsTest, DeviceOperationIsRejectedByTheHardware) {
    open();
    try {
        scope->deviceOperation();
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Not supported");
    }
}

class TriggerTimeOut : public ScopeFixture {};

// The instrument times at most 1e6 samples: 0.01 s at 100 MHz.
TEST_F(TriggerTimeOut, LongTimeOutsAreTimedInSoftware) {
    open();
    EXPECT_EQ(scope->getTriggerTimeOutHardwareMax(), 0.01);
    EXPECT_EQ(block().triggerTimeOut, -1.0);  // the default 0.1 s is already beyond it

    // The reads column is what the user gets back and the hardware column what the block carries.
    // Anything above 0.01 s goes to the hardware as -1.0, a wait without limit, while the front
    // object keeps the time; 0.01 s itself still fits. Very long and infinite requests share one
    // upper limit. Of the negative values only -1.0 keeps its meaning; -5.0 becomes zero.
    const struct {
        double request;
        double reads;
        double hardware;
        double tolerance;
    } cases[] = {
        {12.345678, 12.35, -1.0, 1e-9},
        {1e9, 3.1536e7, -1.0, 1e-6},
        {std::numeric_limits<double>::infinity(), 3.1536e7, -1.0, 1e-6},
        {0.005, 0.005, 0.005, 0.0},
        {0.01, 0.01, 0.01, 0.0},
        {-1.0, -1.0, -1.0, 0.0},  // wait without limit, in hardware
        {-5.0, 0.0, 0.0, 0.0},
    };
    for (const auto& c : cases) {
        scope->setTriggerTimeOut(c.request);
        EXPECT_NEAR(scope->getTriggerTimeOut(), c.reads, c.tolerance) << c.request;
        // Verifying predicts what the setter stores, so both must agree for each request.
        EXPECT_NEAR(scope->verifyTriggerTimeOut(c.request), c.reads, c.tolerance) << c.request;
        EXPECT_EQ(block().triggerTimeOut, c.hardware) << c.request;
    }
}

TEST_F(TriggerTimeOut, NewSampleFrequencyReverifiesTheArmedTimeOut) {
    open();
    // The request and the block's value are kept apart. If only the block's -1.0 were stored, the
    // 0.05 s could not return when a lower frequency lets the hardware take over.
    scope->setTriggerTimeOut(0.05);
    EXPECT_EQ(block().triggerTimeOut, -1.0);

    // 1e6 samples last 0.02 s at 50 MHz, still short of 0.05 s, so the timing stays in software.
    scope->setSampleFrequency(50e6);  // the instrument times 0.02 s now
    EXPECT_EQ(scope->getTriggerTimeOutHardwareMax(), 0.02);
    EXPECT_EQ(block().triggerTimeOut, -1.0);
    EXPECT_DOUBLE_EQ(scope->getTriggerTimeOut(), 0.05);

    scope->setSampleFrequency(12.5e6);  // 0.08 s: the hardware takes over
    EXPECT_DOUBLE_EQ(block().triggerTimeOut, 0.05);
    EXPECT_DOUBLE_EQ(scope->getTriggerTimeOut(), 0.05);

    scope->setSampleFrequency(100e6);  // and hands it back
    EXPECT_EQ(block().triggerTimeOut, -1.0);
    EXPECT_DOUBLE_EQ(scope->getTriggerTimeOut(), 0.05);
}

TEST_F(TriggerTimeOut, BlockModeOnly) {
    open();
    scope->setTriggerTimeOut(0.005);
    // The mode is an argument here, so the streaming answer is available while the scope itself is
    // in block mode.
    EXPECT_EQ(scope->verifyTriggerTimeOutFor(1.0, kMeasureModeStream, 1e6), 0.0);
    scope->setMeasureMode(kMeasureModeStream);
    EXPECT_EQ(scope->getTriggerTimeOut(), 0.0);
    EXPECT_EQ(scope->verifyTriggerTimeOut(1.0), 0.0);
    // Ignored while streaming: the block mode's 0.005 s comes back afterwards, not 20 s.
    scope->setTriggerTimeOut(20.0);
    scope->setMeasureMode(kMeasureModeBlock);
    EXPECT_EQ(scope->getTriggerTimeOut(), 0.005);
}

}  // namespace
