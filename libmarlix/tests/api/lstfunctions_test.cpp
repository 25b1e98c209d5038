// The device-list functions against items over fake hardware: naming an item, reading its identity,
// and opening its device types.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "api_test_support.h"
#include "core/generator.h"
#include "core/handletable.h"
#include "core/i2chost.h"
#include "fakes/fakei2chost.h"
#include "core/oscilloscope.h"
#include "device_test_support.h"

using namespace api_test;
using namespace Marlix;

namespace {

// The defaults describe a usable instrument with both an oscilloscope and a generator, so a test
// names just the facts it changes. Designated initializers must follow the declaration order, so
// reordering these fields breaks the plug calls below.
struct ItemFacts {
    uint32_t serialNumber = 0;
    bool oscilloscope = true;
    bool generator = true;
    int32_t errorCode = AbstractDeviceListItem::ERROR_NONE;
    // Lookups by product id count on this default: an item that sets no product id is found under
    // 22.
    uint32_t productId = 22;
    std::string name = "VK7";
    std::string nameShort{};
    std::string nameSuffix{};
    // A date or version left at 0 reads back as not supported, which UnknownIdentityIsNotSupported
    // relies on.
    uint32_t calibrationDate = 0;
    uint64_t driverVersion = 0;
    uint64_t firmwareVersion = 0;
    // Becomes measureModes = 1 on the fake oscilloscope, which sends an open through the onWrap
    // hook.
    bool streamOnly = false;
};

// Carries the facts into a fake item. The identity goes in through the fake oscilloscope, so an
// item built with oscilloscope = false keeps its error code but drops the product id, names, date
// and versions.
class DescribedItem final : public device_test::FakeItem {
  public:
    explicit DescribedItem(const ItemFacts& facts) : FakeItem(facts.serialNumber, facts.oscilloscope, facts.generator) {
        // The pointer is null for an item built without an oscilloscope, and then there is no
        // identity to fill in.
        if (Fakes::FakeOscilloscope* scope = oscilloscope()) {
            DeviceInfo& info = scope->identity();
            info.productId = facts.productId;
            info.name = facts.name;
            info.nameShort = facts.nameShort;
            info.nameSuffix = facts.nameSuffix;
            info.calibrationDate = facts.calibrationDate;
            info.driverVersion = facts.driverVersion;
            info.firmwareVersion = facts.firmwareVersion;
            if (facts.streamOnly)
                scope->info().measureModes = 1;
            // Has to follow the assignments above: the item takes its info from the hardware here,
            // so a fact written later would not be part of this update.
            updateInfoFromHardware();
        }
        // Stands outside the block above so that items without an oscilloscope get their error
        // code too; UnusableItemsReportTheirError builds exactly such items.
        setErrorCode(facts.errorCode);
    }
};

// Combines a list filled from ItemFacts with bookkeeping of opened handles. A test calls plug
// first, wraps its opens in kept, and leaves the closing to TearDown unless the release itself is
// under test.
class DeviceListFunctions : public LibraryTest {
  protected:
    // Puts the items into the list, in order, through LstUpdate.
    void plug(std::vector<ItemFacts> items) {
        LibInit();
        // The hook owns a copy of the facts, so it does not depend on the argument of plug still
        // being alive when a scan runs. It creates new items on each run and adds them in vector
        // order, which is what makes index 0 the first entry a test wrote.
        RecordingDeviceSource::instance().onScan([items](DeviceList& list) {
            for (const ItemFacts& facts : items)
                list.addItem(ObjectRef<AbstractDeviceListItem>(new DescribedItem(facts)));
            return 0;
        });
        // The scan hook must be installed before this call, and the count is checked straight
        // after it, so the tests rely on the items being listed when LstUpdate returns.
        LstUpdate();
        // A fatal failure here returns from plug only; the calling test carries on with whatever
        // the list holds.
        ASSERT_EQ(LstGetCount(), items.size());
    }
    // Closes the opened objects before the base class tears the library down. A test may have
    // closed some of these handles itself, so the loop has to tolerate a handle that no longer
    // exists; close ignores the outcome for that reason.
    void TearDown() override {
        for (uint32_t handle : handles_)
            close(handle);
        LibraryTest::TearDown();
    }
    // Passes the handle through unchanged so that it can wrap an open call directly. A failed open
    // returns 0, which names no object and is not stored.
    uint32_t kept(uint32_t handle) {
        if (handle != 0)
            handles_.push_back(handle);
        return handle;
    }
    // Goes to the handle table directly instead of through an API function, and drops both the
    // result and the freed flag, so closing a handle a second time has no effect on the test.
    static void close(uint32_t handle) {
        bool freed = false;
        HandleTable::instance().close(handle, freed);
    }
    // False for a handle that is not in the table as well as for an object of another type. The
    // lookup must come first in the condition because it fills the reference that the cast then
    // reads.
    template <class T>
    static bool holds(uint32_t handle) {
        ObjectRef<AbstractRefCountObject> object;
        return HandleTable::instance().lookup(handle, object) && dynamic_cast<T*>(object.get()) != nullptr;
    }

