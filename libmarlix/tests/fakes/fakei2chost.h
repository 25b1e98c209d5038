#pragma once
// An I2C host for testing what sits above the hardware contract: capability record and identity set
// by the test, transfer results and read data scripted, every transfer logged with its bytes.
// writeRead is the contract's own.
#include "fakecalllog.h"
#include "hardware/hardwarei2chost.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace Marlix::Fakes {

struct FakeI2CHostScript {
    double speed = 100000.0;            // what getSpeed answers; 0 plays a controller that does not answer
    std::string speedFailure;           // when not empty, the next getSpeed throws std::runtime_error with it
    bool setSpeedResult = true;         // on true the new speed is taken
    std::deque<std::uint32_t> results;  // one per transfer in order; kI2CDone once they run out
    std::deque<std::vector<std::uint8_t>> readReplies;  // one per completed read; zeros once they run out
};

class FakeI2CHost : public AbstractHardwareI2CHost {
  public:
    FakeI2CHost() = default;

    // Fill before handing the fake to the code under test; both are read without a lock afterwards.
    I2CHostInfo& info() { return i2cHostInfo(); }
    DeviceInfo& identity() { return deviceInfo(); }
    void useVerify(AbstractHardwareI2CHostVerify* verify) { installVerify(verify); }

    FakeI2CHostScript script() const {
        std::lock_guard lock(mutex_);
        return script_;
    }
    void setScript(FakeI2CHostScript script) {
        std::lock_guard lock(mutex_);
        script_ = std::move(script);
    }
    const FakeCallLog& log() const { return log_; }
    FakeCallLog& log() { return log_; }
    // The bytes of every write, in order.
    std::vector<std::vector<std::uint8_t>> writes() const {
        std::lock_guard lock(mutex_);
        return writes_;
    }

    double getSpeed() override {
        log_.add("getSpeed()");
        std::lock_guard lock(mutex_);
        if (!script_.speedFailure.empty()) {
            throw std::runtime_error(std::exchange(script_.speedFailure, std::string()));
        }
        return script_.speed;
    }
    bool setSpeed(double speed) override {
        log_.add("setSpeed(" + std::to_string(speed) + ")");
        std::lock_guard lock(mutex_);
        if (script_.setSpeedResult) {
            script_.speed = speed;
        }
        return script_.setSpeedResult;
    }
    std::uint32_t read(std::uint16_t address, std::uint8_t* buffer, std::uint32_t length,
                       bool stop) override {
        log_.add(transfer("read", address, length, stop));
        std::lock_guard lock(mutex_);
        const std::uint32_t result = nextResult();
        if (result == kI2CDone && buffer != nullptr) {
            std::vector<std::uint8_t> reply;
            if (!script_.readReplies.empty()) {
                reply = std::move(script_.readReplies.front());
                script_.readReplies.pop_front();
            }
            reply.resize(length);
            std::copy(reply.begin(), reply.end(), buffer);
        }
        return result;
    }
    std::uint32_t write(std::uint16_t address, const std::uint8_t* buffer, std::uint32_t length,
                        bool stop) override {
        log_.add(transfer("write", address, length, stop));
        std::lock_guard lock(mutex_);
        writes_.emplace_back(buffer, buffer + (buffer != nullptr ? length : 0));
        return nextResult();
    }

  private:
    static std::string transfer(const char* kind, std::uint16_t address, std::uint32_t length, bool stop) {
        return std::string(kind) + "(" + std::to_string(address) + "," + std::to_string(length) + "," +
               std::to_string(stop) + ")";
    }

    std::uint32_t nextResult() {
        if (script_.results.empty()) {
            return kI2CDone;
        }
        const std::uint32_t result = script_.results.front();
        script_.results.pop_front();
        return result;
    }

    mutable std::mutex mutex_;
    FakeI2CHostScript script_;
    std::vector<std::vector<std::uint8_t>> writes_;
    FakeCallLog log_;
};

}  // namespace Marlix::Fakes
