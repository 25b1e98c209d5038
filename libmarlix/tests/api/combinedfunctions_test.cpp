// Combined instruments over the fake device source: built from open VK1 and VK2 oscilloscopes,
// read member by member, opened and removed again.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "api_test_support.h"
#include "device_test_support.h"
#include "fakeinstrumentfixture.h"
#include "watchdog.h"

using namespace api_test;
using Marlix::Fakes::FakeInstrumentEntry;

namespace {

constexpr uint32_t kBySerial = MARLIX_IDKIND_SERIAL_NUMBER;
// Must differ from the serial numbers of the instruments below, or the lookups of a missing item
// would find one.
constexpr uint32_t kNoSuchSerialNumber = 77777;

// The second field is what the library reports as product id: MembersAreReadOneByOne reads 15 for
// kVK2. VK1 and VK2 can be combined, and kVK7 is there as the model that cannot. The tests find
// instruments by serial number, so each has its own.
const FakeInstrumentEntry kVK1a{"VK1", 13, 31001, false};
const FakeInstrumentEntry kVK1b{"VK1", 13, 31002, false};
const FakeInstrumentEntry kVK2{"VK2", 15, 31003, false};
const FakeInstrumentEntry kVK7{"VK7", 22, 31004, false};

// The device-list worker may hold a removed item for a moment; the counts come back when it dies.
bool becomesOpenable(uint32_t serialNumber) {
    return waitUntil([serialNumber] {
        return LstDevCanOpen(kBySerial, serialNumber, MARLIX_DEVICETYPE_OSCILLOSCOPE) != 0;
    });
}

// Each test calls start with the instruments it needs before it opens any of them. The order of
// that list also sets the list indexes, and a combined item comes after it.
class CombinedInstruments : public FakeInstruments {
  protected:
    // handles[i] belongs to serialNumbers[i], and the tests rely on that order. A failed open is
    // recorded as a failure but its 0 stays in the vector, so the later indexes still fit.
    std::vector<uint32_t> openScopes(const std::vector<uint32_t>& serialNumbers) {
        std::vector<uint32_t> handles;
        for (const uint32_t serialNumber : serialNumbers) {
            handles.push_back(kept(LstOpenOscilloscope(kBySerial, serialNumber)));
            EXPECT_NE(handles.back(), 0u) << serialNumber;
        }
        return handles;
    }
    // Also used on handles whose device has gone into a combination: such a handle still exists
    // and has to be closed.
    static void closeAll(const std::vector<uint32_t>& handles) {
        for (const uint32_t handle : handles)
            ObjClose(handle);
    }
};

// Both create functions must refuse a null array and fewer than two handles in the same way, and
// before they touch any member.
TEST_F(CombinedInstruments, TwoOrMoreHandlesAreNeeded) {
    start({kVK1a, kVK1b});
    const std::vector<uint32_t> handles = openScopes({31001, 31002});
    struct Case {
        const uint32_t* handles;
        uint32_t count;
    };
    // Each case has one fault: the null array comes with a valid count of 2, and the counts 1 and
    // 0 with a valid array.
    const Case cases[] = {{nullptr, 2}, {handles.data(), 1}, {handles.data(), 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(LstCreateCombinedDevice(c.handles, c.count), 0u) << c.count;
        EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_INVALID_VALUE) << c.count;
        EXPECT_EQ(LstCreateAndOpenCombinedDevice(c.handles, c.count), 0u) << c.count;
        EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_INVALID_VALUE) << c.count;
    }
    // The list has no new item and the first handle still reaches its instrument, so nothing had
    // been taken over when the calls were refused.
    EXPECT_EQ(LstGetCount(), 2u);
    EXPECT_EQ(DevGetSerialNumber(handles[0]), 31001u);
}

