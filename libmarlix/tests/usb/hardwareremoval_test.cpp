#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "stressrounds.h"
#include "usb/instrumentbench.h"
#include "watchdog.h"

using namespace Marlix;
using namespace Marlix::Testing;

namespace {

struct Delivery {
    std::atomic<bool> destroying{false};
    std::atomic<int> heard{0};
    std::atomic<int> heardWhileDestroying{0};
};

// A generator that notes every event byte it hears, and whether its destruction had begun then.
// The destructor lingers so that a late delivery would have time to arrive.
class ProbeGenerator : public TestGeneratorFX2 {
  public:
    ProbeGenerator(const ObjectRef<FX2>& controller, std::shared_ptr<Delivery> delivery)
        : AbstractHardwareUSB(ObjectRef<AbstractUSBIO>(controller->usbIo())),
          TestGeneratorFX2(controller),
          delivery_(std::move(delivery)) {}

  protected:
    ~ProbeGenerator() override {
        delivery_->destroying = true;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    void onIoEvent(uint8_t event) override {
        delivery_->heard.fetch_add(1);
        if (delivery_->destroying)
            delivery_->heardWhileDestroying.fetch_add(1);
        TestGeneratorFX2::onIoEvent(event);
    }

  private:
    const std::shared_ptr<Delivery> delivery_;
};

}  // namespace

TEST(HardwareRemoval, GeneratorOutlivesItsUnpluggedInstrument) {
    withWatchdog("unplugged generator", kHangLimit, [] {
        Fx2Instrument fx2;
        ObjectRef<AbstractHardware> generator = fx2.item.generator;  // as a front object holds it
        std::atomic<int> destroyed{0};
        countDestruction(*generator, destroyed);
        fx2.bench.bus->unplug(fx2.bench.device);
        fx2.item.destroy();
        EXPECT_TRUE(generator->isRemoved());
        // The last reference takes the controller and the transport with it; the generator's own
        // layers still use the transport on the way out.
        generator = nullptr;
        EXPECT_EQ(destroyed.load(), 1);
    });
}

TEST(HardwareRemoval, NoEventReachesAGeneratorBeingDestroyed) {
    withWatchdog("events while the last reference goes", kHangLimit, [] {
        Fx2Bench bench(kVk7Firmware, "VK7");
        FX2& controllerObject = bench.controllerObject();
        ASSERT_TRUE(controllerObject.enableEventPipe());
        const ObjectRef<FX2> controller(&controllerObject);

        std::atomic<bool> pushing{true};
        std::thread pusher([&] {
            const std::vector<uint8_t> dataReady(16, 4);
            while (pushing) {
                bench.device->pushEvents(dataReady);
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            }
        });
        int heard = 0;
        int heardWhileDestroying = 0;
        const int rounds = stressRounds(300);
        for (int round = 0; round < rounds; ++round) {
            const auto delivery = std::make_shared<Delivery>();
            std::atomic<int> destroyed{0};
            ObjectRef<AbstractHardware> generator(new ProbeGenerator(controller, delivery));
            countDestruction(*generator, destroyed);
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (delivery->heard == 0 && std::chrono::steady_clock::now() < deadline)
                std::this_thread::yield();
            // The event thread may hold the last reference for a moment and destroy it there.
            generator = nullptr;
            while (destroyed == 0 && std::chrono::steady_clock::now() < deadline)
                std::this_thread::yield();
            ASSERT_EQ(destroyed.load(), 1);
            heard += delivery->heard;
            heardWhileDestroying += delivery->heardWhileDestroying;
        }
        pushing = false;
        pusher.join();
        EXPECT_GT(heard, 0);
        EXPECT_EQ(heardWhileDestroying, 0);
    });
}
