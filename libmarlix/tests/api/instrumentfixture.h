#pragma once
// Instruments over fake hardware in the library's device list, plugged in through LstUpdate and
// unplugged by erasing their items, with the handles a test opens closed at its end.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "api_test_support.h"
#include "device_test_support.h"
#include "fakes/fakegenerator.h"
#include "fakes/fakei2chost.h"
#include "fakes/fakeoscilloscope.h"
#include "fakes/generatorcapabilities.h"
#include "fakes/scopecapabilities.h"
#include "fakes/timingverify.h"

namespace api_test {

// Amplitudes come out in whole millivolts, as a DAC with that step would set them.
class MillivoltGeneratorVerify final : public Marlix::AbstractHardwareGeneratorVerify {
  public:
    using AbstractHardwareGeneratorVerify::AbstractHardwareGeneratorVerify;
    double verifyAmplitude(double amplitude, uint32_t signalType, bool autoRanging, uint32_t rangeIndex,
                           double offset) const override {
        const double verified =
            AbstractHardwareGeneratorVerify::verifyAmplitude(amplitude, signalType, autoRanging, rangeIndex, offset);
        return std::round(verified * 1000.0) / 1000.0;
    }
};

// An oscilloscope with two channels that can measure, a generator and an I2C host. Its death marks
// all three removed, as a USB instrument's does when it is unplugged.
class Instrument final : public Marlix::AbstractDeviceListItem {
  public:
    static constexpr uint32_t kProductId = 22;
    // The bus addresses the instrument keeps to itself.
    static inline const std::vector<uint16_t> kInternalAddresses{0x50, 0x51};
    static constexpr uint32_t kTypes =
        MARLIX_DEVICETYPE_OSCILLOSCOPE | MARLIX_DEVICETYPE_GENERATOR | MARLIX_DEVICETYPE_I2CHOST;

    explicit Instrument(uint32_t serialNumber,
                        Marlix::Fakes::EventDelivery delivery = Marlix::Fakes::EventDelivery::synchronous)
        : AbstractDeviceListItem(false),
          oscilloscope_(new Marlix::Fakes::FakeOscilloscope(2, delivery)),
          generator_(new Marlix::Fakes::FakeGenerator(delivery)),
          i2cHost_(new Marlix::Fakes::FakeI2CHost) {
        Marlix::Fakes::describeScope(*oscilloscope_);
        Marlix::Fakes::describeGenerator(*generator_);
        i2cHost_->info().internalAddresses = std::make_unique<std::vector<uint16_t>>(kInternalAddresses);
        i2cHost_->info().speedMax = 400000.0;
        generator_->useVerify(new MillivoltGeneratorVerify(&generator_->info()));
        i2cHost_->useVerify(new Marlix::AbstractHardwareI2CHostVerify(&i2cHost_->info()));
        oscilloscope_->useVerify(new Marlix::Fakes::TimingVerify(&oscilloscope_->info()));
        for (Marlix::DeviceInfo* identity :
             {&oscilloscope_->identity(), &generator_->identity(), &i2cHost_->identity()}) {
            identity->serialNumber = serialNumber;
            identity->productId = kProductId;
            identity->name = "VK7";
        }
        setHardware(Marlix::ObjectRef<Marlix::AbstractHardwareOscilloscope>(oscilloscope_),
                    Marlix::ObjectRef<Marlix::AbstractHardwareGenerator>(generator_),
                    Marlix::ObjectRef<Marlix::AbstractHardwareI2CHost>(i2cHost_));
        updateInfoFromHardware();
    }

    // Owned through the item's hardware references, and by the front objects built on them.
    Marlix::Fakes::FakeOscilloscope* oscilloscope() const { return oscilloscope_; }
    Marlix::Fakes::FakeGenerator* generator() const { return generator_; }
    Marlix::Fakes::FakeI2CHost* i2cHost() const { return i2cHost_; }

  protected:
    ~Instrument() override {
        oscilloscope_->markRemoved();
        generator_->markRemoved();
        i2cHost_->markRemoved();
    }
    void openInstrument() override {}
    void releaseHardware() override {}

