// The functions on any handle and on device handles, against an instrument over fake hardware:
// closing, what a handle holds, device I/O, the object's own channel, identity, and which handles
// the per-object registrations accept.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

#include "core/eventlist.h"
#include "core/handletable.h"
#include "core/oscilloscope.h"
#include "instrumentfixture.h"

using namespace api_test;
using namespace Marlix;

namespace {

// Shared by the plug in SetUp, the open helpers and the lookups by serial number, which must
// agree.
constexpr uint32_t kObjSerial = 27001;

// Starts each test with one instrument plugged in and nothing open. The helpers find it by serial
// number and return 0 when the open fails, so tests check the handle before they use it.
class HandleFunctions : public InstrumentTest {
  protected:
    // The base class has to be set up first, because plug needs the library it prepares.
    void SetUp() override {
        InstrumentTest::SetUp();
        instrument = plug(kObjSerial);
    }
    uint32_t openOscilloscope() { return kept(LstOpenOscilloscope(MARLIX_IDKIND_SERIAL_NUMBER, kObjSerial)); }
    uint32_t openGenerator() { return kept(LstOpenGenerator(MARLIX_IDKIND_SERIAL_NUMBER, kObjSerial)); }
    uint32_t openI2CHost() { return kept(LstOpenI2CHost(MARLIX_IDKIND_SERIAL_NUMBER, kObjSerial)); }

    // A plain pointer for reaching the fake hardware behind the API. It keeps nothing alive, so
    // use it only while the instrument is plugged in.
    Instrument* instrument = nullptr;
};

TEST_F(HandleFunctions, ClosingTwiceReportsAnInvalidHandle) {
    const uint32_t handle = openGenerator();
    ASSERT_NE(handle, 0u);
    ObjClose(handle);
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_SUCCESS);
    // The first close took the handle out of the table, so the second one finds nothing and says
    // so instead of succeeding silently.
    ObjClose(handle);
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_INVALID_HANDLE);
    // The type was given back with the object: it opens again, and DevClose closes it as well.
    const uint32_t again = openGenerator();
    ASSERT_NE(again, 0u);
    DevClose(again);
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_SUCCESS);
    DevClose(again);
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_INVALID_HANDLE);
}

TEST_F(HandleFunctions, AnUnpluggedInstrumentsHandleIsRemovedUntilClosed) {
    const uint32_t handle = openOscilloscope();
    ASSERT_NE(handle, 0u);
    Api::setLastStatus(kStatusSentinel);
    EXPECT_EQ(ObjIsRemoved(handle), 0);
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_SUCCESS);

    // There is no polling after this: the test relies on unplug returning only once the opened
    // object has been marked removed.
    unplug(kObjSerial);
    Api::setLastStatus(kStatusSentinel);
    EXPECT_EQ(DevIsRemoved(handle), 1);
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_SUCCESS);
    // The handle is still valid but its instrument is not, hence OBJECT_GONE here and
    // INVALID_HANDLE after the close below.
    EXPECT_EQ(DevGetSerialNumber(handle), 0u);
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_OBJECT_GONE);

    ObjClose(handle);
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_SUCCESS);
    EXPECT_EQ(ObjIsRemoved(handle), 0);
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_INVALID_HANDLE);
}

