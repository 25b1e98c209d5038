// VK1 and VK2 instruments of the shipped scenarios combined through the C interface: the library
// serves them in-process with its own device source and product table, and builds the VK12
// combined instrument from the oscilloscope handles the caller names.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "scenarioapi.h"

namespace modelapi::vk12api {
namespace {

constexpr uint32_t kVk1First = 13001;
constexpr uint32_t kVk1Second = 13002;
constexpr uint32_t kVk2 = 15001;
constexpr uint32_t kVk2d = 20001;
constexpr uint32_t kVk7 = 27001;
// Both combining tests put 13001 first and expect this number with different partners, 10000000 +
// 13001 = 10013001.
constexpr uint32_t kCombined = 10013001;

// The instruments of the shipped files on one bus, in the files' order.
Emulator::Scenario joinedScenarios(std::initializer_list<const char*> files) {
    Emulator::Scenario joined;
    for (const char* file : files) {
        // Only instruments and cables are carried over from each part; the joined scenario keeps
        // its defaults for the rest.
        const Emulator::Scenario part = Marlix::Testing::shippedScenario(file);
        joined.instruments.insert(joined.instruments.end(), part.instruments.begin(), part.instruments.end());
        joined.cables.insert(joined.cables.end(), part.cables.begin(), part.cables.end());
    }
    return joined;
}

// Runs the library on several shipped scenarios at once and keeps the handles a test opens, so
// that they are closed even when an assertion ends the test early.
class Vk12Api : public ScenarioApi {
  protected:
    // The served scenario must stand before LibInit and LstUpdate, or the listing would not find
    // its instruments. A wrong count ends only this helper, not the test that called it.
    void plugAll(std::initializer_list<const char*> files, uint32_t expected) {
        served = std::make_unique<Marlix::Testing::ServedScenario>(joinedScenarios(files));
        LibInit();
        LstUpdate();
        ASSERT_EQ(LstGetCount(), expected);
    }

    // A failed open is reported without ending the test, and its 0 is recorded and returned like
    // any other handle.
    uint32_t openBySerial(uint32_t serialNumber) {
        const uint32_t handle = LstOpenOscilloscope(MARLIX_IDKIND_SERIAL_NUMBER, serialNumber);
        EXPECT_NE(handle, 0u) << serialNumber << ": " << LibGetLastStatusStr();
        opened.push_back(handle);
        return handle;
    }

    void TearDown() override {
        // Handles are closed before the base class tears down. They include those whose object
        // went when the combination was made: the first test leaves six here, three from before it
        // and three from after.
        for (const uint32_t handle : opened)
            ObjClose(handle);
        ScenarioApi::TearDown();
    }

    std::vector<uint32_t> opened;
};

TEST_F(Vk12Api, TwoVk1AndAVk2CombineIntoOneRemovableOscilloscope) {
    plugAll({"vk1-pair-ext1.ini", "vk2.ini"}, 3);
    // The braces open the instruments from left to right, and the contained serial numbers are
    // later expected in this same order.
    const uint32_t handles[] = {openBySerial(kVk1First), openBySerial(kVk1Second), openBySerial(kVk2)};
    ASSERT_EQ(LstCreateCombinedDevice(handles, 3), kCombined) << LibGetLastStatusStr();
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_SUCCESS);
    EXPECT_EQ(LstGetCount(), 4u) << "the members stay listed beside it";
    EXPECT_EQ(LstDevGetProductId(MARLIX_IDKIND_SERIAL_NUMBER, kCombined), 2u);
    for (const uint32_t handle : handles) {
        // The returned frequency does not matter; the call is made for the status it leaves, which
        // shows that the member's handle died with the combination.
        ScpGetSampleFrequency(handle);
        EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_OBJECT_GONE);
    }
    // One place more than the three members, so the returned count is not simply the size of the
    // buffer.
    uint32_t contained[4] = {};
    EXPECT_EQ(LstDevGetContainedSerialNumbers(MARLIX_IDKIND_SERIAL_NUMBER, kCombined, contained, 4), 3u);
    EXPECT_EQ(std::vector<uint32_t>(contained, contained + 3), (std::vector<uint32_t>{kVk1First, kVk1Second, kVk2}));