// The members' handles go, their instruments live on inside the combination until it is removed.
TEST_F(CombinedInstruments, TwoVK1BecomeOneUntilRemoved) {
    start({kVK1a, kVK1b});
    const std::vector<uint32_t> handles = openScopes({31001, 31002});
    // The events are set before the combination is built, because building it is what raises them.
    device_test::CallerEventFd removed[2];
    for (std::size_t i = 0; i < 2; ++i)
        DevSetEventRemoved(handles[i], removed[i].event());

    // The result is the serial number of the new list item, not a handle. It serves as the id in
    // the list calls below, and nothing has to be closed for it.
    const uint32_t combined = LstCreateCombinedDevice(handles.data(), 2);
    ASSERT_NE(combined, 0u);
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_SUCCESS);
    EXPECT_NE(combined, 31001u);
    EXPECT_NE(combined, 31002u);
    // The combined item is added to the list and its members stay in it: 2 + 1 = 3.
    EXPECT_EQ(LstGetCount(), 3u);
    EXPECT_EQ(LstDevGetProductId(kBySerial, combined), static_cast<uint32_t>(PRODUCT_ID_COMBINED));
    EXPECT_EQ(LstDevGetTypes(kBySerial, combined), static_cast<uint32_t>(MARLIX_DEVICETYPE_OSCILLOSCOPE));
    // The device behind each member's handle is gone, so device calls answer 0 with OBJECT_GONE.
    // The handle itself stays valid until it is closed, which is why ObjIsRemoved can still
    // answer.
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(removed[i].becomesReadable());
        EXPECT_EQ(DevGetSerialNumber(handles[i]), 0u);
        EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_OBJECT_GONE);
        EXPECT_EQ(ObjIsRemoved(handles[i]), 1);
    }
    closeAll(handles);

    // Without their handles the members still count as open: the combination holds them.
    for (const uint32_t member : {31001u, 31002u}) {
        EXPECT_EQ(LstDevCanOpen(kBySerial, member, MARLIX_DEVICETYPE_OSCILLOSCOPE), 0) << member;
        EXPECT_EQ(LstOpenOscilloscope(kBySerial, member), 0u) << member;
        EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_UNSUCCESSFUL) << member;
    }

    LstRemoveDevice(combined);
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_SUCCESS);
    EXPECT_EQ(LstGetCount(), 2u);
    for (const uint32_t member : {31001u, 31002u}) {
        // The wait comes before the open because the list drops the item at once, while its hold
        // on the members may end a little later.
        EXPECT_TRUE(becomesOpenable(member)) << member;
        EXPECT_NE(kept(LstOpenOscilloscope(kBySerial, member)), 0u) << member;
    }
}

// A handle that is not an open VK1 or VK2 oscilloscope stops the build before anything changed.
TEST_F(CombinedInstruments, AnyOtherHandleBuildsNothing) {
    start({kVK1a, kVK1b, kVK7});
    const std::vector<uint32_t> scopes = openScopes({31001, 31002, 31004});
    // The instrument is a VK1 that could be combined, but the handle is to its generator, so the
    // kind of handle has to be checked as well as the model.
    const uint32_t generator = kept(LstOpenGenerator(kBySerial, 31002));
    // This number was a real handle once, unlike the never issued one in the cases.
    const uint32_t closed = LstOpenGenerator(kBySerial, 31001);
    ObjClose(closed);
    struct Case {
        const char* what;
        std::vector<uint32_t> handles;
    };
    // The bad handle stands first, in the middle or last, so a build that checks and takes members
    // one at a time would already have taken the good ones before it.
    const Case cases[] = {
        {"VK7 among VK1", {scopes[0], scopes[2], scopes[1]}},
        {"generator", {scopes[0], generator}},
        {"closed", {scopes[0], scopes[1], closed}},
        {"handle 0", {scopes[0], 0}},
        {"never issued", {0xFFFF0000u, scopes[1]}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(LstCreateCombinedDevice(c.handles.data(), static_cast<uint32_t>(c.handles.size())), 0u);
        EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_INVALID_HANDLE);
        EXPECT_EQ(LstCreateAndOpenCombinedDevice(c.handles.data(), static_cast<uint32_t>(c.handles.size())), 0u);
        EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_INVALID_HANDLE);
        EXPECT_EQ(LstGetCount(), 3u);
        // Had the build begun, this handle would answer 0 with OBJECT_GONE, as in
        // TwoVK1BecomeOneUntilRemoved.
        EXPECT_EQ(DevGetSerialNumber(scopes[0]), 31001u);
        EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_SUCCESS);
    }
    // No member was counted open on the way.
    closeAll(scopes);
    // The generator of 31002 is still open here, which must not keep its oscilloscope from being
    // opened.
    for (const uint32_t member : {31001u, 31002u, 31004u})
        EXPECT_TRUE(becomesOpenable(member)) << member;
}