  private:
    // May include handles that the test has already closed, since close does not take them out
    // again.
    std::vector<uint32_t> handles_;
};

TEST_F(DeviceListFunctions, NamesAnItemByKindAndId) {
    // The last two items share the default product id 22 while the first has 13, so the table
    // below can show which of two matches is returned.
    plug({{.serialNumber = 27001, .productId = 13}, {.serialNumber = 27002}, {.serialNumber = 27003}});
    // A row that expects a failure carries serialNumber 0, because that is what the call returns
    // when it finds no item.
    struct Case {
        uint32_t idKind;
        uint32_t id;
        uint32_t serialNumber;
        int32_t status;
    };
    // Product id 22 fits both 27002 and 27003, and the earlier one in the list wins. Three items
    // make index 2 the last valid one and index 3 the first invalid one. Each id kind has its own
    // error status, while the kinds 3 and 0 are refused as invalid values before any id matters.
    const Case cases[] = {
        {MARLIX_IDKIND_PRODUCT_ID, 22, 27002, MARLIX_STATUS_SUCCESS},
        {MARLIX_IDKIND_PRODUCT_ID, 13, 27001, MARLIX_STATUS_SUCCESS},
        {MARLIX_IDKIND_PRODUCT_ID, 0, 0, MARLIX_STATUS_INVALID_PRODUCT_ID},
        {MARLIX_IDKIND_PRODUCT_ID, 99, 0, MARLIX_STATUS_INVALID_PRODUCT_ID},
        {MARLIX_IDKIND_INDEX, 0, 27001, MARLIX_STATUS_SUCCESS},
        {MARLIX_IDKIND_INDEX, 2, 27003, MARLIX_STATUS_SUCCESS},
        {MARLIX_IDKIND_INDEX, 3, 0, MARLIX_STATUS_INVALID_DEVICE_INDEX},
        {MARLIX_IDKIND_SERIAL_NUMBER, 27003, 27003, MARLIX_STATUS_SUCCESS},
        {MARLIX_IDKIND_SERIAL_NUMBER, 0, 0, MARLIX_STATUS_INVALID_DEVICE_SERIALNUMBER},
        {MARLIX_IDKIND_SERIAL_NUMBER, 27004, 0, MARLIX_STATUS_INVALID_DEVICE_SERIALNUMBER},
        {3, 0, 0, MARLIX_STATUS_INVALID_VALUE},
        {0, 1, 0, MARLIX_STATUS_INVALID_VALUE},
    };
    for (const Case& c : cases) {
        // Overwrites the status left by the previous row. Without it, a call that set no status
        // could still pass when two neighbouring rows expect the same one, as the first two do.
        Api::setLastStatus(kStatusSentinel);
        EXPECT_EQ(LstDevGetSerialNumber(c.idKind, c.id), c.serialNumber) << c.idKind << ":" << c.id;
        EXPECT_EQ(LibGetLastStatus(), c.status) << c.idKind << ":" << c.id;
    }
}

TEST_F(DeviceListFunctions, ReadsTheIdentity) {
    plug({{.serialNumber = 27001,
           .name = "VK7AB",
           .nameShort = "VK7",
           .nameSuffix = "-XR",
           .calibrationDate = (2023u << 16) | (5u << 8) | 17u,
           .driverVersion = 0x0001000200030004,
           .firmwareVersion = 0x0005000600070008}});
    // The remaining calls name the item by its serial number, the one fact here that is also its
    // key.
    const uint32_t idKind = MARLIX_IDKIND_SERIAL_NUMBER;
    const uint32_t id = 27001;
    EXPECT_EQ(LstDevGetProductId(idKind, id), 22u);
    // The date is packed with 2023 in the upper 16 bits and 5 and 17 in the two low bytes: 2023 *
    // 65536 + 5 * 256 + 17 = 132580625.
    EXPECT_EQ(LstDevGetCalibrationDate(idKind, id), 132580625u);
    // The four 16-bit groups all differ, and they differ from those of the firmware version, so a
    // value cut to 32 bits, with swapped halves or taken from the other field would not match.
    EXPECT_EQ(LstDevGetDriverVersion(idKind, id), 0x0001000200030004u);
    EXPECT_EQ(LstDevGetFirmwareVersion(idKind, id), 0x0005000600070008u);
    EXPECT_EQ(LstDevGetTypes(idKind, id), uint32_t{MARLIX_DEVICETYPE_OSCILLOSCOPE | MARLIX_DEVICETYPE_GENERATOR});
    // Covers the last call above only, since each call leaves its own status behind.
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_SUCCESS);

