/*
 * Checks how a device list item counts its open front objects per device type and tells listeners
 * when a type's openness changes. Each test opens types on a FakeItem, releases them through
 * decrementOpenCount or a destroy callback, and compares the counts with the types logged by a
 * can-open callback. The release must pair with a successful open, because the count decides both
 * whether an exclusive open is granted and whether a notification is due.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "device_test_support.h"

using namespace Marlix;
using namespace device_test;

namespace {

struct CanOpenLog {
    std::vector<uint32_t> types;
};

// The cast is unchecked, so data must be the CanOpenLog that was registered together with this
// function.
void recordCanOpen(void* data, AbstractDeviceListItem*, uint32_t type) {
    static_cast<CanOpenLog*>(data)->types.push_back(type);
}

TEST(DeviceListItemTest, IdentityAndTypesComeFromTheFirstPresentHardware) {
    ObjectRef<FakeItem> both(new FakeItem(500, true, true));
    EXPECT_EQ(both->serialNumber(), 500u);
    EXPECT_EQ(both->productId(), 7u);
    EXPECT_EQ(both->name(), "VK7");
    EXPECT_EQ(both->types(), 3u);
    // hasType takes a type's index while types() returns a mask: the generator has index 1 and
    // mask 1 << 1 = 2. Mask 3 holds indexes 0 and 1, so 2 and 3 are absent.
    EXPECT_FALSE(both->hasType(2));
    EXPECT_FALSE(both->hasType(3));
    ObjectRef<FakeItem> generatorOnly(new FakeItem(501, false, true));
    EXPECT_EQ(generatorOnly->types(), 2u);
    EXPECT_FALSE(generatorOnly->openOscilloscope(true));
}

TEST(DeviceListItemTest, GeneratorOpensOnceUntilItsFrontObjectDies) {
    ObjectRef<FakeItem> item(new FakeItem(1, true, true));
    CanOpenLog log;
    item->canOpenChangedCallbacks().add(&recordCanOpen, &log);
    EXPECT_TRUE(item->openGenerator());
    EXPECT_FALSE(item->openGenerator());
    EXPECT_EQ(item->openCount(kDeviceTypeGenerator), 1);

    // The front object's destroy callback gives the type back.
    AbstractDeviceListItem::generatorDestroyedCallback(new WeakObjectRef<AbstractDeviceListItem>(item.get()),
                                                       nullptr);
    EXPECT_EQ(item->openCount(kDeviceTypeGenerator), 0);
    EXPECT_TRUE(item->openGenerator());
    // One entry each for the open, the release and the reopening; the refused second open logs
    // nothing.
    const std::vector<uint32_t> expected = {1, 1, 1};
    EXPECT_EQ(log.types, expected);
}

TEST(DeviceListItemTest, ReopenedOscilloscopeNotifiesOnlyAtTheEdges) {
    ObjectRef<FakeItem> item(new FakeItem(1, true, false));
    CanOpenLog log;
    item->canOpenChangedCallbacks().add(&recordCanOpen, &log);
    EXPECT_TRUE(item->openOscilloscope(false));
    EXPECT_FALSE(item->openOscilloscope(false));
    // Passing true allows a further open of a type already in use, where false was refused. The
    // count goes from 1 to 2 without a notification, as only 0 to 1 and 1 to 0 are edges.
    EXPECT_TRUE(item->openOscilloscope(true));
    EXPECT_EQ(item->openCount(kDeviceTypeOscilloscope), 2);
    EXPECT_EQ(log.types.size(), 1u);
    item->decrementOpenCount(kDeviceTypeOscilloscope);
    EXPECT_EQ(log.types.size(), 1u);
    item->decrementOpenCount(kDeviceTypeOscilloscope);
    EXPECT_EQ(log.types.size(), 2u);
    EXPECT_EQ(item->openCount(kDeviceTypeOscilloscope), 0);
}

TEST(DeviceListItemTest, CountersNeitherWrapNorGoBelowZero) {
    ObjectRef<FakeItem> item(new FakeItem(1, true, false));
    CanOpenLog log;
    item->canOpenChangedCallbacks().add(&recordCanOpen, &log);
    // 300 is past the 255 an 8-bit counter can hold; such a counter would show 300 - 256 = 44.
    for (int i = 0; i < 300; ++i)
        ASSERT_TRUE(item->openOscilloscope(true));
    EXPECT_EQ(item->openCount(kDeviceTypeOscilloscope), 300);
    for (int i = 0; i < 300; ++i)
        item->decrementOpenCount(kDeviceTypeOscilloscope);
    // One release more than there were opens: the count stays at 0 and the log stays at its two
    // edges.
    item->decrementOpenCount(kDeviceTypeOscilloscope);
    EXPECT_EQ(item->openCount(kDeviceTypeOscilloscope), 0);
    EXPECT_EQ(log.types.size(), 2u);
    EXPECT_TRUE(item->openOscilloscope(false));
}

TEST(DeviceListItemTest, FrontObjectOutlivingItsItemCountsNothing) {
    // Allocated outside the block because the destroy callback takes ownership of it and must run
    // after the item is gone.
    auto* weak = new WeakObjectRef<AbstractDeviceListItem>();
    {
        ObjectRef<FakeItem> item(new FakeItem(1, true, false));
        ASSERT_TRUE(item->openOscilloscope(false));
        *weak = WeakObjectRef<AbstractDeviceListItem>(item.get());
    }
    EXPECT_TRUE(weak->expired());
    // Frees the weak reference; the sanitizers see a double free or leak.
    AbstractDeviceListItem::oscilloscopeDestroyedCallback(weak, nullptr);
}

}  // namespace