// One row for each member function, run against four lookups. The std::function takes library
// functions and lambdas alike, and its 64-bit result has room for the versions.
struct MemberQuery {
    const char* name;
    std::function<uint64_t(uint32_t idKind, uint32_t id, uint32_t member)> call;
    uint64_t value;              // of member 31003, a VK2 with its identity filled in
    // The functions differ here: some name the missing member as the fault, the others only answer
    // NOT_SUPPORTED.
    int32_t missingMemberStatus;
};

// Every LstCb function on a member, on a serial number that is no member, on an ordinary item and on
// no item at all; and the list of members.
TEST_F(CombinedInstruments, MembersAreReadOneByOne) {
    start({kVK1a, kVK1b, kVK2});
    // Only 31003 gets an identity. 31001 is left without a vendor id, and the check after the loop
    // needs that.
    Marlix::DeviceInfo& identity = source().instrument(31003)->oscilloscope()->identity();
    identity.vendorId = 0x0E1D;
    identity.driverVersion = 0x0001000200030004u;
    identity.firmwareVersion = 0x0005000600070008u;
    // Packed as year from bit 16 up, month in bits 8 to 15 and day in bits 0 to 7.
    identity.calibrationDate = (2026u << 16) | (12u << 8) | 13u;
    // The serial numbers are out of ascending order on purpose: the list of members read at the
    // end has to follow the order of the handles.
    const std::vector<uint32_t> handles = openScopes({31001, 31003, 31002});
    const uint32_t combined = LstCreateCombinedDevice(handles.data(), 3);
    ASSERT_NE(combined, 0u);
    closeAll(handles);

    constexpr int32_t kMissing = MARLIX_STATUS_INVALID_CONTAINED_DEVICE_SERIALNUMBER;
    constexpr int32_t kNotSupported = MARLIX_STATUS_NOT_SUPPORTED;
    // With a null buffer of size 0 the name functions return the length alone, without the
    // terminator: 11 for the full name, which is read into a buffer further down.
    const MemberQuery queries[] = {
        {"product id", &LstCbDevGetProductId, 15, kMissing},
        {"vendor id", &LstCbDevGetVendorId, 0x0E1D, kNotSupported},
        {"name", [](uint32_t k, uint32_t i, uint32_t m) { return LstCbDevGetName(k, i, m, nullptr, 0); }, 11,
         kMissing},
        {"short name", [](uint32_t k, uint32_t i, uint32_t m) { return LstCbDevGetNameShort(k, i, m, nullptr, 0); },
         3, kMissing},
        {"shortest name",
         [](uint32_t k, uint32_t i, uint32_t m) { return LstCbDevGetNameShortest(k, i, m, nullptr, 0); }, 3,
         kMissing},
        {"driver version", &LstCbDevGetDriverVersion, 0x0001000200030004u, kNotSupported},
        {"firmware version", &LstCbDevGetFirmwareVersion, 0x0005000600070008u, kNotSupported},
        {"calibration date", &LstCbDevGetCalibrationDate, (2026u << 16) | (12u << 8) | 13u, kNotSupported},
        {"channel count", &LstCbScpGetChannelCount, 2, kMissing},
    };
    for (const MemberQuery& query : queries) {
        SCOPED_TRACE(query.name);
        EXPECT_EQ(query.call(kBySerial, combined, 31003), query.value);
        EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_SUCCESS);
        // 31004 was not started here, so it is neither a member nor in the list.
        EXPECT_EQ(query.call(kBySerial, combined, 31004), 0u);
        EXPECT_EQ(LibGetLastStatus(), query.missingMemberStatus);
        // An ordinary instrument has no members, not even when it is asked about its own serial
        // number.
        EXPECT_EQ(query.call(kBySerial, 31003, 31003), 0u);
        EXPECT_EQ(LibGetLastStatus(), kNotSupported);
        EXPECT_EQ(query.call(kBySerial, kNoSuchSerialNumber, 31003), 0u);
        EXPECT_EQ(LibGetLastStatus(), kNotSupported);
    }
    // Where the list functions tell a missing item apart, the member functions do not.
    EXPECT_EQ(LstDevGetVendorId(kBySerial, kNoSuchSerialNumber), 0u);
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_INVALID_DEVICE_SERIALNUMBER);
    // A member that does not know a value reports it so.
    EXPECT_EQ(LstCbDevGetVendorId(kBySerial, combined, 31001), 0u);
    EXPECT_EQ(LibGetLastStatus(), kNotSupported);
    char name[16] = {};
    EXPECT_EQ(LstCbDevGetName(kBySerial, combined, 31003, name, sizeof name), 11u);
    EXPECT_STREQ(name, "Corvane VK2");

    uint32_t members[3] = {};
    // With room for two, the call fills two entries and still returns the full count of 3. The
    // third entry must keep its 0, which shows that nothing is written past the given size.
    EXPECT_EQ(LstDevGetContainedSerialNumbers(kBySerial, combined, members, 2), 3u);
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_SUCCESS);
    EXPECT_EQ(members[0], 31001u);
    EXPECT_EQ(members[1], 31003u);
    EXPECT_EQ(members[2], 0u);
    // A null array is allowed and gives the count alone, so a caller can ask for the size first.
    EXPECT_EQ(LstDevGetContainedSerialNumbers(kBySerial, combined, nullptr, 3), 3u);
    EXPECT_EQ(LstDevGetContainedSerialNumbers(kBySerial, 31001, members, 3), 0u);
    EXPECT_EQ(LibGetLastStatus(), kNotSupported);
}