    // 5 and 3 characters through a buffer of 3: cut, no terminator; the suffix only when room is left.
    char buffer[4] = {'#', '#', '#', '#'};
    // The result is the full length, not the number of characters copied: "VK7AB" and "-XR" make 5
    // + 3 = 8 although 3 fit. A caller can compare it with its buffer size to notice the cut.
    EXPECT_EQ(LstDevGetName(idKind, id, buffer, 3), 8u);
    // Built with an explicit length because the buffer has no terminator. The fourth character
    // lies beyond the size passed in, and its '#' shows that it was left alone.
    EXPECT_EQ(std::string(buffer, 4), "VK7#");
    // Here "VK7" fills the 3 characters exactly, so the suffix is left out of the buffer but still
    // counted: 3 + 3 = 6.
    EXPECT_EQ(LstDevGetNameShort(idKind, id, buffer, 3), 6u);
    EXPECT_EQ(std::string(buffer, 4), "VK7#");
    // Room for the 6 characters of "VK7-XR" and a terminator, so this time nothing is cut.
    char wide[8] = {};
    EXPECT_EQ(LstDevGetNameShort(idKind, id, wide, 8), 6u);
    EXPECT_STREQ(wide, "VK7-XR");
    // The shortest name leaves the suffix off. The buffer still holds "VK7-XR" from the call
    // before, so the comparison with "VK7" also proves that a terminator was written over the '-'.
    EXPECT_EQ(LstDevGetNameShortest(idKind, id, wide, 8), 3u);
    EXPECT_STREQ(wide, "VK7");
    // A null buffer of size 0 asks for the length alone, and that counts as success.
    EXPECT_EQ(LstDevGetName(idKind, id, nullptr, 0), 8u);
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_SUCCESS);
}

TEST_F(DeviceListFunctions, UnknownIdentityIsNotSupported) {
    // The date and both versions keep their default of 0, and ItemFacts has no vendor or
    // recommended version to set at all.
    plug({{.serialNumber = 27001, .name = ""}});
    const uint32_t idKind = MARLIX_IDKIND_INDEX;
    using U32 = uint32_t (*)(uint32_t, uint32_t);
    using U64 = uint64_t (*)(uint32_t, uint32_t);
    // The getters are grouped by return type because one array cannot hold pointers to both the
    // 32-bit and the 64-bit functions.
    const std::pair<const char*, U32> narrow[] = {{"vendor", LstDevGetVendorId},
                                                  {"calibration date", LstDevGetCalibrationDate}};
    for (const auto& [what, function] : narrow) {
        Api::setLastStatus(kStatusSentinel);
        EXPECT_EQ(function(idKind, 0), 0u) << what;
        EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_NOT_SUPPORTED) << what;
    }
    const std::pair<const char*, U64> wide[] = {{"driver", LstDevGetDriverVersion},
                                                {"recommended driver", LstDevGetRecommendedDriverVersion},
                                                {"firmware", LstDevGetFirmwareVersion},
                                                {"recommended firmware", LstDevGetRecommendedFirmwareVersion}};
    // Same check as for the 32-bit getters: 0 alone would be ambiguous, so the status has to say
    // that the value is not known.
    for (const auto& [what, function] : wide) {
        Api::setLastStatus(kStatusSentinel);
        EXPECT_EQ(function(idKind, 0), 0u) << what;
        EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_NOT_SUPPORTED) << what;
    }
    char buffer[4] = {'#', '#', '#', '#'};
    // A name that is not known still writes to the buffer: the four '#' are replaced by four zero
    // bytes, so a caller does not read old content as a name.
    EXPECT_EQ(LstDevGetName(idKind, 0, buffer, 4), 0u);
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_NOT_SUPPORTED);
    EXPECT_EQ(std::string(buffer, 4), std::string(4, '\0'));
}

