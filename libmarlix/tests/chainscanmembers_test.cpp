// The chain scan over a device list of two fake instruments joined by one cable, one of which is
// unplugged while the scan traces the chain.
#include "core/chainscan.h"
#include "combinedvk78support.h"
#include "core/devicelist.h"
#include "core/devicelistitemcombinedoscilloscope.h"
#include "hardware/combidetect.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <utility>

namespace Marlix {
namespace {

using namespace CombinedVK78Test;

// Which lines each end of one cable drives high; end 0's line 1 is joined to end 1's line 0.
using CableLevels = std::array<std::array<bool, 2>, 2>;

class CableEnd final : public AbstractCombiDetect {
  public:
    CableEnd(std::shared_ptr<CableLevels> levels, std::size_t end, std::function<void()> onSensed)
        : levels_(std::move(levels)), end_(end), onSensed_(std::move(onSensed)) {}

    bool senseLine(std::uint32_t line) override {
        (*levels_)[end_][line] = false;
        const std::uint32_t cabled = end_ == 0 ? 1 : 0;
        const bool high = line == cabled && (*levels_)[1 - end_][1 - cabled];
        if (high && onSensed_)
            std::exchange(onSensed_, nullptr)();
        return high;
    }
    void setChainEnd(bool) override {}
    void driveLine(std::uint32_t line, bool level) override { (*levels_)[end_][line] = level; }

  private:
    std::shared_ptr<CableLevels> levels_;
    std::size_t end_;
    std::function<void()> onSensed_;
};

// A plugged instrument as the list holds it: its death marks its oscilloscope removed, as an
// unplugged instrument's transport does.
class PluggedMember final : public AbstractDeviceListItem {
  public:
    explicit PluggedMember(const ObjectRef<ChainMember>& oscilloscope) : AbstractDeviceListItem(false) {
        setHardware(ObjectRef<AbstractHardwareOscilloscope>(oscilloscope), nullptr, nullptr);
        updateInfoFromHardware();
    }

  protected:
    ~PluggedMember() override { oscilloscopeHardware()->markRemoved(); }
    void openInstrument() override {}
    void releaseHardware() override {}
};

// The scan finds the one that senses the other's line; that one, or the one the scan started
// from, is unplugged at that moment. Nothing is combined, and the instrument still plugged can be
// opened on its own.
TEST(ChainScanMembers, AnInstrumentUnpluggedWhileTheScanTracesItIsCombinedIntoNothing) {
    for (const std::size_t unplugged : {std::size_t{1}, std::size_t{0}}) {
        SCOPED_TRACE(unplugged);
        DeviceList list;
        const auto levels = std::make_shared<CableLevels>();
        std::array<ObjectRef<AbstractDeviceListItem>, 2> items;
        const auto unplug = [&] {
            list.removeItem(items[unplugged].get());
            items[unplugged] = nullptr;
        };
        const auto members = makeChain({ChainFamily::vk8, ChainFamily::vk8});
        members[0]->useCombiDetect(std::make_unique<CableEnd>(levels, 0, nullptr));
        members[1]->useCombiDetect(std::make_unique<CableEnd>(levels, 1, unplug));
        for (std::size_t i = 0; i < items.size(); ++i) {
            items[i] = ObjectRef<AbstractDeviceListItem>(new PluggedMember(members[i]));
            list.addItem(items[i]);
        }

        ChainScan(list).scanCombinations();

        const ObjectRef<AbstractDeviceListItem>& plugged = items[1 - unplugged];
        std::lock_guard lock(list.mutex());
        ASSERT_EQ(list.items().size(), 1u);
        EXPECT_EQ(list.items().front(), plugged);
        EXPECT_EQ(plugged->openCount(kDeviceTypeOscilloscope), 0);
    }
}

}  // namespace
}  // namespace Marlix
