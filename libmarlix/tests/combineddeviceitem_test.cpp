// The combined oscilloscope's list item and the routine that builds one from member instruments of
// a device list: open counts, removal in both directions, and front objects on the members.
#include "core/combineddeviceitem.h"
#include "base/exceptions.h"
#include "combinedtestsupport.h"
#include "core/devicelist.h"
#include "core/devicelistitemcombinedoscilloscope.h"
#include "device_test_support.h"
#include "objectfate.h"
#include "watchdog.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace Marlix {
namespace {

using namespace CombinedTest;
using device_test::FakeItem;
using device_test::FakeItemDescription;
using device_test::TestDevice;

using Factory = DeviceListItemCombinedOscilloscope::HardwareFactory;

// Gives the factory that the item calls to build its hardware from the member list; tests that
// need a failing build pass their own instead.
Factory baseFactory() {
    return [](const CombinedMemberList& members) -> ObjectRef<AbstractHardwareOscilloscopeCombined> {
        return buildCombined<BaseCombined>(members);
    };
}

// Holds a device list with two fake instruments and the member list taken from their hardware. The
// higher serial number comes first, so a test can tell chain order from serial number order.
class CombinedDeviceItem : public ::testing::Test {
  protected:
    CombinedDeviceItem() {
        for (const std::uint32_t serial : {50002u, 50001u}) {
            memberItems.emplace_back(new FakeItem(FakeItemDescription{.serialNumber = serial}));
            list.addItem(memberItems.back());
            members.emplace_back(memberItems.back()->oscilloscopeHardware());
        }
    }
    // Empties the list while the items and members are still alive, since the fields are destroyed
    // only after this body has run.
    ~CombinedDeviceItem() override { list.removeAll(); }

    // Runs the routine under test with a builder that wraps the members in a combined item and an
    // accessor that lends it the list. The accessor's true says that the list was there and the
    // body ran; ListGoneBeforeAddingGivesEverythingBack returns false instead.
    ObjectRef<AbstractDeviceListItem> combine(Factory factory = baseFactory()) {
        return addCombinedDeviceItem(
            members,
            [&](const CombinedMemberList& combined) {
                return ObjectRef<AbstractDeviceListItem>(
                    new DeviceListItemCombinedOscilloscope(combined, factory, true));
            },
            [&](const std::function<void(DeviceList&)>& body) {
                body(list);
                return true;
            });
    }

    // A front object on a member as the interface builds one: the open counted, then the object.
    TestDevice* openMember(std::size_t index) {
        // The open is refused with an empty reference while the member is counted as open
        // elsewhere, for instance by a combined item. The null result then tells the caller that
        // no front object was built.
        const ObjectRef<AbstractHardwareOscilloscope> hardware = memberItems[index]->openOscilloscope(false);
        if (!hardware) {
            return nullptr;
        }
        // The object is handed out without an owner; the caller has to put it into an ObjectRef.
        // FrontObjectsOnMembersReportGone delays that step on purpose.
        return new TestDevice(ObjectRef<AbstractHardware>(hardware));
    }

    bool inList(const AbstractDeviceListItem* item) {
        // The list's mutex is held for the whole walk, because the list's own worker may use the
        // items at the same time.
        std::lock_guard lock(list.mutex());
        for (const auto& entry : list.items()) {
            if (entry.get() == item) {
                return true;
            }
        }
        return false;
    }

