#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <thread>

#include "core/base/messagebus.h"
#include "core/base/queuereceiver.h"
#include "core/base/topics.h"
#include "core/sweep/tests/standin_fixture.h"
#include "core/sweep/vk7hardware.h"

namespace {

// The openable mask uses 1 for the scope and 2 for the generator, so 3 is an entry that offers
// both. A handle of 0 stands for a device the entry does not have.
TStandInDevice device(std::uint32_t productId, std::uint32_t openable, std::uint32_t scope, std::uint32_t generator) {
    TStandInDevice d;
    d.ProductId = productId;
    d.OpenableTypes = openable;
    d.ScopeHandle = scope;
    d.GeneratorHandle = generator;
    return d;
}

// The last call shows how far Open got before it stopped. Its second argument is the list index:
// with the two devices in separate entries, the generator is opened through index 1.
TEST(VK7HardwareOpen, FindsTheInstrumentAndOpensItsTwoDevices) {
    const struct {
        const char* name;
        std::vector<TStandInDevice> devices;
        bool opens;
        const char* lastCall;
        std::uint32_t scope, generator;
    } cases[] = {
        {"empty list", {}, false, "LstGetCount()", 0, 0},
        {"another model first", {device(21, 3, 1, 2)}, false, "LstDevGetProductId(2, 0)", 0, 0},
        {"one entry", {device(22, 3, 5, 6)}, true, "LstOpenGenerator(2, 0)", 5, 6},
        {"scope and generator in two entries",
         {device(22, 1, 7, 0), device(22, 2, 0, 8)},
         true,
         "LstOpenGenerator(2, 1)",
         7,
         8},
        {"no generator", {device(22, 1, 7, 0)}, false, "LstDevCanOpen(2, 0, 2)", 7, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StandInLibrary standIn;
        // The list must be in place before Open, which reads it from the start.
        standIn.script([&](TStandInScript& s) { s.Devices = c.devices; });
        TVK7Hardware hardware;
        EXPECT_EQ(hardware.Open(), c.opens);
        EXPECT_EQ(hardware.GetLastCall(), c.lastCall);
        // Handles are checked after a failure too: without a generator Open returns false, yet the
        // scope it had already opened keeps handle 7.
        EXPECT_EQ(hardware.GetScopeHandle(), c.scope);
        EXPECT_EQ(hardware.GetGeneratorHandle(), c.generator);
    }
}

TEST(VK7HardwareOpen, CloseClosesBothDevicesAndAnotherOpenClosesFirst) {
    StandInLibrary standIn;
    standIn.script([](TStandInScript& s) { s.Devices = {device(22, 3, 5, 6)}; });
    TVK7Hardware hardware;
    ASSERT_TRUE(hardware.Open());
    // The second Open closes handles 5 and 6, scope first, before it opens the devices again.
    ASSERT_TRUE(hardware.Open());
    EXPECT_EQ(standIn.record().ClosedHandles, (std::vector<std::uint32_t>{5, 6}));
    EXPECT_EQ(hardware.GetScopeHandle(), 5u);
    hardware.Close();
    EXPECT_EQ(standIn.record().ClosedHandles, (std::vector<std::uint32_t>{5, 6, 5, 6}));
    EXPECT_EQ(hardware.GetScopeHandle(), 0u);
    EXPECT_EQ(hardware.GetGeneratorHandle(), 0u);
    // Closing set both handles to 0, so another Close has nothing to pass to the library and the
    // count stays at 4.
    hardware.Close();
    EXPECT_EQ(standIn.record().ClosedHandles.size(), 4u);
}

// A failed call left as the thread's last status (an unplugged instrument fails its closing calls)
// must not fail the next open: LibIsInitialized sets no status, so its answer decides.
TEST(VK7HardwareOpen, AStatusLeftByAnEarlierCallDoesNotFailTheNextOpen) {
    StandInLibrary standIn;
    TVK7Hardware hardware;
    ASSERT_TRUE(hardware.Open());
    // The failing start leaves −1 as the status of this thread, which is the state the following
    // Open has to get past.
    standIn.answer("ScpStart", -1);
    EXPECT_FALSE(hardware.ScopeStart());
    EXPECT_TRUE(hardware.Open());

    standIn.script([](TStandInScript& s) { s.Initialized = false; });
    // Created just before the call under test and limited to errors, so the lines of the earlier
    // calls stay out of it.
    const CapturedLog log(kLogLevelError);
    EXPECT_FALSE(hardware.Open());
    // Open gives up at this first check, before it asks for the device list.
    EXPECT_EQ(hardware.GetLastCall(), "LibIsInitialized()");
    EXPECT_TRUE(log.has("[Err] TVK7Hardware.LibIsInitialized() -> Error: the instrument library is not initialised"));
}

TEST(VK7HardwareStatus, LogsEveryCallWithItsStatus) {
    // One row per kind of outcome. A positive status is a warning and the call still succeeds; a
    // negative one is an error and the call fails. The value in taken is what the library answers
    // with in place of the requested one, and with nullopt the request stands. A status without a
    // known name, such as −28, logs an empty name, hence the two spaces in that line.
    const struct {
        const char* function;
        std::int32_t status;
        std::optional<double> taken;
        std::function<bool(TVK7Hardware&)> call;
        bool succeeds;
        const char* line;
    } cases[] = {
        {"ScpSetRecordLength", 2, 1024.0,
         [](TVK7Hardware& h) {
             // The argument is passed by reference and comes back as 1024. The log shows the value
             // taken first and the requested 1000 after Expected.
             std::uint64_t n = 1000;
             return h.SetRecordLength(n) && n == 1024;
         },
         true, "[Warn] TVK7Hardware.ScpSetRecordLength(1, 1024) / Expected: 1000 -> Warning: VALUE_MODIFIED (2)"},
        {"GenSetAmplitude", 2, 2.4,
         [](TVK7Hardware& h) {
             // The caller deals in peak to peak and the log in the library's peak: 5.0 is sent as
             // 2.5, the library takes 2.4, and the caller gets 4.8.
             double v = 5.0;
             return h.SetAmplitude(v) && v == 4.8;
         },
         true, "[Warn] TVK7Hardware.GenSetAmplitude(2, 2.4) / Expected: 2.5 -> Warning: VALUE_MODIFIED (2)"},
        {"GenSetFrequency", 2, 999.5,
         [](TVK7Hardware& h) {
             double v = 1000;
             return h.SetFrequency(v);
         },
         true, "[Warn] TVK7Hardware.GenSetFrequency(2, 999.5) / Expected: 1000 -> Warning: VALUE_MODIFIED (2)"},
        {"ScpChSetRange", 1, 8.0,
         [](TVK7Hardware& h) {
             // A clipped value (status 1) is logged without the Expected part, which the rows with
             // status 2 carry.
             double v = 80;
             return h.SetChannelRange(0, v) && v == 8;
         },
         true, "[Warn] TVK7Hardware.ScpChSetRange(1, 0, 8) -> Warning: VALUE_CLIPPED (1)"},
        {"ScpChSetEnabled", 0, std::nullopt,
         [](TVK7Hardware& h) {
             bool on = true;
             return h.SetChannelEnabled(0, on) && on;
         },
         true, "[Info] TVK7Hardware.ScpChSetEnabled(1, 0, True) -> OK!"},
        {"ScpChTrSetLevel", 0, std::nullopt,
         [](TVK7Hardware& h) {
             double v = 0.5;
             return h.SetChannelTriggerLevel(1, 1, v);
         },
         true, "[Info] TVK7Hardware.ScpChTrSetLevel(1, 1, 1, 0.5) -> OK!"},
        {"LstDevCanOpen", 0, std::nullopt, [](TVK7Hardware& h) { return h.OpenDevices(); }, true,
         "[Info] TVK7Hardware.LstDevCanOpen(2, 0, 1) -> OK!"},
        {"GenGetAmplitude", 0, 3.0,
         [](TVK7Hardware& h) {
             // Starts at 0 so that the 6 can only come from the library's 3.0. For a getter the
             // log lists the handle but not the value read.
             double v = 0;
             return h.GetAmplitude(v) && v == 6;
         },
         true, "[Info] TVK7Hardware.GenGetAmplitude(2) -> OK!"},
        {"ScpStart", -1, std::nullopt, [](TVK7Hardware& h) { return h.ScopeStart(); }, false,
         "[Err] TVK7Hardware.ScpStart(1) -> Error: UNSUCCESSFUL (-1)"},
        {"ScpStop", -28, std::nullopt, [](TVK7Hardware& h) { return h.ScopeStop(); }, false,
         "[Err] TVK7Hardware.ScpStop(1) -> Error:  (-28)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.function);
        StandInLibrary standIn;
        TVK7Hardware hardware;
        ASSERT_TRUE(hardware.Open());
        // Set after Open because a row may name a function that opening uses as well, such as
        // LstDevCanOpen.
        standIn.answer(c.function, c.status, c.taken);
        QueueReceiver bus;
        // The receiver must be registered before the call to get its messages, and is taken off
        // again before it goes out of scope.
        RegisterWindow(&bus, true);
        const CapturedLog log;
        EXPECT_EQ(c.call(hardware), c.succeeds);
        RegisterWindow(&bus, false);
        EXPECT_TRUE(log.has(c.line)) << testing::PrintToString(log.lines());
        EXPECT_EQ(hardware.GetLastStatus(), c.status);
        // Warnings put nothing on the bus; a failure posts one message. The status travels as an
        // unsigned 32-bit value, so −1 arrives as 4294967295.
        const std::vector<BusMessage> expected =
            c.succeeds ? std::vector<BusMessage>{}
                       : std::vector<BusMessage>{{WM_LIBRARY_ERROR, static_cast<std::uint32_t>(c.status), 0}};
        EXPECT_EQ(bus.take(), expected);
    }
}

TEST(VK7HardwareStatus, FoldsRepeatedOkLines) {
    StandInLibrary standIn;
    TVK7Hardware hardware;
    ASSERT_TRUE(hardware.Open());
    const CapturedLog log;
    bool ready = false;
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(hardware.IsDataReady(ready));
    ASSERT_TRUE(hardware.ScopeStart());
    // Five equal lines shrink to three: the first is written at once, the middle three become a
    // count, and the last is written in full. The count appears only when a different line, here
    // ScpStart, ends the run.
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"[Info] TVK7Hardware.ScpIsDataReady(1) -> OK!",
                                                     "    -- Repeated. Count: 3",
                                                     "[Info] TVK7Hardware.ScpIsDataReady(1) -> OK!",
                                                     "[Info] TVK7Hardware.ScpStart(1) -> OK!"}));
}

