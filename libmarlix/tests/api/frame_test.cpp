// The frame every export runs in: status names, lookups and casts, the mappings to statuses, the
// copying of results and the setter conventions.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "api/copyout.h"
#include "api/frame.h"
#include "api/guard.h"
#include "api/setter.h"
#include "api_test_support.h"
#include "core/handletable.h"
#include "device_test_support.h"
#include "hardware/hardwarei2chost.h"

using namespace Marlix;
using namespace Marlix::Api;
using namespace api_test;

namespace {

// Checks the helpers between the exported C calls and the library's objects, mostly by calling
// them directly. What ties them together is the calling thread's last status: a test sets it to
// SUCCESS or to a sentinel, calls a helper and reads back what was left, so a status that was
// written can be told from one left alone. Mappings, conversions and setter rules run from tables
// of input and expected result. Only the handle tests start the library; they put objects into the
// global handle table themselves and close them again.
std::string nameOrNull(const char* name) {
    return name != nullptr ? name : "(null)";
}

TEST(StatusNames, EveryCodeHasItsNameAndOnlyThose) {
    // The table covers the codes just outside the range, -32 and 3, the two gaps at -28 and -27,
    // and the limits of int32_t, so a name lookup that indexes without checking its range would
    // show up here.
    const std::vector<std::pair<int32_t, std::string>> expected = {
        {-32, "(null)"},
        {-31, "MEASUREMENT_RUNNING"},
        {-30, "INVALID_VK78_COMBINED_DEVICE"},
        {-29, "SYNCHRONIZATION_FAILED"},
        {-28, "(null)"},
        {-27, "(null)"},
        {-26, "NO_TRIGGER_ENABLED"},
        {-25, "LIBRARY_NOT_INITIALIZED"},
        {-24, "INITIALIZATION_FAILED"},
        {-23, "INVALID_EEPROM"},
        {-22, "INVALID_INDEX"},
        {-21, "INVALID_FIRMWARE"},
        {-20, "NOT_AVAILABLE"},
        {-19, "INVALID_DRIVER"},
        {-18, "INVALID_OUTPUT"},
        {-17, "INVALID_INPUT"},
        {-16, "INVALID_CONTAINED_DEVICE_SERIALNUMBER"},
        {-15, "NO_ACKNOWLEDGE"},
        {-14, "BIT_ERROR"},
        {-13, "NOT_CONTROLLABLE"},
        {-12, "INTERNAL_ADDRESS"},
        {-11, "OBJECT_GONE"},
        {-10, "INVALID_DEVICE_SERIALNUMBER"},
        {-9, "INVALID_PRODUCT_ID"},
        {-8, "INVALID_DEVICE_INDEX"},
        {-7, "INVALID_DEVICE_TYPE"},
        {-6, "INVALID_TRIGGER_SOURCE"},
        {-5, "INVALID_CHANNEL"},
        {-4, "INVALID_VALUE"},
        {-3, "INVALID_HANDLE"},
        {-2, "NOT_SUPPORTED"},
        {-1, "UNSUCCESSFUL"},
        {0, "SUCCESS"},
        {1, "VALUE_CLIPPED"},
        {2, "VALUE_MODIFIED"},
        {3, "(null)"},
        {std::numeric_limits<int32_t>::min(), "(null)"},
        {std::numeric_limits<int32_t>::max(), "(null)"},
    };
    for (const auto& [code, name] : expected) {
        EXPECT_EQ(nameOrNull(statusName(code)), name) << "status " << code;
        // Any code is stored as given, even one without a name; the text call then yields null for
        // it.
        setLastStatus(code);
        EXPECT_EQ(nameOrNull(LibGetLastStatusStr()), name) << "status " << code;
        // Read after the text call, which must leave the status as it was.
        EXPECT_EQ(LibGetLastStatus(), code);
    }
}

TEST(StatusNames, HeaderConstantsCarryTheirCodes) {
    // Programs that use the library compile these numbers in, so a changed value would break them
    // without any build error.
    EXPECT_EQ(MARLIX_STATUS_MEASUREMENT_RUNNING, -31);
    EXPECT_EQ(MARLIX_STATUS_NO_TRIGGER_ENABLED, -26);
    EXPECT_EQ(MARLIX_STATUS_OBJECT_GONE, -11);
    EXPECT_EQ(MARLIX_STATUS_INVALID_HANDLE, -3);
    EXPECT_EQ(MARLIX_STATUS_VALUE_MODIFIED, 2);
    // The range has 34 values; without the two gaps, 32 must have a name.
    for (int32_t code = -31; code <= 2; ++code) {
        if (code != -28 && code != -27) {
            EXPECT_NE(statusName(code), nullptr) << code;
        }
    }
}

TEST(StatusMapping, ItemErrorCodes) {
    // Codes 1 to 5 each have a status of their own. The others here, negative included, fall back
    // to UNSUCCESSFUL.
    const std::vector<std::pair<int32_t, int32_t>> cases = {
        {0, MARLIX_STATUS_SUCCESS},
        {1, MARLIX_STATUS_INVALID_DRIVER},
        {2, MARLIX_STATUS_INVALID_FIRMWARE},
        {3, MARLIX_STATUS_INVALID_EEPROM},
        {4, MARLIX_STATUS_INVALID_VK78_COMBINED_DEVICE},
        {5, MARLIX_STATUS_INITIALIZATION_FAILED},
        {6, MARLIX_STATUS_UNSUCCESSFUL},
        {7, MARLIX_STATUS_UNSUCCESSFUL},
        {-1, MARLIX_STATUS_UNSUCCESSFUL},
    };
    for (const auto& [code, status] : cases)
        EXPECT_EQ(itemErrorStatus(code), status) << "error code " << code;
}

// A list item that carries the given error code from construction on, so the mapping can be tested
// without provoking a real fault.
class ItemWithError final : public device_test::FakeItem {
  public:
    explicit ItemWithError(int32_t errorCode) : FakeItem(501, false, false) { setErrorCode(errorCode); }
};

TEST(StatusMapping, ItemErrorOrTheDefault) {
    const ObjectRef<AbstractDeviceListItem> healthy(new ItemWithError(AbstractDeviceListItem::ERROR_NONE));
    const ObjectRef<AbstractDeviceListItem> broken(new ItemWithError(AbstractDeviceListItem::ERROR_EEPROM));
    const ObjectRef<AbstractDeviceListItem> other(new ItemWithError(AbstractDeviceListItem::ERROR_OTHER));
    // The second argument counts only for an item without an error. The broken items below keep
    // their own error although SUCCESS is offered as the default.
    setStatusFromItemError(*healthy, MARLIX_STATUS_NOT_SUPPORTED);
    EXPECT_EQ(lastStatus(), MARLIX_STATUS_NOT_SUPPORTED);
    setStatusFromItemError(*broken, MARLIX_STATUS_SUCCESS);
    EXPECT_EQ(lastStatus(), MARLIX_STATUS_INVALID_EEPROM);
    setStatusFromItemError(*other, MARLIX_STATUS_SUCCESS);
    EXPECT_EQ(lastStatus(), MARLIX_STATUS_UNSUCCESSFUL);
}

TEST(StatusMapping, I2CResults) {
    const std::vector<std::pair<uint32_t, int32_t>> cases = {
        {kI2CDone, MARLIX_STATUS_SUCCESS},
        {kI2CInternalAddress, MARLIX_STATUS_INTERNAL_ADDRESS},
        {kI2CNoAcknowledge, MARLIX_STATUS_NO_ACKNOWLEDGE},
        {kI2CBitError, MARLIX_STATUS_BIT_ERROR},
        {kI2CFailed, MARLIX_STATUS_UNSUCCESSFUL},
        {0xFFFFFFFFu, MARLIX_STATUS_UNSUCCESSFUL},
    };
    for (const auto& [result, status] : cases) {
        // With the sentinel in place, the row for kI2CDone also proves that success is written and
        // not just left standing.
        setLastStatus(kStatusSentinel);
        setStatusFromI2CResult(result);
        EXPECT_EQ(lastStatus(), status) << "I2C result " << result;
    }
}

TEST(StatusMapping, DeviceTypeMasks) {
    // The index is the position of the single set bit, so mask 4 gives 2. An index of 3 means no
    // valid type: no bit set, two bits, a bit beyond the three types, or a valid bit together with
    // a high one.
    const std::vector<std::tuple<uint32_t, uint32_t, int32_t>> cases = {
        {1, 0, MARLIX_STATUS_SUCCESS},
        {2, 1, MARLIX_STATUS_SUCCESS},
        {4, 2, MARLIX_STATUS_SUCCESS},
        {0, 3, MARLIX_STATUS_INVALID_DEVICE_TYPE},
        {3, 3, MARLIX_STATUS_INVALID_DEVICE_TYPE},
        {8, 3, MARLIX_STATUS_INVALID_DEVICE_TYPE},
        {0x80000001u, 3, MARLIX_STATUS_INVALID_DEVICE_TYPE},
    };
    for (const auto& [mask, index, status] : cases) {
        setLastStatus(kStatusSentinel);
        EXPECT_EQ(deviceTypeIndexFromMask(mask), index) << "mask " << mask;
        EXPECT_EQ(lastStatus(), status) << "mask " << mask;
    }
}

TEST(StoredValues, EnumerationsAsBits) {
    // Types 1 to 3 become the bit at position type - 1, so 3 gives 4. Values outside that range
    // give 0, never a stray bit.
    const std::vector<std::pair<uint32_t, uint32_t>> connectors = {{0, 0}, {1, 1}, {2, 2}, {3, 4}, {4, 0}};
    for (const auto& [type, mask] : connectors)
        EXPECT_EQ(connectorTypeMask(type), mask) << "connector type " << type;

    // Here the first type with a bit is 2, so the position is type - 2: 7 gives 1 << 5 = 32 and 11
    // gives 1 << 9 = 512.
    const std::vector<std::pair<uint32_t, uint32_t>> rawTypes = {{0, 0},  {1, 0},    {2, 1},
                                                                 {7, 32}, {11, 512}, {12, 0}};
    for (const auto& [type, mask] : rawTypes)
        EXPECT_EQ(dataRawTypeMask(type), mask) << "raw type " << type;

    // The value 257 has 1 as its low byte. It must give 0, so the range has to be checked before
    // the value is narrowed.
    const std::vector<std::pair<int32_t, uint8_t>> triStates = {{-1, 0}, {0, 0}, {1, 1}, {2, 2}, {3, 0}, {256 + 1, 0}};
    for (const auto& [value, byte] : triStates)
        EXPECT_EQ(triStateValue(value), byte) << "tri-state " << value;
}

TEST(StoredValues, VersionFromTwoWordsLowFirst) {
    // The second word is the upper half: 7 lands at bit 32. It has to be widened before the shift,
    // and a low word of all ones must not spill into the upper half.
    EXPECT_EQ(readVersion(0x00020002u, 0x00000007u), 0x0000000700020002ull);
    EXPECT_EQ(readVersion(0xFFFFFFFFu, 0), 0x00000000FFFFFFFFull);
    EXPECT_EQ(readVersion(0, 0xFFFF0001u), 0xFFFF000100000000ull);
}

TEST(StoredValues, BoolArrayToChannelBits) {
    // The 7 shows that a flag need not be exactly 1 to switch its channel on.
    const uint8_t flags[] = {1, 0, 7, 1};
    EXPECT_EQ(boolArrayToBitVector(4, flags, 4), (std::vector<bool>{true, false, true, true}));
    // Shorter than the channels: the rest are off.
    EXPECT_EQ(boolArrayToBitVector(4, flags, 2), (std::vector<bool>{true, false, false, false}));
    // Longer than the channels: the surplus is ignored.
    EXPECT_EQ(boolArrayToBitVector(2, flags, 4), (std::vector<bool>{true, false}));
    // A null array counts as all off, even when a length is given with it.
    EXPECT_EQ(boolArrayToBitVector(3, nullptr, 3), (std::vector<bool>{false, false, false}));
    EXPECT_TRUE(boolArrayToBitVector(0, flags, 4).empty());
}

// Copies into a buffer of the given length surrounded by guard bytes and returns what the caller
// would see, with the guards checked.
struct CopyResult {
    // What the copy function returned, which is larger than the buffer when the text was cut.
    uint32_t length;
    int32_t status;
    std::string buffer;
};

template <class Copy>
CopyResult copyThrough(uint32_t length, Copy copy) {
    // One guard byte on each side. The buffer itself starts out as '#' too, so a byte that was
    // never written shows up in the result.
    std::string guarded(length + 2, '#');
    // Set beforehand because a copy that finds text leaves the status alone.
    setLastStatus(MARLIX_STATUS_SUCCESS);
    const uint32_t result = copy(guarded.data() + 1, length);
    EXPECT_EQ(guarded.front(), '#');
    EXPECT_EQ(guarded.back(), '#') << "wrote beyond the buffer";
    return {result, lastStatus(), guarded.substr(1, length)};
}

TEST(CopyOut, StringsAreCutAndReportTheirFullLength) {
    auto copyText = [](std::string text) {
        // The text is captured by value, since the returned function outlives the parameter.
        return [text](char* buffer, uint32_t length) { return copyStringOut(text, buffer, length, true); };
    };
    CopyResult exact = copyThrough(3, copyText("VK7"));
    EXPECT_EQ(exact.length, 3u);
    EXPECT_EQ(exact.buffer, "VK7");  // no terminator
    EXPECT_EQ(exact.status, MARLIX_STATUS_SUCCESS);

    // The result 5 with a buffer of 3 tells the caller that the text was cut and how much room it
    // needs.
    CopyResult cut = copyThrough(3, copyText("VK7-S"));
    EXPECT_EQ(cut.length, 5u);
    EXPECT_EQ(cut.buffer, "VK7");

    // Room left over is filled with zeros to the end, not just with one terminator.
    CopyResult padded = copyThrough(6, copyText("VK7"));
    EXPECT_EQ(padded.length, 3u);
    EXPECT_EQ(padded.buffer, std::string("VK7\0\0\0", 6));

    // A null buffer only asks for the length, whatever length is passed with it. The sentinel
    // shows that no status is written, not even SUCCESS.
    setLastStatus(kStatusSentinel);
    EXPECT_EQ(copyStringOut("VK7-S", nullptr, 10, true), 5u);
    EXPECT_EQ(lastStatus(), kStatusSentinel);
    char untouched = '#';
    EXPECT_EQ(copyStringOut("VK7-S", &untouched, 0, true), 5u);
    EXPECT_EQ(untouched, '#');

    // Empty text counts as not supported when the last argument is true; with false, as further
    // down, the status is left alone.
    CopyResult empty = copyThrough(4, copyText(""));
    EXPECT_EQ(empty.length, 0u);
    EXPECT_EQ(empty.status, MARLIX_STATUS_NOT_SUPPORTED);
    setLastStatus(MARLIX_STATUS_SUCCESS);
    EXPECT_EQ(copyStringOut("", nullptr, 0, false), 0u);
    EXPECT_EQ(lastStatus(), MARLIX_STATUS_SUCCESS);
}

TEST(CopyOut, NamesTakeTheSuffixOnlyWhenThereIsRoom) {
    auto copyName = [](std::string name, std::string suffix) {
        return [name, suffix](char* buffer, uint32_t length) {
            return copyNameOut(name, suffix, buffer, length, true);
        };
    };
    // The result is the length of name plus suffix, 3 + 2 = 5, however little fits. With room for
    // 4 the suffix itself is cut to "-". An empty name with a suffix is still a success.
    const std::vector<std::tuple<std::string, std::string, uint32_t, std::string, uint32_t>> cases = {
        // name, suffix, buffer length, buffer afterwards, result
        {"VK7", "-S", 8, std::string("VK7-S\0\0\0", 8), 5},
        {"VK7", "-S", 4, "VK7-", 5},
        {"VK7", "-S", 3, "VK7", 5},  // the name fills the buffer: no suffix
        {"VK7", "-S", 2, "VK", 5},
        {"", "-S", 3, std::string("-S\0", 3), 2},
        {"VK7", "", 3, "VK7", 3},
    };
    for (const auto& [name, suffix, length, buffer, result] : cases) {
        CopyResult copied = copyThrough(length, copyName(name, suffix));
        EXPECT_EQ(copied.buffer, buffer) << name << suffix << " into " << length;
        EXPECT_EQ(copied.length, result) << name << suffix << " into " << length;
        EXPECT_EQ(copied.status, MARLIX_STATUS_SUCCESS);
    }
    // Only when both parts are empty is there nothing to report.
    CopyResult empty = copyThrough(3, copyName("", ""));
    EXPECT_EQ(empty.length, 0u);
    EXPECT_EQ(empty.status, MARLIX_STATUS_NOT_SUPPORTED);
}

TEST(CopyOut, ArraysCopyWhatFitsAndReportWhatThereIs) {
    const std::vector<double> values = {1.5, 2.5, 3.5};
    // The -1 marks slots that were not written. Unlike the text copies, the array copy does not
    // fill the rest: with room for 4 and 3 values, the last slot keeps its -1.
    double buffer[4] = {-1, -1, -1, -1};
    EXPECT_EQ(copyDoublesOut(values, buffer, 2), 3u);
    EXPECT_EQ(buffer[0], 1.5);
    EXPECT_EQ(buffer[1], 2.5);
    EXPECT_EQ(buffer[2], -1);
    EXPECT_EQ(copyDoublesOut(values, buffer, 4), 3u);
    EXPECT_EQ(buffer[2], 3.5);
    EXPECT_EQ(buffer[3], -1);
    EXPECT_EQ(copyDoublesOut(values, nullptr, 4), 3u);
    EXPECT_EQ(copyDoublesOut({}, buffer, 4), 0u);

    const uint8_t bytes[] = {8, 12, 14, 16};
    uint8_t out[2] = {};
    // Reports the 4 values there are although only 2 were copied.
    EXPECT_EQ(copyArrayOut<uint8_t>(bytes, out, 2), 4u);
    EXPECT_EQ(out[1], 12);

    // Pointer and length must agree: either null with 0, or a buffer with a length. Each of the
    // mixed pairs is refused.
    EXPECT_TRUE(bufferPairConsistent<uint8_t>(nullptr, 0));
    EXPECT_TRUE(bufferPairConsistent(out, 2));
    EXPECT_FALSE(bufferPairConsistent<uint8_t>(nullptr, 2));
    EXPECT_FALSE(bufferPairConsistent(out, 0));
}

TEST(SetterConvention, StatusFromWhatWasTaken) {
    constexpr double kMin = 1.0;
    constexpr double kMax = 10.0;
    struct Case {
        double request;
        double taken;
        DifferenceRule rule;
        int32_t status;
    };
    // Clipped or modified depends on where the request lies, not on the value taken. 12.0 is above
    // the maximum, so it was clipped; 10.0 is on the limit and counts as inside, so taking 9.5 is
    // a modification. The other two rules give their one status for any difference.
    const std::vector<Case> cases = {
        {5.0, 5.0, DifferenceRule::ClippedOutsideModifiedInside, MARLIX_STATUS_SUCCESS},
        {12.0, 10.0, DifferenceRule::ClippedOutsideModifiedInside, MARLIX_STATUS_VALUE_CLIPPED},
        {0.5, 1.0, DifferenceRule::ClippedOutsideModifiedInside, MARLIX_STATUS_VALUE_CLIPPED},
        {5.3, 5.0, DifferenceRule::ClippedOutsideModifiedInside, MARLIX_STATUS_VALUE_MODIFIED},
        {10.0, 9.5, DifferenceRule::ClippedOutsideModifiedInside, MARLIX_STATUS_VALUE_MODIFIED},
        {5.3, 5.0, DifferenceRule::AlwaysClipped, MARLIX_STATUS_VALUE_CLIPPED},
        {5.0, 5.0, DifferenceRule::AlwaysClipped, MARLIX_STATUS_SUCCESS},
        {0.3, 0.25, DifferenceRule::AlwaysInvalid, MARLIX_STATUS_INVALID_VALUE},
    };
    for (const Case& c : cases) {
        setLastStatus(MARLIX_STATUS_SUCCESS);
        // The value taken is returned under every rule, also when the status says the request was
        // invalid.
        EXPECT_EQ(reportTaken(c.request, c.taken, kMin, kMax, c.rule), c.taken);
        EXPECT_EQ(lastStatus(), c.status) << c.request << " -> " << c.taken;
    }
    setLastStatus(MARLIX_STATUS_SUCCESS);
    // The same rule with integers: 5000 lies above the limit of 4096 and is therefore clipped.
    EXPECT_EQ(reportTaken<uint64_t>(5000, 4096, 1, 4096), 4096u);
    EXPECT_EQ(lastStatus(), MARLIX_STATUS_VALUE_CLIPPED);
}

TEST(SetterConvention, RequestsThatAreRefused) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // NaN fails every comparison, so a test written as "refuse if <= 0" would let it through.
    // Negative zero equals zero and is refused as well, while infinity is accepted.
    const std::vector<std::pair<double, bool>> positive = {
        {1e-12, true}, {1.0, true}, {0.0, false}, {-0.0, false}, {-1.0, false}, {nan, false},
        {std::numeric_limits<double>::infinity(), true}};
    for (const auto& [request, accepted] : positive) {
        setLastStatus(MARLIX_STATUS_SUCCESS);
        EXPECT_EQ(acceptPositive(request), accepted) << request;
        EXPECT_EQ(lastStatus(), accepted ? MARLIX_STATUS_SUCCESS : MARLIX_STATUS_INVALID_VALUE) << request;
    }
    // Here only NaN is refused, with either sign bit; zero, negative numbers and infinity pass.
    const std::vector<std::pair<double, bool>> numbers = {
        {0.0, true}, {-5.0, true}, {nan, false}, {-nan, false}, {std::numeric_limits<double>::infinity(), true}};
    for (const auto& [request, accepted] : numbers) {
        setLastStatus(MARLIX_STATUS_SUCCESS);
        EXPECT_EQ(acceptNumber(request), accepted) << request;
        EXPECT_EQ(lastStatus(), accepted ? MARLIX_STATUS_SUCCESS : MARLIX_STATUS_INVALID_VALUE) << request;
    }
}