TEST_F(HandleFunctions, InterfacesAndTypeOfEachKindOfHandle) {
    struct Case {
        const char* kind;
        uint32_t handle;
        uint64_t interfaces;
        uint32_t type;
    };
    // The handles are opened while the table is built, one of each kind from the same instrument.
    // A failed open leaves 0 in its row, which the assertion in the loop catches.
    const Case cases[] = {
        {"oscilloscope", openOscilloscope(), 3, MARLIX_DEVICETYPE_OSCILLOSCOPE},
        {"generator", openGenerator(), 5, MARLIX_DEVICETYPE_GENERATOR},
        {"I2C host", openI2CHost(), 9, MARLIX_DEVICETYPE_I2CHOST},
    };
    for (const Case& c : cases) {
        ASSERT_NE(c.handle, 0u) << c.kind;
        Api::setLastStatus(kStatusSentinel);
        EXPECT_EQ(ObjGetInterfaces(c.handle), c.interfaces) << c.kind;
        EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_SUCCESS) << c.kind;
        Api::setLastStatus(kStatusSentinel);
        EXPECT_EQ(DevGetType(c.handle), c.type) << c.kind;
        EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_SUCCESS) << c.kind;
    }

    // A device of none of the three kinds, and an object that is no device at all.
    const ObjectRef<TestDevice> device(new TestDevice);
    // These references keep the objects alive independently of the handles acquired from them.
    const ObjectRef<PlainObject> plain(new PlainObject);
    const uint32_t deviceHandle = kept(HandleTable::instance().acquire(device.get()));
    const uint32_t plainHandle = kept(HandleTable::instance().acquire(plain.get()));
    // The status tells the two failures apart: a device of no known type is UNSUCCESSFUL, while an
    // object that is not a device makes the handle itself invalid for a Dev function.
    EXPECT_EQ(DevGetType(deviceHandle), 0u);
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_UNSUCCESSFUL);
    EXPECT_EQ(DevGetType(plainHandle), 0u);
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_INVALID_HANDLE);
    // The Obj functions take any object, so the handle just refused by DevGetType is accepted here
    // and has simply no interfaces.
    EXPECT_EQ(ObjGetInterfaces(plainHandle), 0u);
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_SUCCESS);
}

TEST_F(HandleFunctions, IdentityOfAnOpenDevice) {
    const uint32_t handle = openOscilloscope();
    ASSERT_NE(handle, 0u);
    EXPECT_EQ(DevGetSerialNumber(handle), kObjSerial);
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_SUCCESS);
    EXPECT_EQ(DevGetProductId(handle), Instrument::kProductId);
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_SUCCESS);

    // Filled with 'x' so that a missing terminator would show: the result would read "VK7xxxx"
    // instead of "VK7".
    char name[8] = "xxxxxxx";
    EXPECT_EQ(DevGetName(handle, name, sizeof name), 3u);
    EXPECT_STREQ(name, "VK7");
    // A null buffer normally asks for the length, but here the shortest name is unknown, so the
    // result is 0 with NOT_SUPPORTED and not a successful length query.
    EXPECT_EQ(DevGetNameShortest(handle, nullptr, 0), 0u);
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_NOT_SUPPORTED);

    // What the fake does not know: 0 with NOT_SUPPORTED.
    const std::function<uint64_t()> unknown[] = {
        [&] { return DevGetCalibrationToken(handle, name, sizeof name); },
        [&] { return DevGetVendorId(handle); },
        [&] { return DevGetCalibrationDate(handle); },
        [&] { return DevGetDriverVersion(handle); },
        [&] { return DevGetFirmwareVersion(handle); },
    };
    // The getters return integers of different widths; wrapped as functions returning uint64_t
    // they can share this loop.
    for (std::size_t i = 0; i < std::size(unknown); ++i) {
        Api::setLastStatus(kStatusSentinel);
        EXPECT_EQ(unknown[i](), 0u) << i;
        EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_NOT_SUPPORTED) << i;
    }
}