TEST(VK7HardwareStatus, EachThreadChecksItsOwnStatus) {
    StandInLibrary standIn;
    standIn.answer("ScpStop", -1);
    TVK7Hardware failing;
    TVK7Hardware passing;
    ASSERT_TRUE(failing.Open());
    // Both flags start opposite to the expected result, so a thread that did not set its flag
    // would fail the test.
    bool failed = true;
    bool passed = false;
    std::thread first([&] { failed = failing.ScopeStop(); });
    // Joining before the second thread starts makes sure the failure has already happened. If the
    // status were shared between threads, the second would then see −1.
    first.join();
    // The second thread has made no failing call of its own.
    std::thread second([&] { passed = passing.CheckStatus("Probe()"); });
    second.join();
    EXPECT_FALSE(failed);
    EXPECT_TRUE(passed);
    EXPECT_EQ(passing.GetLastStatus(), 0);
    EXPECT_EQ(passing.GetLastStatusText(), "SUCCESS");
}

TEST(VK7HardwareValues, BooleansMasksAndReturnedValuesCrossAsTheLibraryHasThem) {
    StandInLibrary standIn;
    TVK7Hardware hardware;
    ASSERT_TRUE(hardware.Open());
    bool on = true;
    ASSERT_TRUE(hardware.SetOutputOn(on));
    std::uint8_t coupling = 4;
    ASSERT_TRUE(hardware.SetChannelCoupling(1, coupling));
    std::uint16_t mode = 0x800;
    ASSERT_TRUE(hardware.SetGeneratorMode(mode));
    // Settings are kept as doubles under the function name and an index, which is the channel for
    // scope calls. True is stored as 1, and the mask 0x800 as 2048.
    const auto settings = standIn.record().Settings;
    EXPECT_EQ(settings.at("GenOutputOn/0"), 1.0);
    EXPECT_EQ(settings.at("ScpChCoupling/1"), 4.0);
    EXPECT_EQ(settings.at("GenMode/0"), 2048.0);

    // Any non-zero answer is true; a value comes back also with an error status.
    standIn.answer("ScpChGetEnabled", 0, 7.0);
    bool enabled = false;
    EXPECT_TRUE(hardware.GetChannelEnabled(0, enabled));
    EXPECT_TRUE(enabled);
    standIn.answer("ScpSetSampleFrequency", -4, 5e6);
    double hertz = 1e9;
    // The call fails, but hertz is still overwritten, so after a false return the caller holds the
    // library's 5 MHz and not the 1 GHz it asked for.
    EXPECT_FALSE(hardware.SetSampleFrequency(hertz));
    EXPECT_EQ(hertz, 5e6);
    EXPECT_EQ(hardware.GetLastStatusText(), "INVALID_VALUE");
}