// An instrument that could not be used offers no device types; its error code says why.
TEST_F(DeviceListFunctions, UnusableItemsReportTheirError) {
    // Row order matters: the items are added in this order, so the item at list index i has the
    // error code of row i.
    const std::pair<int32_t, int32_t> cases[] = {
        {AbstractDeviceListItem::ERROR_DRIVER_VERSION, MARLIX_STATUS_INVALID_DRIVER},
        {AbstractDeviceListItem::ERROR_FIRMWARE_VERSION, MARLIX_STATUS_INVALID_FIRMWARE},
        {AbstractDeviceListItem::ERROR_EEPROM, MARLIX_STATUS_INVALID_EEPROM},
        {AbstractDeviceListItem::ERROR_INVALID_VK78_COMBINATION, MARLIX_STATUS_INVALID_VK78_COMBINED_DEVICE},
        {AbstractDeviceListItem::ERROR_INITIALIZATION_FAILED, MARLIX_STATUS_INITIALIZATION_FAILED},
        {AbstractDeviceListItem::ERROR_OTHER, MARLIX_STATUS_UNSUCCESSFUL},
    };
    std::vector<ItemFacts> items;
    for (const auto& [errorCode, status] : cases)
        items.push_back({.oscilloscope = false, .generator = false, .errorCode = errorCode});
    // One more item with no device types but also no error. It sits at index 6, after the six
    // rows, and separates "has nothing to open" from "could not be used".
    items.push_back({.oscilloscope = false, .generator = false});
    plug(items);
    // Runs one step past the table on purpose, to reach that extra item. The index comparisons
    // keep cases[index] from being read at 6.
    for (uint32_t index = 0; index <= std::size(cases); ++index) {
        const int32_t expected = index < std::size(cases) ? cases[index].second : MARLIX_STATUS_SUCCESS;
        EXPECT_EQ(LstDevGetTypes(MARLIX_IDKIND_INDEX, index), 0u);
        EXPECT_EQ(LibGetLastStatus(), expected) << index;
        EXPECT_EQ(LstDevGetSerialNumber(MARLIX_IDKIND_INDEX, index), 0u);
        // For a broken item the error code takes precedence. The extra item has no error, so its
        // missing serial number is reported as not supported instead.
        EXPECT_EQ(LibGetLastStatus(), index < std::size(cases) ? expected : MARLIX_STATUS_NOT_SUPPORTED) << index;
        EXPECT_EQ(LstDevCanOpen(MARLIX_IDKIND_INDEX, index, MARLIX_DEVICETYPE_OSCILLOSCOPE), 0);
        EXPECT_EQ(LibGetLastStatus(), expected) << index;
        EXPECT_EQ(LstOpenDevice(MARLIX_IDKIND_INDEX, index, MARLIX_DEVICETYPE_OSCILLOSCOPE), 0u);
        // Opening asks for a type the extra item does not have, which makes the argument invalid;
        // LstDevCanOpen just answered the same question with 0 and success.
        EXPECT_EQ(LibGetLastStatus(), index < std::size(cases) ? expected : MARLIX_STATUS_INVALID_VALUE) << index;
    }
}

