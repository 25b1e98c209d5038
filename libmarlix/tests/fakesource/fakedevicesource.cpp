/*
 * Keeps a record of the fake instruments plugged in and turns it into items of the library's
 * device list. Test controls such as plug and unplug change present_ and, while the library is
 * initialised, the list too; the library's scan shares addMissing with plug. Failures are one-shot
 * flags: a control sets one, and the next hand-out of hardware or the next combined item clears
 * it. Where both locks are needed, the list's mutex is taken first and mutex_ second.
 */
#include "fakedevicesource.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <stdexcept>

#include "api/library.h"
#include "fakecombineditem.h"
#include "passthroughblockmode.h"

namespace Marlix::Fakes {
namespace {

// The device list, locked, while the library is initialised. A test's control call must not change
// the thread's last status, which the uninitialised library's answer would.
class LockedListWhileInitialised {
  public:
    // An uninitialised library is not asked for its list, and a use that tests false leaves lock_
    // without a mutex. get() gives null in both cases, which callers take as no list to change.
    LockedListWhileInitialised() {
        if (!Api::isLibraryInitialized())
            return;
        use_.emplace();
        if (*use_)
            lock_ = std::unique_lock((*use_)->mutex());
    }
    DeviceList* get() const { return use_ && *use_ ? &**use_ : nullptr; }