// The program's amplitude is peak to peak, the library's the peak: 10 Vpp plays a 5 V sine.
TEST(VK7HardwareValues, TheAmplitudeCrossesAsItsPeak) {
    StandInLibrary standIn;
    TVK7Hardware hardware;
    ASSERT_TRUE(hardware.Open());
    double volts = 10.0;
    ASSERT_TRUE(hardware.SetAmplitude(volts));
    EXPECT_EQ(volts, 10.0);
    EXPECT_EQ(standIn.record().Settings.at("GenAmplitude/0"), 5.0);
    // Cleared so that the 10 checked below has to come from the library's stored 5, doubled on the
    // way back.
    volts = 0.0;
    ASSERT_TRUE(hardware.GetAmplitude(volts));
    EXPECT_EQ(volts, 10.0);

    // What the library takes instead comes back peak to peak, also with an error status.
    standIn.answer("GenSetAmplitude", -4, 3.0);
    volts = 11.0;
    // 11 V peak to peak goes out as 5.5. The library answers 3.0, and the caller gets 6.0 although
    // the call returns false.
    EXPECT_FALSE(hardware.SetAmplitude(volts));
    EXPECT_EQ(volts, 6.0);
}

TEST(VK7HardwareValues, SerialNumbersAndCalibrationDatesOfBothDevices) {
    StandInLibrary standIn;
    standIn.script([](TStandInScript& s) {
        // Two entries with different serial numbers and dates, so a mix-up of scope and generator
        // would show in the results.
        s.Devices = {device(22, 1, 7, 0), device(22, 2, 0, 8)};
        s.Devices[0].SerialNumber = 31415;
        s.Devices[0].CalibrationDate = 0x07E80C1F;
        s.Devices[1].SerialNumber = 27182;
        s.Devices[1].CalibrationDate = 0x07E8021D;
    });
    TVK7Hardware hardware;
    ASSERT_TRUE(hardware.Open());
    std::uint32_t scopeSerial = 0, generatorSerial = 0;
    ASSERT_TRUE(hardware.GetSerialNumber(scopeSerial, generatorSerial));
    EXPECT_EQ(scopeSerial, 31415u);
    EXPECT_EQ(generatorSerial, 27182u);
    TDateTime scopeDate = 0, generatorDate = 0;
    ASSERT_TRUE(hardware.GetCalibrationDate(scopeDate, generatorDate));
    // A TDateTime counts days, with the time of day as the fraction. These values are whole
    // because only a date is stored.
    EXPECT_EQ(scopeDate, 45657.0);
    EXPECT_EQ(generatorDate, 45351.0);
}