TEST_F(DeviceListFunctions, BadDeviceTypeMasks) {
    plug({{.serialNumber = 27001}});
    // A mask must be exactly one type that the calls know. 0 has no bit set, 3 and 5 have two
    // each, and 8 has a single bit that is not accepted.
    for (uint32_t mask : {0u, 3u, 5u, 8u}) {
        Api::setLastStatus(kStatusSentinel);
        EXPECT_EQ(LstDevCanOpen(MARLIX_IDKIND_INDEX, 0, mask), 0) << mask;
        EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_INVALID_DEVICE_TYPE) << mask;
        EXPECT_EQ(LstOpenDevice(MARLIX_IDKIND_INDEX, 0, mask), 0u) << mask;
        EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_INVALID_DEVICE_TYPE) << mask;
    }
    // The counter-check: the same item can be opened with a proper type, so the refusals came from
    // the mask, and the failed opens did not leave the type taken.
    EXPECT_EQ(LstDevCanOpen(MARLIX_IDKIND_INDEX, 0, MARLIX_DEVICETYPE_OSCILLOSCOPE), 1);
}

TEST_F(DeviceListFunctions, EachTypeOpensOnceUntilItsObjectIsReleased) {
    // A single item with both types, so the oscilloscope and the generator can be opened and
    // released independently.
    plug({{.serialNumber = 27001}});
    const uint32_t first = kept(LstOpenOscilloscope(MARLIX_IDKIND_SERIAL_NUMBER, 27001));
    ASSERT_NE(first, 0u);
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_SUCCESS);
    EXPECT_TRUE(holds<Oscilloscope>(first));
    // A type that is already open yields 0 with a success status: "not now" is a valid answer, not
    // an error.
    EXPECT_EQ(LstDevCanOpen(MARLIX_IDKIND_INDEX, 0, MARLIX_DEVICETYPE_OSCILLOSCOPE), 0);
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_SUCCESS);
    // Open types are tracked separately, so the oscilloscope does not block the generator of the
    // same instrument.
    EXPECT_EQ(LstDevCanOpen(MARLIX_IDKIND_INDEX, 0, MARLIX_DEVICETYPE_GENERATOR), 1);

    // Both ways of opening refuse a type that is in use, with UNSUCCESSFUL. A type the item lacks
    // gives INVALID_VALUE instead, see MissingTypesAreInvalidValues.
    EXPECT_EQ(LstOpenOscilloscope(MARLIX_IDKIND_INDEX, 0), 0u);
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_UNSUCCESSFUL);
    EXPECT_EQ(LstOpenDevice(MARLIX_IDKIND_INDEX, 0, MARLIX_DEVICETYPE_OSCILLOSCOPE), 0u);
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_UNSUCCESSFUL);

    // Closing the handle drops the last reference to the object, which gives the type back. A
    // reference still held by the test at this point would keep the type taken.
    close(first);
    EXPECT_EQ(LstDevCanOpen(MARLIX_IDKIND_INDEX, 0, MARLIX_DEVICETYPE_OSCILLOSCOPE), 1);
    const uint32_t again = kept(LstOpenDevice(MARLIX_IDKIND_INDEX, 0, MARLIX_DEVICETYPE_OSCILLOSCOPE));
    EXPECT_NE(again, 0u);
    EXPECT_TRUE(holds<Oscilloscope>(again));

    // Found by the default product id, so the three ways of naming an item are each used for an
    // open in this test.
    const uint32_t generator = kept(LstOpenGenerator(MARLIX_IDKIND_PRODUCT_ID, 22));
    EXPECT_TRUE(holds<Generator>(generator));
    EXPECT_EQ(LstDevCanOpen(MARLIX_IDKIND_INDEX, 0, MARLIX_DEVICETYPE_GENERATOR), 0);
    close(generator);
    EXPECT_EQ(LstDevCanOpen(MARLIX_IDKIND_INDEX, 0, MARLIX_DEVICETYPE_GENERATOR), 1);
}