TEST_F(HandleFunctions, DeviceRequestArgumentsAndResults) {
    const uint32_t scope = openOscilloscope();
    ASSERT_NE(scope, 0u);
    const uint32_t serial = kObjSerial;
    const uint32_t unknownSerial = 99;
    const uint32_t zeroSerial = 0;
    const uint8_t threeBytes[3] = {};
    uint8_t output[8] = {};
    // Holds the buffer size on entry. The rows refer to it by pointer and so share it, which works
    // because a refused request is not expected to change it.
    uint32_t length = sizeof output;
    uint32_t zeroLength = 0;
    uint32_t shortLength = 2;
    // Each row expects ObjIO to return 0, so there is no field for the result and the status alone
    // tells the rows apart.
    struct Case {
        const char* what;
        uint32_t handle;
        uint32_t command;
        const void* input;
        uint32_t inputLength;
        void* output;
        uint32_t* outputLength;
        int32_t status;
    };
    // Pointer and length must be given together, for input and output alike, and an output length
    // of 0 is refused. Handle 0 serves the open request only, which wants a serial number of
    // exactly 4 bytes that is not 0, and an output with room for a 4-byte handle, so 2 is too
    // short. Well-formed arguments then fail on their content: serial 99 is not open anywhere, and
    // 0x7FFF is no handle in the table.
    const Case cases[] = {
        {"input without length", scope, 81, &serial, 0, output, &length, MARLIX_STATUS_INVALID_VALUE},
        {"length without input", scope, 81, nullptr, 4, output, &length, MARLIX_STATUS_INVALID_VALUE},
        {"output length holding 0", scope, 81, nullptr, 0, output, &zeroLength, MARLIX_STATUS_INVALID_VALUE},
        {"output without length", scope, 81, nullptr, 0, output, nullptr, MARLIX_STATUS_INVALID_VALUE},
        {"length without output", scope, 81, nullptr, 0, nullptr, &length, MARLIX_STATUS_INVALID_VALUE},
        {"handle 0, not the open", 0, 81, nullptr, 0, output, &length, MARLIX_STATUS_NOT_SUPPORTED},
        {"open, 3 bytes", 0, 80, threeBytes, 3, output, &length, MARLIX_STATUS_INVALID_VALUE},
        {"open, serial 0", 0, 80, &zeroSerial, 4, output, &length, MARLIX_STATUS_INVALID_VALUE},
        {"open, no output", 0, 80, &serial, 4, nullptr, nullptr, MARLIX_STATUS_INVALID_VALUE},
        {"open, output too short", 0, 80, &serial, 4, output, &shortLength, MARLIX_STATUS_INVALID_VALUE},
        {"open, unknown serial", 0, 80, &unknownSerial, 4, output, &length, MARLIX_STATUS_UNSUCCESSFUL},
        {"closed handle", 0x7FFF, 81, nullptr, 0, output, &length, MARLIX_STATUS_INVALID_HANDLE},
    };
    for (const Case& c : cases) {
        Api::setLastStatus(kStatusSentinel);
        EXPECT_EQ(ObjIO(c.handle, c.command, c.input, c.inputLength, c.output, c.outputLength), 0) << c.what;
        EXPECT_EQ(LibGetLastStatus(), c.status) << c.what;
    }
}

TEST_F(HandleFunctions, TheOscilloscopeAnswersItsStreamRate) {
    // Set on the fake before the open, so the rate is in place whenever the opened object reads
    // it.
    instrument->oscilloscope()->info().streamDataRateMax = 125e6;
    const uint32_t scope = openOscilloscope();
    ASSERT_NE(scope, 0u);
    double rate = 0;
    uint32_t length = sizeof rate;
    EXPECT_EQ(DevIO(scope, MARLIX_IO_STREAM_DATA_RATE, nullptr, 0, &rate, &length), 1);
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_SUCCESS);
    // The length is both input and output; it comes back as the 8 bytes of the double that was
    // written.
    EXPECT_EQ(length, 8u);
    // Exact comparison is fine here: 125e6 is a whole number that a double holds exactly, and it
    // is passed on without arithmetic.
    EXPECT_EQ(rate, 125e6);
}

// A second object of an open oscilloscope, found by serial number; it ignores the hardware's events.
TEST_F(HandleFunctions, HandleZeroOpensAnOpenOscilloscopeAgain) {
    const uint32_t primary = openOscilloscope();
    ASSERT_NE(primary, 0u);
    const uint32_t serial = kObjSerial;
    uint32_t secondary = 0;
    uint32_t length = 8;
    ASSERT_EQ(ObjIO(0, MARLIX_IO_OPEN_OSCILLOSCOPE, &serial, sizeof serial, &secondary, &length), 1);
    kept(secondary);
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_SUCCESS);
    // The length went in as 8 and comes back as 4, the size of the handle that was written.
    EXPECT_EQ(length, 4u);
    ASSERT_NE(secondary, 0u);
    // A separate object with its own handle, yet it reports the same interfaces and serial number
    // as the first.
    EXPECT_NE(secondary, primary);
    EXPECT_EQ(ObjGetInterfaces(secondary), 3u);
    EXPECT_EQ(DevGetSerialNumber(secondary), kObjSerial);

    const device_test::CallerEventFd primaryEvent;
    const device_test::CallerEventFd secondaryEvent;
    ObjSetEventEvent(primary, primaryEvent.event());
    // The secondary needs an event of its own for this check. Without one nothing would be queued
    // for it anyway, and an empty queue would prove nothing.
    ObjSetEventEvent(secondary, secondaryEvent.event());
    instrument->oscilloscope()->raiseSafeGroundError(1);
    uint32_t id = 0;
    uint32_t value = 0;
    EXPECT_EQ(ObjGetEvent(primary, &id, &value), 1);
    EXPECT_EQ(id, EVENT_SCP_SAFE_GROUND_ERROR);
    EXPECT_EQ(value, 1u);
    EXPECT_EQ(ObjGetEvent(secondary, &id, &value), 0);
    // A count of 0 means that the event was never signalled, in line with the empty queue.
    EXPECT_EQ(secondaryEvent.take(), 0u);
}