TEST(SetterConvention, MasksNameOneAllowedValue) {
    // A mask is taken only if it has exactly one bit and that bit is allowed: 3 has two bits, and
    // 2 is a single bit but absent from 0b101. Bit 40 shows that the full 64 bits are examined.
    const std::vector<std::tuple<uint64_t, uint64_t, std::optional<uint32_t>>> cases = {
        {1, 0b111, 0u}, {4, 0b111, 2u}, {0, 0b111, std::nullopt}, {3, 0b111, std::nullopt},
        {8, 0b111, std::nullopt}, {1ull << 40, 1ull << 40, 40u}, {2, 0b101, std::nullopt},
    };
    for (const auto& [mask, allowed, index] : cases) {
        setLastStatus(MARLIX_STATUS_SUCCESS);
        EXPECT_EQ(enumIndexFromMask(mask, allowed), index) << "mask " << mask;
        EXPECT_EQ(lastStatus(), index ? MARLIX_STATUS_SUCCESS : MARLIX_STATUS_INVALID_VALUE) << "mask " << mask;
    }
}

TEST(ExportGuard, ExceptionsBecomeTheFailureValue) {
    setLastStatus(MARLIX_STATUS_SUCCESS);
    // The first argument is what the caller gets when the body throws. The lambda needs its return
    // type spelled out, since a body that only throws would be deduced as void.
    EXPECT_EQ(guarded(0u, []() -> uint32_t { throw std::out_of_range("range index"); }), 0u);
    EXPECT_EQ(lastStatus(), MARLIX_STATUS_UNSUCCESSFUL);

    setLastStatus(MARLIX_STATUS_SUCCESS);
    // An int is not a std::exception, so the guard must catch everything; an exception that
    // escaped would end up in a C caller.
    guarded([] { throw 42; });
    EXPECT_EQ(lastStatus(), MARLIX_STATUS_UNSUCCESSFUL);

    setLastStatus(MARLIX_STATUS_SUCCESS);
    // Without an exception the body's result passes through and the failure value is not used.
    EXPECT_EQ(guarded(0.0, [] { return 2.5; }), 2.5);
    EXPECT_EQ(lastStatus(), MARLIX_STATUS_SUCCESS);

    setLastStatus(kStatusSentinel);
    // The silent variant also returns its failure value but leaves the status untouched, so an
    // earlier status can still be read.
    EXPECT_EQ(silentlyGuarded(21u, []() -> uint32_t { throw std::bad_alloc(); }), 21u);
    EXPECT_EQ(lastStatus(), kStatusSentinel);
}

