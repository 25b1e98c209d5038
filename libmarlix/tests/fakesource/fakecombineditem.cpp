/*
 * Builds a removable item with an oscilloscope that keeps references to the member oscilloscopes
 * it was combined from. The base constructor sets up the oscilloscope through the callback, with
 * stream and block modes, before members_ is stored.
 */
#include "fakecombineditem.h"

#include <memory>
#include <stdexcept>
#include <utility>

#include "fakeinstrument.h"

namespace Marlix::Fakes {
namespace {

device_test::FakeItemDescription describeCombined(uint32_t serialNumber) {
    return device_test::FakeItemDescription{
        .serialNumber = serialNumber,
        .productId = PRODUCT_ID_COMBINED,
        .name = "Combined instrument",
        .nameShort = "Combi",
        .oscilloscope = true,
        .removable = true,
    };
}

}  // namespace

FakeCombinedItem::FakeCombinedItem(uint32_t serialNumber, std::vector<ObjectRef<AbstractHardwareOscilloscope>> members,
                                   bool failConstruction)
    : FakeItem(describeCombined(serialNumber),
               [](FakeOscilloscope* scope, FakeGenerator* /*generator*/, FakeI2CHost* /*i2cHost*/) {
                   describeFakeScope(*scope, (1u << kMeasureModeStream) | (1u << kMeasureModeBlock),
                                     std::make_shared<BuildFailure>());
               }),
      members_(std::move(members)) {
    // Thrown only after the base and members_ exist, so unwinding destroys both and releases the
    // member references.
    if (failConstruction)
        throw std::runtime_error("the fake combined instrument was told to fail its construction");
}

}  // namespace Marlix::Fakes