// Removal is for combined items whose oscilloscope is not open.
TEST_F(CombinedInstruments, OpenedCombinationIsRemovedOnlyWhenClosed) {
    start({kVK1a, kVK1b});
    LstRemoveDevice(31001);
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_NOT_SUPPORTED);
    LstRemoveDevice(kNoSuchSerialNumber);
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_INVALID_DEVICE_SERIALNUMBER);
    EXPECT_EQ(LstGetCount(), 2u);

    const std::vector<uint32_t> handles = openScopes({31001, 31002});
    // Unlike LstCreateCombinedDevice this returns an open handle, so the serial number for the
    // list calls has to be read from the device.
    const uint32_t scope = LstCreateAndOpenCombinedDevice(handles.data(), 2);
    ASSERT_NE(scope, 0u);
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_SUCCESS);
    closeAll(handles);
    EXPECT_EQ(ObjGetInterfaces(scope), MARLIX_INTERFACE_DEVICE | MARLIX_INTERFACE_OSCILLOSCOPE);
    EXPECT_EQ(DevGetProductId(scope), static_cast<uint32_t>(PRODUCT_ID_COMBINED));
    const uint32_t combined = DevGetSerialNumber(scope);
    // Index 2 is the third place, after the two instruments that were started.
    EXPECT_EQ(LstDevGetSerialNumber(MARLIX_IDKIND_INDEX, 2), combined);

    // The refusal here is UNSUCCESSFUL, since a combined item can be removed but its oscilloscope
    // is open. The ordinary instrument above got NOT_SUPPORTED.
    LstRemoveDevice(combined);
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_UNSUCCESSFUL);
    EXPECT_EQ(LstGetCount(), 3u);

    ObjClose(scope);
    // The removal is tried once and is refused while the oscilloscope counts as open, so the test
    // waits for that count to fall first.
    ASSERT_TRUE(becomesOpenable(combined));
    LstRemoveDevice(combined);
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_SUCCESS);
    EXPECT_EQ(LstGetCount(), 2u);
}

// A combination that fails after it counted its members open gives the counts back: the members'
// handles are gone, but the instruments open again.
TEST_F(CombinedInstruments, AFailedCombinationGivesTheMembersBack) {
    start({kVK1a, kVK1b});
    // The second pass opens the same two instruments again, so it works only if the first failure
    // gave them back.
    for (auto* create : {&LstCreateCombinedDevice, &LstCreateAndOpenCombinedDevice}) {
        const std::vector<uint32_t> handles = openScopes({31001, 31002});
        // Armed anew in each pass, as it makes just one combination fail. The last build below
        // runs without it and succeeds.
        source().failNextCombination();
        EXPECT_EQ(create(handles.data(), 2), 0u);
        EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_UNSUCCESSFUL);
        EXPECT_EQ(LstGetCount(), 2u);
        // The members' handles are lost even though the build failed, so a caller has to close
        // them and open the instruments again.
        EXPECT_EQ(ObjIsRemoved(handles[0]), 1);
        closeAll(handles);
        for (const uint32_t member : {31001u, 31002u})
            EXPECT_TRUE(becomesOpenable(member)) << member;
    }
    // And they combine once the failure has passed.
    const std::vector<uint32_t> handles = openScopes({31001, 31002});
    EXPECT_NE(LstCreateCombinedDevice(handles.data(), 2), 0u);
    closeAll(handles);
}

}  // namespace