class HandleLookup : public LibraryTest {};

TEST_F(HandleLookup, HandlesThatNameNoObject) {
    const ObjectRef<AbstractRefCountObject> device(new TestDevice);
    const uint32_t handle = HandleTable::instance().acquire(device.get());
    ASSERT_NE(handle, 0u);

    // The handle is valid here, yet the library has not been started, and that is reported first.
    setLastStatus(kStatusSentinel);
    EXPECT_FALSE(getObjectByHandle(handle));
    EXPECT_EQ(lastStatus(), MARLIX_STATUS_LIBRARY_NOT_INITIALIZED);

    LibInit();
    // 0 is never a valid handle, and handle + 1000 is one this test was not given.
    for (uint32_t unknown : {0u, handle + 1000u}) {
        setLastStatus(kStatusSentinel);
        EXPECT_FALSE(getObjectByHandle(unknown));
        EXPECT_EQ(lastStatus(), MARLIX_STATUS_INVALID_HANDLE) << "handle " << unknown;
    }

    setLastStatus(kStatusSentinel);
    // A successful lookup writes SUCCESS over the sentinel, so an older error does not linger.
    EXPECT_EQ(getObjectByHandle(handle).get(), device.get());
    EXPECT_EQ(lastStatus(), MARLIX_STATUS_SUCCESS);

    bool freed = false;
    ASSERT_TRUE(HandleTable::instance().close(handle, freed));
    // One acquire is undone by one close, so the handle is freed even though this test still holds
    // a reference to the object.
    EXPECT_TRUE(freed);
    setLastStatus(kStatusSentinel);
    EXPECT_FALSE(getObjectByHandle(handle));
    EXPECT_EQ(lastStatus(), MARLIX_STATUS_INVALID_HANDLE);
}

