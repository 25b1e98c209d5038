#pragma once
// The fake instruments of the fake device source, plugged before start-up and found by LstUpdate,
// with the handles a test opens closed at its end.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "api_test_support.h"
#include "core/handletable.h"
#include "fakeinstrument.h"

namespace api_test {

class FakeInstruments : public LibraryTest {
  protected:
    static RecordingDeviceSource& source() { return RecordingDeviceSource::instance(); }

    // Plugged before start-up, found by LstUpdate.
    void start(const std::vector<Marlix::Fakes::FakeInstrumentEntry>& instruments) {
        for (const Marlix::Fakes::FakeInstrumentEntry& offered : instruments)
            ASSERT_TRUE(source().plug(offered));
        LibInit();
        LstUpdate();
        ASSERT_EQ(LstGetCount(), instruments.size());
    }
    void TearDown() override {
        for (uint32_t handle : handles_) {
            bool freed = false;
            Marlix::HandleTable::instance().close(handle, freed);
        }
        LibraryTest::TearDown();
    }
    uint32_t kept(uint32_t handle) {
        if (handle != 0)
            handles_.push_back(handle);
        return handle;
    }
    template <class T>
    static Marlix::ObjectRef<T> objectOf(uint32_t handle) {
        Marlix::ObjectRef<Marlix::AbstractRefCountObject> object;
        if (!Marlix::HandleTable::instance().lookup(handle, object))
            return nullptr;
        return Marlix::ObjectRef<T>(dynamic_cast<T*>(object.get()));
    }

  private:
    std::vector<uint32_t> handles_;
};

}  // namespace api_test
