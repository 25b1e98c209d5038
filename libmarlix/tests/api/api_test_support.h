#pragma once
// What the interface tests share: a fixture that leaves the library uninitialised and the test
// device source clean, and objects to put into the handle table.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

#include "api/library.h"
#include "api/status.h"
#include "base/librarythread.h"
#include "base/objectref.h"
#include "core/abstractdevice.h"
#include "fakes/fakegenerator.h"
#include "libmarlix.h"
#include "recordingdevicesource.h"

namespace api_test {

// A status no function reports, to see whether a call wrote one.
inline constexpr int32_t kStatusSentinel = 0x5EED;

class LibraryTest : public testing::Test {
  protected:
    void SetUp() override {
        RecordingDeviceSource::instance().reset();
        while (LibIsInitialized() != 0)
            LibExit();
    }
    // Once the library is shut down and the fakes are gone, no library thread may run on: one still
    // delivering would outlive the test into the next, or into the process's exit.
    void TearDown() override {
        while (LibIsInitialized() != 0)
            LibExit();
        RecordingDeviceSource::instance().reset();
        EXPECT_EQ(Marlix::joinLibraryThreads(std::chrono::seconds(30)), 0u);
    }
};

// A device object over a fake generator, as an open generator handle would hold.
class TestDevice final : public Marlix::AbstractDevice {
  public:
    TestDevice() : AbstractDevice(Marlix::ObjectRef<Marlix::AbstractHardware>(new Marlix::Fakes::FakeGenerator)) {}
    void deviceOperation() override {}
};

// An object that is neither an event object nor a device.
class PlainObject final : public Marlix::AbstractRefCountObject {};

}  // namespace api_test
