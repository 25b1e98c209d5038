// Trigger inputs and outputs through the interface, on the fake instrument's oscilloscope and generator.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/handletable.h"
#include "core/oscilloscope.h"
#include "instrumentfixture.h"

using namespace api_test;

namespace {

constexpr uint32_t kTriggerSerial = 38001;
// Answer of the index lookups when there is no match. It comes with SUCCESS for an id that is
// merely unknown, such as 77, and with INVALID_VALUE for id 0.
constexpr uint16_t kNone = 0xFFFF;

class TriggerFunctions : public InstrumentTest {
  protected:
    void SetUp() override {
        InstrumentTest::SetUp();
        plug(kTriggerSerial);
        scope = kept(LstOpenOscilloscope(MARLIX_IDKIND_SERIAL_NUMBER, kTriggerSerial));
        generator = kept(LstOpenGenerator(MARLIX_IDKIND_SERIAL_NUMBER, kTriggerSerial));
        host = kept(LstOpenI2CHost(MARLIX_IDKIND_SERIAL_NUMBER, kTriggerSerial));
        ASSERT_NE(scope, 0u);
        ASSERT_NE(generator, 0u);
        ASSERT_NE(host, 0u);
    }
    // Sets the mode on the object behind the handle, not through the exported setter. The cast to
    // a reference throws if the handle names anything but an oscilloscope. A failed ASSERT leaves
    // this helper only, not the test that called it.
    void setScopeMeasureMode(uint32_t mode) {
        Marlix::ObjectRef<Marlix::AbstractRefCountObject> object;
        ASSERT_TRUE(Marlix::HandleTable::instance().lookup(scope, object));
        dynamic_cast<Marlix::Oscilloscope&>(*object).setMeasureMode(mode);
    }

    uint32_t scope = 0;
    uint32_t generator = 0;
    uint32_t host = 0;
};

TEST_F(TriggerFunctions, InputIndexById) {
    struct Row {
        uint32_t id;
        uint16_t index;
        int32_t status;
    };
    for (const Row& row : {Row{1, 0, MARLIX_STATUS_SUCCESS}, Row{77, kNone, MARLIX_STATUS_SUCCESS},
                           Row{0, kNone, MARLIX_STATUS_INVALID_VALUE}}) {
        EXPECT_EQ(DevTrGetInputIndexById(generator, row.id), row.index) << row.id;
        EXPECT_EQ(LibGetLastStatus(), row.status) << row.id;
        // The generator's first output has id 2 where its first input has id 1, so the first row
        // asks for 2 here. The ids 77 and 0 are passed on as they are and must fail in the same
        // way for both lookups.
        EXPECT_EQ(DevTrGetOutputIndexById(generator, row.id == 1 ? 2 : row.id), row.index) << row.id;
        EXPECT_EQ(LibGetLastStatus(), row.status) << row.id;
    }
}

TEST_F(TriggerFunctions, AnInputInStreamModeIsNotAvailableWhileAGeneratorsAlwaysIs) {
    setScopeMeasureMode(0);
    EXPECT_FALSE(DevTrInSetEnabled(scope, 0, 1));
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_NOT_AVAILABLE);
    EXPECT_FALSE(DevTrInGetEnabled(scope, 0));
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_NOT_AVAILABLE);
    EXPECT_EQ(DevTrInGetKinds(scope, 0), 0u);
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_NOT_AVAILABLE);

    setScopeMeasureMode(1);
    EXPECT_TRUE(DevTrInSetEnabled(scope, 0, 1));
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_SUCCESS);

    // Any nonzero value enables: 7 reads back as true. The setter returns the state in effect, so
    // the 0 from disabling is an answer and not a failure, which only the SUCCESS status shows.
    EXPECT_TRUE(DevTrInSetEnabled(generator, 0, 7));
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_SUCCESS);
    EXPECT_TRUE(DevTrInGetEnabled(generator, 0));
    EXPECT_FALSE(DevTrInSetEnabled(generator, 0, 0));
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_SUCCESS);
}

TEST_F(TriggerFunctions, ScopeOnlyInputFunctionsCheckTheMeasureModeMask) {
    struct Row {
        uint32_t mask;
        uint8_t available;
        int32_t status;
    };
    // The mask must hold exactly one known mode bit. 1 and 2 are each answered with SUCCESS, as
    // unavailable and available, while 3 has two bits, 4 an unknown one and 0 none, and all three
    // are refused.
    for (const Row& row : {Row{1, 0, MARLIX_STATUS_SUCCESS}, Row{2, 1, MARLIX_STATUS_SUCCESS},
                           Row{3, 0, MARLIX_STATUS_INVALID_VALUE}, Row{4, 0, MARLIX_STATUS_INVALID_VALUE},
                           Row{0, 0, MARLIX_STATUS_INVALID_VALUE}}) {
        EXPECT_EQ(ScpTrInIsAvailableEx(scope, 0, row.mask), row.available) << row.mask;
        EXPECT_EQ(LibGetLastStatus(), row.status) << row.mask;
    }
    EXPECT_FALSE(ScpTrInIsAvailableEx(generator, 0, 2));
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_INVALID_HANDLE);
}