TEST_F(DeviceListFunctions, MissingTypesAreInvalidValues) {
    // The item keeps its generator, so it is usable and without error; just the requested types
    // are absent.
    plug({{.serialNumber = 27001, .oscilloscope = false}});
    EXPECT_EQ(LstDevCanOpen(MARLIX_IDKIND_INDEX, 0, MARLIX_DEVICETYPE_OSCILLOSCOPE), 0);
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_SUCCESS);
    EXPECT_EQ(LstOpenOscilloscope(MARLIX_IDKIND_INDEX, 0), 0u);
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_INVALID_VALUE);
    EXPECT_EQ(LstOpenDevice(MARLIX_IDKIND_INDEX, 0, MARLIX_DEVICETYPE_OSCILLOSCOPE), 0u);
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_INVALID_VALUE);
    // Items built from ItemFacts have no I2C host, and its open function reports that in the same
    // way as a missing oscilloscope.
    EXPECT_EQ(LstOpenI2CHost(MARLIX_IDKIND_INDEX, 0), 0u);
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_INVALID_VALUE);
}

TEST_F(DeviceListFunctions, StreamOnlyOscilloscopeOpensOnTheBlockModeWrapper) {
    plug({{.serialNumber = 27001, .streamOnly = true}});
    // Remembers the address of the hook's object for the comparison at the end. It owns nothing;
    // the returned ObjectRef does, and the opened oscilloscope keeps the object alive.
    AbstractHardwareOscilloscope* wrapper = nullptr;
    // The hook refers to the local variable above, so it may only run while this test body is
    // active. The open below calls it with the item's own hardware and builds on whatever it
    // returns.
    RecordingDeviceSource::instance().onWrap([&wrapper](const ObjectRef<AbstractHardwareOscilloscope>& streamOnly) {
        // Shows that the hook was handed the stream-only hardware, the one with measureModes set
        // to 1 by DescribedItem.
        EXPECT_EQ(streamOnly->getOscilloscopeInfo().measureModes, 1u);
        wrapper = new Fakes::FakeOscilloscope(2);
        return ObjectRef<AbstractHardwareOscilloscope>(wrapper);
    });
    const uint32_t handle = kept(LstOpenOscilloscope(MARLIX_IDKIND_INDEX, 0));
    ASSERT_NE(handle, 0u);
    ObjectRef<AbstractRefCountObject> object;
    ASSERT_TRUE(HandleTable::instance().lookup(handle, object));
    auto* scope = dynamic_cast<Oscilloscope*>(object.get());
    ASSERT_NE(scope, nullptr);
    // Compares addresses: the opened object must sit on the replacement, not on the item's
    // hardware. Had the hook not run, wrapper would still be null and this would fail.
    EXPECT_EQ(&scope->hardwareOscilloscope(), wrapper);
}

// A front object that cannot be built must not leave its type counted open.
TEST_F(DeviceListFunctions, FailedBuildLeavesTheTypeOpenable) {
    plug({{.serialNumber = 27001, .streamOnly = true}});
    RecordingDeviceSource::instance().onWrap(
        [](const ObjectRef<AbstractHardwareOscilloscope>&) { return ObjectRef<AbstractHardwareOscilloscope>(); });
    // The hook returns an empty reference, so there is no hardware to build the oscilloscope on
    // and the open fails as a whole.
    EXPECT_EQ(LstOpenOscilloscope(MARLIX_IDKIND_INDEX, 0), 0u);
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_UNSUCCESSFUL);
    // A wait of zero seconds just asks whether the call has been recorded. It proves that the open
    // got as far as the wrapping step and did not fail earlier for another reason.
    EXPECT_TRUE(RecordingDeviceSource::instance().waitForCall("wrapInVirtualBlockMode", std::chrono::seconds(0)));
    EXPECT_EQ(LstDevCanOpen(MARLIX_IDKIND_INDEX, 0, MARLIX_DEVICETYPE_OSCILLOSCOPE), 1);
    RecordingDeviceSource::instance().onWrap(
        [](const ObjectRef<AbstractHardwareOscilloscope>&) { return ObjectRef<AbstractHardwareOscilloscope>(new Fakes::FakeOscilloscope(2)); });
    // A working hook is in place now, so a real open confirms what LstDevCanOpen reported.
    EXPECT_NE(kept(LstOpenOscilloscope(MARLIX_IDKIND_INDEX, 0)), 0u);
}