TEST_F(HandleFunctions, HandleZeroBeforeInit) {
    // SetUp has already initialized the library, so the state before init is restored by leaving
    // it.
    LibExit();
    const uint32_t serial = kObjSerial;
    uint32_t handle = 0;
    uint32_t length = sizeof handle;
    EXPECT_EQ(ObjIO(0, MARLIX_IO_OPEN_OSCILLOSCOPE, &serial, sizeof serial, &handle, &length), 0);
    // The open reports UNSUCCESSFUL here, not LIBRARY_NOT_INITIALIZED as the list functions do.
    // Any other request on handle 0 stays NOT_SUPPORTED whether the library is initialized or not.
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_UNSUCCESSFUL);
    EXPECT_EQ(ObjIO(0, MARLIX_IO_STREAM_DATA_RATE, nullptr, 0, &handle, &length), 0);
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_NOT_SUPPORTED);
}

TEST_F(HandleFunctions, TheObjectsQueueIsDrainedInOrder) {
    const uint32_t scope = openOscilloscope();
    ASSERT_NE(scope, 0u);
    // Recognizable values, so that the checks below can tell whether a call wrote to them.
    uint32_t id = 77;
    uint32_t value = 88;
    EXPECT_EQ(ObjGetEvent(scope, nullptr, &value), 0);
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_INVALID_VALUE);
    Api::setLastStatus(kStatusSentinel);
    // An empty queue is no error: the call returns 0 with success and leaves both outputs as they
    // were.
    EXPECT_EQ(ObjGetEvent(scope, &id, &value), 0);
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_SUCCESS);
    EXPECT_EQ(id, 77u);
    EXPECT_EQ(value, 88u);

    const device_test::CallerEventFd event;
    ObjSetEventEvent(scope, event.event());
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_SUCCESS);
    instrument->oscilloscope()->raiseSafeGroundError(0);
    instrument->oscilloscope()->raiseSafeGroundError(1);
    instrument->oscilloscope()->raiseSafeGroundError(0);
    // One signal for each of the three events raised, so the count matches the length of the
    // queue.
    EXPECT_EQ(event.take(), 3u);
    // Takes the first event, whose value 0 is lost because no pointer was given for it. The next
    // call therefore returns the second event with value 1, and the third stays queued.
    EXPECT_EQ(ObjGetEvent(scope, &id, nullptr), 1);
    EXPECT_EQ(id, EVENT_SCP_SAFE_GROUND_ERROR);
    EXPECT_EQ(value, 88u) << "a null value pointer takes the id only";
    EXPECT_EQ(ObjGetEvent(scope, &id, &value), 1);
    EXPECT_EQ(value, 1u);

    // One event is still in the queue at this point, so the 0 returned next shows that it was
    // discarded and not that the queue had run out.
    ObjSetEventEvent(scope, 0);
    EXPECT_EQ(ObjGetEvent(scope, &id, &value), 0) << "switching the event off empties the queue";
    instrument->oscilloscope()->raiseSafeGroundError(1);
    EXPECT_EQ(ObjGetEvent(scope, &id, &value), 0) << "and nothing is queued without one";
}