  private:
    std::optional<Api::DeviceListUse> use_;
    // Declared after use_ so that it is destroyed first: the list's mutex is released before the
    // use of the list ends.
    std::unique_lock<std::recursive_mutex> lock_;
};

std::vector<FakeInstrumentEntry> instrumentsOfTheSetting() {
    const char* setting = std::getenv("LIBMARLIX_FAKE_DEVICES");
    // A string_view must not be built from a null pointer, so an unset variable is passed on as
    // empty text.
    return parseFakeInstruments(setting != nullptr ? setting : "");
}

}  // namespace

FakeDeviceSource::FakeDeviceSource() : configured_(instrumentsOfTheSetting()), present_(configured_) {}

FakeDeviceSource& FakeDeviceSource::current() {
    auto* source = dynamic_cast<FakeDeviceSource*>(&Api::deviceSource());
    if (source == nullptr)
        throw std::logic_error("the library was not linked with the fake device source");
    return *source;
}

// The cast passes over items of other types, such as combined instruments, even when their serial
// number matches.
ObjectRef<FakeInstrument> FakeDeviceSource::findInList(const DeviceList& list, uint32_t serialNumber) {
    for (const ObjectRef<AbstractDeviceListItem>& item : list.items()) {
        auto* instrument = dynamic_cast<FakeInstrument*>(item.get());
        if (instrument != nullptr && instrument->serialNumber() == serialNumber)
            return ObjectRef<FakeInstrument>(instrument);
    }
    return nullptr;
}

// The list's mutex is held from the lookup to the addition, so a repeated scan finds the items of
// the earlier one and adds no duplicates.
void FakeDeviceSource::addMissing(DeviceList& list) {
    std::lock_guard listLock(list.mutex());
    // Copied so that mutex_ is free again while the items are built and added.
    std::vector<FakeInstrumentEntry> present;
    {
        std::lock_guard lock(mutex_);
        present = present_;
    }
    for (const FakeInstrumentEntry& offered : present) {
        if (!findInList(list, offered.serialNumber))
            list.addItem(ObjectRef<AbstractDeviceListItem>(new FakeInstrument(offered, failNextBuild_)));
    }
}

bool FakeDeviceSource::plug(const FakeInstrumentEntry& offered) {
    // Taken before mutex_ to keep the lock order. The list's mutex is recursive, so addMissing can
    // lock it again on this thread.
    const LockedListWhileInitialised use;
    DeviceList* list = use.get();
    bool watching = false;
    {
        std::lock_guard lock(mutex_);
        const bool known = std::any_of(present_.begin(), present_.end(), [&](const FakeInstrumentEntry& other) {
            return other.serialNumber == offered.serialNumber;
        });
        if (known)
            return false;
        present_.push_back(offered);
        watching = watching_;
    }
    // mutex_ must be released by now, since addMissing locks it and a std::mutex is not recursive.
    // Without a watch the entry stays in present_ until the next scan.
    if (list != nullptr && watching)
        addMissing(*list);
    return true;
}

// Leaves the record first, so that a later scan does not bring the instrument back, then the list.
// True when either of them held it.
bool FakeDeviceSource::unplug(uint32_t serialNumber) {
    const LockedListWhileInitialised use;
    DeviceList* list = use.get();
    bool wasPresent = false;
    {
        std::lock_guard lock(mutex_);
        wasPresent = std::erase_if(present_, [serialNumber](const FakeInstrumentEntry& offered) {
                         return offered.serialNumber == serialNumber;
                     }) != 0;
    }
    if (list == nullptr)
        return wasPresent;
    // As the hot-plug handler does: erased under the list's mutex.
    const auto& items = list->items();
    for (std::size_t position = 0; position < items.size(); ++position) {
        if (dynamic_cast<FakeInstrument*>(items[position].get()) != nullptr &&
            items[position]->serialNumber() == serialNumber) {
            // The loop ends with the erasure, since its positions may no longer fit the list.
            list->eraseItem(position);
            return true;
        }
    }
    return wasPresent;
}

ObjectRef<FakeInstrument> FakeDeviceSource::instrument(uint32_t serialNumber) const {
    const LockedListWhileInitialised use;
    return use.get() != nullptr ? findInList(*use.get(), serialNumber) : nullptr;
}

bool FakeDeviceSource::raise(uint32_t serialNumber, uint32_t eventId, uint32_t value) {
    // The list is unlocked again once instrument() returns; the reference keeps the item alive if
    // it is unplugged meanwhile.
    const ObjectRef<FakeInstrument> found = instrument(serialNumber);
    if (!found)
        return false;
    // Only the safe ground error uses value, cut to 16 bits; for other events it is dropped.
    if (eventId == kHardwareEventSafeGroundError)
        found->oscilloscope()->raiseSafeGroundError(static_cast<uint16_t>(value));
    else
        found->oscilloscope()->raise(eventId);
    return true;
}

void FakeDeviceSource::failNextBuild() {
    // The flag is shared with the instruments addMissing creates. Whichever hands out hardware
    // first clears it, so one call fails one build.
    failNextBuild_->store(true);
}

void FakeDeviceSource::failNextCombination() {
    failNextCombination_.store(true);
}

// Sets back the record and the two flags. The list, the watch and the combined serial numbers stay
// as they are; the next scan adds configured instruments the list lacks.
void FakeDeviceSource::reset() {
    std::lock_guard lock(mutex_);
    present_ = configured_;
    failNextBuild_->store(false);
    failNextCombination_.store(false);
}

int32_t FakeDeviceSource::scanUsbDevices(DeviceList& list) {
    addMissing(list);
    return 0;
}

void FakeDeviceSource::installUsbHotPlug(DeviceList& /*list*/) {
    std::lock_guard lock(mutex_);
    // Adds nothing by itself: from now on plug puts a new instrument into the list at once.
    watching_ = true;
}

void FakeDeviceSource::removeUsbDeviceNotifications() {
    std::lock_guard lock(mutex_);
    watching_ = false;
}

// Fake instruments have no combination lines.
void FakeDeviceSource::updateCombinedDevices(DeviceList& /*list*/) {}
void FakeDeviceSource::scanCombinations() {}

ObjectRef<AbstractHardwareOscilloscope> FakeDeviceSource::wrapInVirtualBlockMode(
    const ObjectRef<AbstractHardwareOscilloscope>& streamOnly) {
    // The verifier is the way to the instrument's BuildFailure. Sharing it lets a failure armed
    // when the instrument was opened strike the front object built on the wrapper.
    const auto* verify = dynamic_cast<const BuildFailingScopeVerify*>(streamOnly->getOscilloscopeVerify());
    if (verify == nullptr)
        return nullptr;
    const std::shared_ptr<BuildFailure> failure = verify->failure();
    return ObjectRef<AbstractHardwareOscilloscope>(new PassThroughBlockMode(
        streamOnly, [&failure](PassThroughBlockMode& wrapper) { describeFakeScope(wrapper, 0, failure); }));
}

bool FakeDeviceSource::isVK1OrVK2Hardware(const AbstractHardwareOscilloscope& oscilloscope) {
    const uint32_t productId = oscilloscope.getDeviceInfo().productId;
    // productIdOfModel gives an optional, and an empty one equals no number. The ids that match
    // are 13, 15 and 20.
    return productId == productIdOfModel("VK1") || productId == productIdOfModel("VK2") ||
           productId == productIdOfModel("VK2D");
}

ObjectRef<AbstractDeviceListItem> FakeDeviceSource::createCombinedOscilloscopeItem(
    const std::vector<ObjectRef<AbstractHardwareOscilloscope>>& members) {
    // The first combined item gets 900001, the next 900002. The flag is cleared before the
    // constructor runs, so a failed build uses up its number and the following one succeeds.
    return ObjectRef<AbstractDeviceListItem>(
        new FakeCombinedItem(nextCombinedSerialNumber_++, members, failNextCombination_.exchange(false)));
}

std::optional<std::vector<ObjectRef<AbstractHardwareOscilloscope>>> FakeDeviceSource::combinedMembers(
    const AbstractDeviceListItem& item) {
    const auto* combined = dynamic_cast<const FakeCombinedItem*>(&item);
    // No value means the item is not a combined one, which differs from a combined item with an
    // empty member list.
    if (combined == nullptr)
        return std::nullopt;
    return combined->members();
}

}  // namespace Marlix::Fakes