// Does without plug, and therefore without LibInit. The status must name the library state, not
// the missing index.
TEST_F(DeviceListFunctions, BeforeInitNothingIsFound) {
    Api::setLastStatus(kStatusSentinel);
    EXPECT_EQ(LstOpenGenerator(MARLIX_IDKIND_INDEX, 0), 0u);
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_LIBRARY_NOT_INITIALIZED);
}

}  // namespace

namespace {

// Adds nothing to the fixture; it gives the object tests a suite name of their own while they
// share plug, kept and close.
class ObjectFunctions : public DeviceListFunctions {};

TEST_F(ObjectFunctions, InterfacesFollowTheObjectKind) {
    plug({{.serialNumber = 27001}});
    const uint32_t scope = kept(LstOpenOscilloscope(MARLIX_IDKIND_INDEX, 0));
    const uint32_t generator = kept(LstOpenGenerator(MARLIX_IDKIND_INDEX, 0));
    // The plugged item offers no I2C host, so one is built by hand and put straight into the
    // handle table. The test holds no reference of its own, so releasing it is up to the kept
    // handle.
    const uint32_t i2cHost = kept(HandleTable::instance().acquire(
        new I2CHost(ObjectRef<AbstractHardwareI2CHost>(new Fakes::FakeI2CHost))));
    const uint32_t plain = kept(HandleTable::instance().acquire(new PlainObject));
    // The values are bit sets: 3 = 1 + 2, 5 = 1 + 4 and 9 = 1 + 8. The three devices share bit 1
    // and add one bit for their kind; an object that is no device has none.
    const std::pair<uint32_t, uint64_t> cases[] = {{scope, 3}, {generator, 5}, {i2cHost, 9}, {plain, 0}};
    for (const auto& [handle, interfaces] : cases) {
        Api::setLastStatus(kStatusSentinel);
        EXPECT_EQ(ObjGetInterfaces(handle), interfaces) << handle;
        EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_SUCCESS) << handle;
    }
    // Returns 0 just like the plain object above, so a caller needs the status to tell an invalid
    // handle from an object without interfaces.
    EXPECT_EQ(ObjGetInterfaces(0), 0u);
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_INVALID_HANDLE);
}

TEST_F(ObjectFunctions, RemovedOnlyOnceTheInstrumentIsGone) {
    plug({{.serialNumber = 27001}});
    const uint32_t scope = kept(LstOpenOscilloscope(MARLIX_IDKIND_INDEX, 0));
    Api::setLastStatus(kStatusSentinel);
    EXPECT_EQ(ObjIsRemoved(scope), 0);
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_SUCCESS);
    {
        // The braces end both the use of the list and its lock before the polling below starts.
        // The use is tested first because it can be empty, and the list is changed only under its
        // mutex.
        Api::DeviceListUse list;
        ASSERT_TRUE(list);
        std::lock_guard lock(list->mutex());
        list->eraseItem(0);
    }
    // The device-list worker may still hold the item for a moment after reporting it; its death
    // marks the objects removed.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Stops as soon as the object is marked. After ten seconds it gives up without an error of its
    // own, and the check below reports the failure.
    while (ObjIsRemoved(scope) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The polling has left a success status behind, so it is overwritten before the call that is
    // checked.
    Api::setLastStatus(kStatusSentinel);
    EXPECT_EQ(ObjIsRemoved(scope), 1);
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_SUCCESS);
    // Asking whether the object is removed still succeeds, but other calls on it fail with
    // OBJECT_GONE for as long as the handle stays open.
    EXPECT_EQ(ObjGetInterfaces(scope), 0u);
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_OBJECT_GONE);

    close(scope);
    // After the close the answer is 0 again, which does not mean that the instrument is back: the
    // status says that the handle no longer exists.
    EXPECT_EQ(ObjIsRemoved(scope), 0);
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_INVALID_HANDLE);
    LibExit();
    // The same dead handle now gives a different status, so the state of the library is reported
    // ahead of the handle.
    EXPECT_EQ(ObjIsRemoved(scope), 0);
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_LIBRARY_NOT_INITIALIZED);
}

}  // namespace