// Each registration with the handles its cast accepts: a refused one stores nothing.
TEST_F(HandleFunctions, RegistrationsTakeOnlyTheirKindOfHandle) {
    const uint32_t scope = openOscilloscope();
    const uint32_t generator = openGenerator();
    const uint32_t i2cHost = openI2CHost();
    const ObjectRef<PlainObject> plain(new PlainObject);
    const uint32_t plainHandle = kept(HandleTable::instance().acquire(plain.get()));
    // Has no captures, so it converts to a plain function pointer. It only needs to be stored and
    // found again, so its body is empty.
    const MarlixObjectCallback callback = [](void*) {};
    struct Case {
        const char* what;
        std::function<void(uint32_t)> registration;
        // The number of the event list in which the registration must turn up; findRegistrations
        // and getEventList take the same number.
        uint32_t list;
        uint32_t handle;
        bool accepted;
    };
    // List 4 takes any object, even one that is no device. The rows for lists 5 to 8 accept the
    // oscilloscope and refuse other handles, and those for 9 and 10 accept the generator alone.
    // The 5 passed as event or window is a number to be stored, not a descriptor opened here.
    const Case cases[] = {
        {"removed callback, oscilloscope", [&](uint32_t h) { DevSetCallbackRemoved(h, callback, nullptr); }, 4, scope, true},
        {"removed callback, generator", [&](uint32_t h) { DevSetCallbackRemoved(h, callback, nullptr); }, 4, generator, true},
        {"removed callback, I2C host", [&](uint32_t h) { DevSetCallbackRemoved(h, callback, nullptr); }, 4, i2cHost, true},
        {"removed event, any object", [](uint32_t h) { DevSetEventRemoved(h, 5); }, 4, plainHandle, true},
        {"data ready, oscilloscope", [&](uint32_t h) { ScpSetCallbackDataReady(h, callback, nullptr); }, 5, scope, true},
        {"data ready, generator", [&](uint32_t h) { ScpSetCallbackDataReady(h, callback, nullptr); }, 5, generator, false},
        {"overflow, I2C host", [](uint32_t h) { ScpSetEventDataOverflow(h, 5); }, 6, i2cHost, false},
        {"connection test, oscilloscope", [](uint32_t h) { ScpSetMessageConnectionTestCompleted(h, 5, 1, 2); }, 7, scope, true},
        {"triggered, generator", [](uint32_t h) { ScpSetMessageTriggered(h, 5, 1, 2); }, 8, generator, false},
        {"burst, generator", [](uint32_t h) { GenSetEventBurstCompleted(h, 5); }, 9, generator, true},
        {"burst, oscilloscope", [&](uint32_t h) { GenSetCallbackBurstCompleted(h, callback, nullptr); }, 9, scope, false},
        {"controllable, generator", [](uint32_t h) { GenSetMessageControllableChanged(h, 5, 1, 2); }, 10, generator, true},
        {"controllable, any object", [](uint32_t h) { GenSetEventControllableChanged(h, 5); }, 10, plainHandle, false},
    };
    for (const Case& c : cases) {
        Api::setLastStatus(kStatusSentinel);
        c.registration(c.handle);
        EXPECT_EQ(LibGetLastStatus(), c.accepted ? MARLIX_STATUS_SUCCESS : MARLIX_STATUS_INVALID_HANDLE) << c.what;
        const EventRegistrations found = findRegistrations(c.list, c.handle);
        // One channel is enough, since a row registers a callback, an event or a window. For a
        // refused handle all three must be empty, so the status is not the only evidence.
        EXPECT_EQ(found.callback || found.event || found.window, c.accepted) << c.what;
        // Keeps the rows independent, as several use the same list and handle. It also removes the
        // made-up descriptor 5 from the list before the unplug below raises the removal.
        getEventList(c.list)->removeAll(c.handle);
    }

    Api::setLastStatus(kStatusSentinel);
    ScpSetEventDataReady(0x7FFF, 5);
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_INVALID_HANDLE);
    unplug(kObjSerial);
    // The generator's handle is still open but its instrument is gone, so the registration is
    // refused with OBJECT_GONE and, as the last check shows, nothing is stored.
    DevSetEventRemoved(generator, 5);
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_OBJECT_GONE);
    EXPECT_FALSE(findRegistrations(4, generator).event);
}

}  // namespace