    const uint32_t combined = LstOpenOscilloscope(MARLIX_IDKIND_SERIAL_NUMBER, kCombined);
    ASSERT_NE(combined, 0u) << LibGetLastStatusStr();
    // The VK1s' generator inputs, three each; nothing of their "EXT 1" inputs nor of the VK2.
    EXPECT_EQ(DevTrGetInputCount(combined), 6u);
    // The top byte tells the VK1s apart and the last digit their inputs. A lone VK1 has its
    // generator start at 0x200000, so the first one's becomes 0x01000000 + 0x200000 = 0x01200000.
    const uint32_t ids[] = {0x01200000, 0x01200001, 0x01200002, 0x02200000, 0x02200001, 0x02200002};
    for (uint16_t i = 0; i < 6; ++i)
        EXPECT_EQ(DevTrInGetId(combined, i), ids[i]) << i;
    char name[64] = {};
    DevTrInGetName(combined, 0, name, sizeof name);
    EXPECT_NE(std::string(name).find("(13001).Generator start"), std::string::npos) << name;

    // Removal is refused while the oscilloscope is open, so the same call succeeds only after
    // ObjClose. The list then drops from four to three.
    LstRemoveDevice(kCombined);
    EXPECT_NE(LibGetLastStatus(), MARLIX_STATUS_SUCCESS) << "removed while its oscilloscope is open";
    ObjClose(combined);
    LstRemoveDevice(kCombined);
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_SUCCESS) << LibGetLastStatusStr();
    EXPECT_EQ(LstGetCount(), 3u);
    for (const uint32_t serialNumber : {kVk1First, kVk1Second, kVk2})
        EXPECT_NE(openBySerial(serialNumber), 0u) << "on its own again";
}

TEST_F(Vk12Api, CreateAndOpenHandsBackTheCombinedOscilloscopeOfAVk1AndAVk2d) {
    plugAll({"vk1.ini", "vk2d.ini"}, 2);
    const uint32_t handles[] = {openBySerial(kVk1First), openBySerial(kVk2d)};
    const uint32_t combined = LstCreateAndOpenCombinedDevice(handles, 2);
    ASSERT_NE(combined, 0u) << LibGetLastStatusStr();
    // This handle did not come from openBySerial, so it is recorded by hand for TearDown to close.
    opened.push_back(combined);
    EXPECT_NE(ObjGetInterfaces(combined) & MARLIX_INTERFACE_OSCILLOSCOPE, 0u);
    EXPECT_EQ(LstDevGetProductId(MARLIX_IDKIND_SERIAL_NUMBER, kCombined), 2u);
    EXPECT_EQ(ScpGetChannelCount(combined), 6u) << "two of the VK1, four of the VK2D";
}

TEST_F(Vk12Api, AVk7AmongVk1HandlesBuildsNothing) {
    plugAll({"vk1-pair-ext1.ini", "vk7.ini"}, 3);
    // The VK7 stands between two usable VK1s, so the refusal must spare the handle before it as
    // well as the one after it.
    const uint32_t handles[] = {openBySerial(kVk1First), openBySerial(kVk7), openBySerial(kVk1Second)};
    EXPECT_EQ(LstCreateCombinedDevice(handles, 3), 0u);
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_INVALID_HANDLE);
    EXPECT_EQ(LstGetCount(), 3u);
    for (const uint32_t handle : handles) {
        // The same call reports MARLIX_STATUS_OBJECT_GONE after a successful combination; success
        // here shows that the refused one took no member over.
        ScpGetSampleFrequency(handle);
        EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_SUCCESS) << "still its own instrument's";
    }
}

}  // namespace
}  // namespace modelapi::vk12api