TEST_F(TriggerFunctions, SetKindTakesOnlyOneKindTheInputHas) {
    setScopeMeasureMode(1);
    const uint64_t before = DevTrInGetKind(scope, 0);
    ASSERT_EQ(LibGetLastStatus(), MARLIX_STATUS_SUCCESS);
    EXPECT_EQ(DevTrInGetKinds(scope, 0), 0b11u);
    // Picks whichever of the two kinds is not in effect, so that the set has something to change:
    // 1 becomes 2, and anything else becomes 1.
    const uint64_t other = before == 1 ? 2 : 1;
    EXPECT_EQ(DevTrInSetKind(scope, 0, other), other);
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_SUCCESS);
    // Two kinds at once, two single bits outside the input's 0b11, and no kind at all. A refused
    // set returns the kind still in effect, which is why the expected value stays the same
    // throughout.
    for (const uint64_t refused : {uint64_t{0b11}, uint64_t{0b100}, uint64_t{1} << 13, uint64_t{0}}) {
        EXPECT_EQ(DevTrInSetKind(scope, 0, refused), other) << refused;
        EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_INVALID_VALUE) << refused;
    }
}

TEST_F(TriggerFunctions, LookupFailures) {
    struct Row {
        const char* what;
        // A plain function pointer, which lambdas without captures convert to. Their return type
        // has to match exactly, so those whose call yields another type spell out uint32_t.
        uint32_t (*call)(uint32_t generator, uint32_t host);
        uint32_t result;
        int32_t status;
    };
    // An index equal to the count is the first one past the end. In those rows the count is read
    // inside the call, and the status checked afterwards is that of the outer call, which runs
    // last.
    const Row rows[] = {
        {"input at count", [](uint32_t g, uint32_t) { return DevTrInGetId(g, DevTrGetInputCount(g)); }, 0,
         MARLIX_STATUS_INVALID_INPUT},
        {"output at count", [](uint32_t g, uint32_t) { return DevTrOutGetId(g, DevTrGetOutputCount(g)); }, 0,
         MARLIX_STATUS_INVALID_OUTPUT},
        {"host inputs", [](uint32_t, uint32_t h) -> uint32_t { return DevTrGetInputCount(h); }, 0,
         MARLIX_STATUS_NOT_SUPPORTED},
        {"host outputs", [](uint32_t, uint32_t h) -> uint32_t { return DevTrGetOutputCount(h); }, 0,
         MARLIX_STATUS_NOT_SUPPORTED},
        {"host index", [](uint32_t, uint32_t h) -> uint32_t { return DevTrGetOutputIndexById(h, 2); }, kNone,
         MARLIX_STATUS_NOT_SUPPORTED},
        {"host kind",
         [](uint32_t, uint32_t h) -> uint32_t { return static_cast<uint32_t>(DevTrInGetKind(h, 0)); }, 0,
         MARLIX_STATUS_NOT_SUPPORTED},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.call(generator, host), row.result) << row.what;
        EXPECT_EQ(LibGetLastStatus(), row.status) << row.what;
    }
}

TEST_F(TriggerFunctions, OutputEventsAndTrigger) {
    // The output offers bits 2 and 5. With bit 2 chosen a manual trigger is refused as not
    // supported; once bit 5 is chosen and the output enabled, it succeeds.
    EXPECT_EQ(DevTrOutGetEvents(generator, 0), 0b100100u);
    EXPECT_EQ(DevTrOutSetEvent(generator, 0, 1u << 2), 1u << 2);
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_SUCCESS);
    EXPECT_FALSE(DevTrOutTrigger(generator, 0));
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_NOT_SUPPORTED);

    // Bits 3 and 6 are not offered, and 0b100100 asks for both offered events at once. After each
    // refusal the event set before, bit 2, is returned.
    for (const uint64_t refused : {uint64_t{1} << 3, uint64_t{0b100100}, uint64_t{1} << 6}) {
        EXPECT_EQ(DevTrOutSetEvent(generator, 0, refused), 1u << 2) << refused;
        EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_INVALID_VALUE) << refused;
    }

    EXPECT_EQ(DevTrOutSetEvent(generator, 0, 1u << 5), 1u << 5);
    EXPECT_TRUE(DevTrOutSetEnabled(generator, 0, 1));
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_SUCCESS);
    EXPECT_TRUE(DevTrOutTrigger(generator, 0));
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_SUCCESS);
}

TEST_F(TriggerFunctions, NamesThroughAShortBufferReturnTheFullLength) {
    // The call is told of two bytes only, so the third shows whether it writes past them. It
    // returns the full length, 4, and fills both bytes with characters, leaving no terminator. A
    // null buffer of size 0 just asks for the length.
    char buffer[3] = {'x', 'x', 'x'};
    EXPECT_EQ(DevTrInGetName(generator, 0, buffer, 2), 4u);
    EXPECT_EQ(std::string(buffer, 2), "EX");
    EXPECT_EQ(buffer[2], 'x');
    EXPECT_EQ(DevTrOutGetName(generator, 0, nullptr, 0), 4u);
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_SUCCESS);
}

}  // namespace