  private:
    Marlix::Fakes::FakeOscilloscope* const oscilloscope_;
    Marlix::Fakes::FakeGenerator* const generator_;
    Marlix::Fakes::FakeI2CHost* const i2cHost_;
};

// Called after the library's own added callback: once it has seen an item, the item's added
// notification has been delivered, and an unplug is reported as a removal.
class AddedWitness {
  public:
    static void seen(const Marlix::ObjectRef<Marlix::AbstractDeviceListItem>* item) {
        {
            std::lock_guard lock(mutex_);
            serialNumbers_.push_back((*item)->serialNumber());
        }
        changed_.notify_all();
    }
    static bool waitFor(uint32_t serialNumber) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] {
            return std::find(serialNumbers_.begin(), serialNumbers_.end(), serialNumber) != serialNumbers_.end();
        });
    }
    static void reset() {
        std::lock_guard lock(mutex_);
        serialNumbers_.clear();
    }

  private:
    static inline std::mutex mutex_;
    static inline std::condition_variable changed_;
    static inline std::vector<uint32_t> serialNumbers_;
};

// Tells when a hardware object's removal callbacks have been walked up to one registered last.
class RemovalWalk {
  public:
    static void begin(Marlix::AbstractRefCountObject* hardware) {
        {
            std::lock_guard lock(mutex_);
            walked_ = nullptr;
        }
        hardware->removedCallbacks().add(&RemovalWalk::walked, nullptr);
    }
    static bool waitDone(Marlix::AbstractRefCountObject* hardware) {
        bool done = false;
        {
            std::unique_lock lock(mutex_);
            done = changed_.wait_for(lock, std::chrono::seconds(10), [&] { return walked_ == hardware; });
        }
        hardware->removedCallbacks().remove(&RemovalWalk::walked, nullptr);
        return done;
    }

  private:
    static void walked(void*, Marlix::AbstractRefCountObject* sender) noexcept {
        {
            std::lock_guard lock(mutex_);
            walked_ = sender;
        }
        changed_.notify_all();
    }
    static inline std::mutex mutex_;
    static inline std::condition_variable changed_;
    static inline const Marlix::AbstractRefCountObject* walked_ = nullptr;
};

class InstrumentTest : public LibraryTest {
  protected:
    void SetUp() override {
        LibraryTest::SetUp();
        AddedWitness::reset();
        LibInit();
        Marlix::Api::DeviceListUse list;
        ASSERT_TRUE(list);
        list->addAddedCallback(&AddedWitness::seen);
    }
    void TearDown() override {
        for (uint32_t handle : handles_)
            ObjClose(handle);
        LibraryTest::TearDown();
    }

    // Adds the item through LstUpdate and waits until its addition has been reported.
    static void plugItem(Marlix::AbstractDeviceListItem* item) {
        const uint32_t serialNumber = item->serialNumber();
        const Marlix::ObjectRef<Marlix::AbstractDeviceListItem> held(item);
        RecordingDeviceSource::instance().onScan([held](Marlix::DeviceList& list) {
            list.addItem(held);
            return 0;
        });
        LstUpdate();
        RecordingDeviceSource::instance().onScan(nullptr);
        EXPECT_TRUE(AddedWitness::waitFor(serialNumber));
    }
    // Valid until the instrument is unplugged.
    static Instrument* plug(uint32_t serialNumber,
                            Marlix::Fakes::EventDelivery delivery = Marlix::Fakes::EventDelivery::synchronous) {
        auto* instrument = new Instrument(serialNumber, delivery);
        plugItem(instrument);
        return instrument;
    }
    // Returns once the item has died and its removal has reached every front object opened on it:
    // the device-list worker may still hold the item for a moment after reporting it, and a hardware
    // object is marked removed before its removal callbacks tell the front objects.
    static void unplug(uint32_t serialNumber) {
        Marlix::ObjectRef<Marlix::AbstractRefCountObject> lastMarked;
        {
            Marlix::Api::DeviceListUse list;
            ASSERT_TRUE(list);
            std::lock_guard lock(list->mutex());
            const auto& items = list->items();
            const auto found = std::find_if(items.begin(), items.end(),
                                            [&](const auto& item) { return item->serialNumber() == serialNumber; });
            ASSERT_NE(found, items.end()) << "no instrument " << serialNumber;
            if (auto* instrument = dynamic_cast<Instrument*>(found->get())) {
                // The item's death marks the I2C host last, and a callback registered now comes
                // after every front object's.
                lastMarked = Marlix::ObjectRef<Marlix::AbstractRefCountObject>(instrument->i2cHost());
                RemovalWalk::begin(lastMarked.get());
            }
            list->eraseItem(static_cast<std::size_t>(found - items.begin()));
        }
        ASSERT_TRUE(!lastMarked || RemovalWalk::waitDone(lastMarked.get()))
            << "instrument " << serialNumber << " outlived its unplug";
    }

    // Closed at the end of the test, unless closed before.
    uint32_t kept(uint32_t handle) {
        if (handle != 0)
            handles_.push_back(handle);
        return handle;
    }

  private:
    std::vector<uint32_t> handles_;
};

}  // namespace api_test
