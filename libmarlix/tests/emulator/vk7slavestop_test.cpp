// A VK7 slave of a combination waits for its master's start; the step that starts it once the
// master has started works the start out while a stop may come from the controller. That stop ends
// the stream being started: a stream that began after it filled the driver's ring of the next
// start with samples of the stopped one, until the ring overflowed and the chain's stream stalled.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "emulator/analoguepath.h"
#include "emulator/combinationlink.h"
#include "vk7scopedriver.h"

using namespace Marlix;
using namespace Marlix::Emulator;
using namespace Marlix::Testing;

namespace {

constexpr auto kSlaveStartWatchdog = std::chrono::seconds(60);

class SlaveStopMasterSeat : public CombinationMember {
  public:
    CombinationFamily family() const override { return CombinationFamily::vk8; }
    void joinCombination(const std::shared_ptr<CombinationLink>&) override {}
    void clockArrives(std::optional<double>) override {}
};

GeneratorDrive slaveStopDrive() {
    GeneratorDrive drive;
    drive.connected = true;
    drive.levels = {0.5};
    return drive;
}

// A drive whose working out, when first asked for, waits until the test lets it go.
class HeldDrive {
  public:
    GeneratorDrive workOut() {
        std::unique_lock lock(mutex_);
        asked_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return letGo_; });
        return slaveStopDrive();
    }
    bool waitUntilAsked() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kSlaveStartWatchdog, [this] { return asked_; });
    }
    void letGo() {
        std::lock_guard lock(mutex_);
        letGo_ = true;
        changed_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool asked_ = false;
    bool letGo_ = false;
};

}  // namespace

TEST(Vk7CombinationSlave, AStopWhileItsStreamStartIsWorkedOutLeavesNothingRunning) {
    Vk7Bench bench;
    std::string error;
    const auto path = std::make_shared<AnaloguePath>(*parseCircuit("direct", "", error));
    path->setDrive(slaveStopDrive());
    for (uint8_t ch = 0; ch < 2; ++ch)
        bench.vk7->setInputSource(ch, std::make_shared<InputSource>(path, ch));
    const auto link = std::make_shared<CombinationLink>(
        std::vector<std::shared_ptr<CombinationMember>>{bench.vk7, std::make_shared<SlaveStopMasterSeat>()});
    bench.vk7->joinCombination(link);

    ScopeSetUp s;
    s.streamAndCombination = 0x11;
    ASSERT_TRUE(setUpMeasurement(bench, s));
    ASSERT_TRUE(bench.vk7->isPending()) << "the slave does not wait for its master";

    HeldDrive held;
    path->followDrive([&held] { return held.workOut(); });
    link->masterStarts(0.0);
    auto starting = std::async(std::launch::async, [&bench] { bench.vk7->advance(); });
    const bool asked = held.waitUntilAsked();
    auto stopping = std::async(std::launch::async, [&bench] { return bench.vk7->stop(); });
    // The stop ends at once or waits for the start being worked out; the start goes on either way.
    stopping.wait_for(std::chrono::seconds(1));
    held.letGo();
    ASSERT_TRUE(asked) << "the master's start did not start the slave";
    ASSERT_EQ(starting.wait_for(kSlaveStartWatchdog), std::future_status::ready);
    ASSERT_EQ(stopping.wait_for(kSlaveStartWatchdog), std::future_status::ready);
    EXPECT_TRUE(stopping.get());
    EXPECT_FALSE(bench.vk7->isPending()) << "the slave's stream runs after the stop";
}