TEST_F(HandleLookup, RemovedObjectIsGoneUntilClosed) {
    ObjectRef<AbstractRefCountObject> device(new TestDevice);
    const uint32_t handle = HandleTable::instance().acquire(device.get());
    LibInit();
    device->markRemoved();
    // Drops the test's own reference, so the answer below comes from what the table knows about
    // the handle.
    device = nullptr;

    setLastStatus(kStatusSentinel);
    EXPECT_FALSE(getObjectByHandle(handle));
    // As long as the handle is open it is told apart from an unknown one. After the close below it
    // is just invalid.
    EXPECT_EQ(lastStatus(), MARLIX_STATUS_OBJECT_GONE);

    bool freed = false;
    ASSERT_TRUE(HandleTable::instance().close(handle, freed));
    EXPECT_FALSE(getObjectByHandle(handle));
    EXPECT_EQ(lastStatus(), MARLIX_STATUS_INVALID_HANDLE);
}

TEST_F(HandleLookup, CastsReportTheWrongKind) {
    const ObjectRef<AbstractRefCountObject> device(new TestDevice);
    const ObjectRef<AbstractRefCountObject> plain(new PlainObject);
    const uint32_t deviceHandle = HandleTable::instance().acquire(device.get());
    const uint32_t plainHandle = HandleTable::instance().acquire(plain.get());
    LibInit();

    HandleObject found = getObjectByHandle(deviceHandle);
    // Set after the lookup, so the SUCCESS below comes from the cast and not from
    // getObjectByHandle.
    setLastStatus(kStatusSentinel);
    EXPECT_EQ(asAbstractDevice(found.get()), dynamic_cast<AbstractDevice*>(device.get()));
    EXPECT_EQ(lastStatus(), MARLIX_STATUS_SUCCESS);
    EXPECT_NE(asEventObject(found.get()), nullptr);

    // The lookup itself succeeds for the plain object; it is the cast that turns the status into
    // INVALID_HANDLE.
    found = getObjectByHandle(plainHandle);
    EXPECT_EQ(asAbstractDevice(found.get()), nullptr);
    EXPECT_EQ(lastStatus(), MARLIX_STATUS_INVALID_HANDLE);
    setLastStatus(MARLIX_STATUS_SUCCESS);
    EXPECT_EQ(asEventObject(found.get()), nullptr);
    EXPECT_EQ(lastStatus(), MARLIX_STATUS_INVALID_HANDLE);

    // A failed lookup's status stands.
    found = getObjectByHandle(0);
    EXPECT_EQ(asAbstractDevice(found.get()), nullptr);
    EXPECT_EQ(lastStatus(), MARLIX_STATUS_INVALID_HANDLE);
    // The lookup of 0 leaves the same status as a failed cast would, so it can't show which of the
    // two wrote it. OBJECT_GONE can: a cast that wrote its own status for null would replace it.
    // This lets an export chain lookup and cast and check only the final pointer.
    setLastStatus(MARLIX_STATUS_OBJECT_GONE);
    EXPECT_EQ(asEventObject(nullptr), nullptr);
    EXPECT_EQ(lastStatus(), MARLIX_STATUS_OBJECT_GONE);

    bool freed = false;
    HandleTable::instance().close(deviceHandle, freed);
    HandleTable::instance().close(plainHandle, freed);
}

TEST_F(HandleLookup, ReferenceOutlivesACloseDuringTheCall) {
    ObjectRef<AbstractRefCountObject> device(new TestDevice);
    const uint32_t handle = HandleTable::instance().acquire(device.get());
    LibInit();
    // Watches the object without keeping it alive. Once device is cleared, the table's reference
    // is what holds it.
    const WeakObjectRef<AbstractRefCountObject> watch(device.get());
    device = nullptr;

    const HandleObject held = getObjectByHandle(handle);
    bool freed = false;
    ASSERT_TRUE(HandleTable::instance().close(handle, freed));
    // The table has let go, so held is what keeps the object alive. A call already under way can
    // finish with it although the handle was closed meanwhile.
    EXPECT_FALSE(watch.expired());
    EXPECT_NE(asAbstractDevice(held.get()), nullptr);
}

}  // namespace