TEST(VK7HardwareRemoval, TheLibrarysRemovalNoticeReachesTheGivenSocket) {
    StandInLibrary standIn;
    standIn.script([](TStandInScript& s) {
        s.Devices = {device(22, 1, 7, 0), device(22, 2, 0, 8)};
        s.Devices[0].SerialNumber = 31415;
    });
    int ends[2];
    // A datagram socket keeps the notice in one piece. Without blocking, recv returns −1 when
    // nothing was sent, so a missing notice fails the test and does not hang it.
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK, 0, ends), 0);
    {
        // The inner scope destroys the hardware before the sockets are closed, so it never holds a
        // closed descriptor. The notice stays queued at the other end.
        TVK7Hardware hardware;
        ASSERT_TRUE(hardware.Open());
        hardware.SetRemovedNotifyWindow(ends[0]);
        EXPECT_EQ(standIn.record().RemovedNotifyWindow, ends[0]);
        EXPECT_FALSE(hardware.IsRemoved());
        // Entry 0 is the scope alone. The generator stays present, yet IsRemoved is already true
        // with one of the two gone.
        standIn.unplug(0);
        EXPECT_TRUE(hardware.IsScopeRemoved());
        EXPECT_FALSE(hardware.IsGeneratorRemoved());
        EXPECT_TRUE(hardware.IsRemoved());
    }
    std::array<std::uint32_t, 4> received{};
    // The notice is three 32-bit values, 12 bytes. The buffer has room for a fourth, so a longer
    // message would change the length, and the last element keeps its initial 0.
    EXPECT_EQ(::recv(ends[1], received.data(), sizeof received, 0), 12);
    EXPECT_EQ(received, (std::array<std::uint32_t, 4>{2364, 1, 31415, 0}));
    ::close(ends[0]);
    ::close(ends[1]);
}

}  // namespace