    DeviceList list;
    std::vector<ObjectRef<FakeItem>> memberItems;
    CombinedMemberList members;
};

// An exception from the hardware factory stays inside the item: combine still returns an item that
// is in the list, but it has no oscilloscope and does not report the type.
// EInvalidVK78CombinedDevice sets error code 4, another exception leaves it at 0.
TEST_F(CombinedDeviceItem, FactoryFailuresLeaveTheItemWithoutOscilloscope) {
    struct Case {
        const char* what;
        std::function<void()> fail;
        std::int32_t errorCode;
    };
    const Case cases[] = {
        {"invalid VK78 combination", [] { throw EInvalidVK78CombinedDevice(); }, 4},
        {"any other failure", [] { throw std::runtime_error("no"); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto item =
            combine([&](const CombinedMemberList&) -> ObjectRef<AbstractHardwareOscilloscopeCombined> {
                c.fail();
                // Not reached, as both cases throw; it is there for the lambda's return type.
                return nullptr;
            });
        ASSERT_TRUE(item);
        EXPECT_TRUE(inList(item.get()));
        EXPECT_EQ(item->errorCode(), c.errorCode);
        EXPECT_FALSE(item->oscilloscopeHardware());
        EXPECT_FALSE(item->hasType(kDeviceTypeOscilloscope));
        // Removing the item releases the members, so the next case can combine the same two again.
        list.removeItem(item.get());
    }
}

TEST_F(CombinedDeviceItem, InvalidSerialNumbersGiveNoOscilloscope) {
    // Replaces the fixture's members by a pair whose lowest serial number is 0. The combined
    // constructor rejects that with a plain runtime_error, so the item ends up with error code 0
    // like the second case above.
    list.removeAll();
    memberItems.clear();
    members.clear();
    for (const std::uint32_t serial : {0u, 7u}) {
        memberItems.emplace_back(new FakeItem(FakeItemDescription{.serialNumber = serial}));
        list.addItem(memberItems.back());
        members.emplace_back(memberItems.back()->oscilloscopeHardware());
    }
    const auto item = combine();
    EXPECT_FALSE(item->oscilloscopeHardware());
    EXPECT_EQ(item->errorCode(), 0);
}

TEST_F(CombinedDeviceItem, TheItemStandsForTheCombinedInstrument) {
    const auto item = combine();
    ASSERT_TRUE(item);
    EXPECT_TRUE(inList(item.get()));
    // The lowest member's serial number plus 10'000'000: 50001 gives 10'050'001, although 50002 is
    // first in the chain. The member list below keeps the given order and is not sorted.
    EXPECT_EQ(item->serialNumber(), 10'050'001u);
    EXPECT_EQ(item->productId(), PRODUCT_ID_COMBINED);
    EXPECT_EQ(item->name(), "Combined Instrument");
    EXPECT_TRUE(item->isRemovable());
    const auto& combinedMembers = static_cast<DeviceListItemCombinedOscilloscope&>(*item).getMembers();
    ASSERT_EQ(combinedMembers.size(), 2u);
    EXPECT_EQ(combinedMembers[0].get(), members[0].get());
    EXPECT_EQ(combinedMembers[1].get(), members[1].get());
    // While it lives the members cannot be opened on their own.
    for (const auto& memberItem : memberItems) {
        EXPECT_EQ(memberItem->openCount(kDeviceTypeOscilloscope), 1);
        EXPECT_FALSE(memberItem->openOscilloscope(false));
    }
}

// Covers three moments at which a front object can come to exist on a member: before the routine
// starts, before it but without an owner until the end, and in the middle of the removal walk.
// Each of them must report itself removed, or it would go on using an instrument that now belongs
// to the combination.
TEST_F(CombinedDeviceItem, FrontObjectsOnMembersReportGone) {
    const ObjectRef<TestDevice> before(openMember(0));
    ASSERT_TRUE(before);
    // Built on the member before the routine counts it, owned only after the removal walk passed.
    TestDevice* const overlapping = openMember(1);
    ASSERT_NE(overlapping, nullptr);
    // Built during the walk: the member is already marked, the walk has passed.
    TestDevice* duringWalk = nullptr;
    struct Build {
        TestDevice** out;
        AbstractHardwareOscilloscope* hardware;
    } build{&duringWalk, members[0].get()};
    const ObjectCallback buildDuringWalk = [](void* data, AbstractRefCountObject*) {
        auto* b = static_cast<Build*>(data);
        // Builds one object at most, even if the callback is called again, so the pointer checked
        // below is not overwritten and lost.
        if (*b->out == nullptr) {
            *b->out = new TestDevice(ObjectRef<AbstractHardware>(b->hardware));
        }
    };
    // The callback runs as part of the member's removal notification, which places the new object
    // inside the walk.
    members[0]->removedCallbacks().add(buildDuringWalk, static_cast<void*>(&build));

    const auto item = combine();
    ASSERT_TRUE(item && item->oscilloscopeHardware());
    EXPECT_TRUE(before->isRemoved());
    const ObjectRef<TestDevice> late(overlapping);
    EXPECT_TRUE(late->isRemoved());
    ASSERT_NE(duringWalk, nullptr);
    const ObjectRef<TestDevice> walked(duringWalk);
    EXPECT_TRUE(walked->isRemoved());
    // The combined instrument itself is built on the members and lives.
    EXPECT_FALSE(item->oscilloscopeHardware()->isRemoved());
    // The callback points at a local variable, so it has to be unhooked before the test returns;
    // the fixture's destructor still removes items from the list.
    members[0]->removedCallbacks().remove(buildDuringWalk, static_cast<const void*>(&build));
}

TEST_F(CombinedDeviceItem, RemovingTheItemGivesTheMembersBack) {
    auto item = combine();
    // This reference keeps the combined hardware alive beyond its item, so that its removed state
    // can still be read at the end.
    const ObjectRef<AbstractHardwareOscilloscope> hardware = item->oscilloscopeHardware();
    const ObjectRef<TestDevice> onCombined(new TestDevice(ObjectRef<AbstractHardware>(hardware)));
    Testing::ObjectFate itemFate;
    // Following starts while the item is alive; the counter then shows its destruction without the
    // test holding a reference that would prevent it.
    itemFate.follow(*item);
    list.removeItem(item.get());
    EXPECT_FALSE(inList(item.get()));
    item = nullptr;
    // The list's worker may still hold the item from a look at the list taken before the removal.
    ASSERT_TRUE(waitUntil([&] { return itemFate.destroyed.load() == 1; }));
    EXPECT_TRUE(hardware->isRemoved());
    EXPECT_TRUE(onCombined->isRemoved());
    for (std::size_t i = 0; i < memberItems.size(); ++i) {
        EXPECT_EQ(memberItems[i]->openCount(kDeviceTypeOscilloscope), 0);
        EXPECT_FALSE(members[i]->isContained());
        const ObjectRef<TestDevice> reopened(openMember(i));
        // Opening succeeds only because the count is back at 0, and the new front object must not
        // inherit the removed state of the combination.
        ASSERT_TRUE(reopened);
        EXPECT_FALSE(reopened->isRemoved());
    }
}

TEST_F(CombinedDeviceItem, UnpluggedMemberRemovesTheCombinedInstrument) {
    const auto item = combine();
    const ObjectRef<AbstractHardwareOscilloscope> hardware = item->oscilloscopeHardware();
    // Removal also travels upwards: losing one member marks the combined hardware and its item as
    // removed and takes the item out of the list. All of it has happened when this call returns,
    // so nothing is waited for.
    memberItems[1]->markHardwareRemoved();
    EXPECT_TRUE(hardware->isRemoved());
    EXPECT_TRUE(item->isRemoved());
    EXPECT_FALSE(inList(item.get()));
}

TEST_F(CombinedDeviceItem, FailingBuilderGivesEveryCountBack) {
    // Unlike a failing hardware factory, whose exception the item absorbs, an exception from the
    // builder itself reaches the caller. The members must be open to single use again by then,
    // with counts at 0 and the contained mark cleared.
    EXPECT_THROW(addCombinedDeviceItem(
                     members,
                     [](const CombinedMemberList&) -> ObjectRef<AbstractDeviceListItem> {
                         throw std::runtime_error("no");
                     },
                     [&](const std::function<void(DeviceList&)>& body) {
                         body(list);
                         return true;
                     }),
                 std::runtime_error);
    for (std::size_t i = 0; i < memberItems.size(); ++i) {
        EXPECT_EQ(memberItems[i]->openCount(kDeviceTypeOscilloscope), 0);
        EXPECT_FALSE(members[i]->isContained());
        const ObjectRef<TestDevice> opened(openMember(i));
        ASSERT_TRUE(opened);
        EXPECT_FALSE(opened->isRemoved());
    }
}

TEST_F(CombinedDeviceItem, ListGoneBeforeAddingGivesEverythingBack) {
    int uses = 0;
    const auto item = addCombinedDeviceItem(
        members,
        [&](const CombinedMemberList& combined) {
            return ObjectRef<AbstractDeviceListItem>(
                new DeviceListItemCombinedOscilloscope(combined, baseFactory(), true));
        },
        [&](const std::function<void(DeviceList&)>& body) {
            // The first use of the list goes through and the second finds it gone, after the
            // combined item has been built. The routine then returns an empty reference and has to
            // undo the counts and marks it made.
            if (++uses > 1) {
                return false;
            }
            body(list);
            return true;
        });
    EXPECT_FALSE(item);
    for (std::size_t i = 0; i < memberItems.size(); ++i) {
        EXPECT_EQ(memberItems[i]->openCount(kDeviceTypeOscilloscope), 0);
        EXPECT_FALSE(members[i]->isContained());
        // A living combined instrument keeps one listener on each member, so a count of 0 shows
        // that its hardware has been taken down too.
        EXPECT_EQ(members[i]->listenerCount(), 0u);
    }
}

}  // namespace
}  // namespace Marlix
