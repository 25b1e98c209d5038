#pragma once
// The emulated VK7 behind its FX2 controller, driven through the controller's requests as the
// library drives it, on an emulated clock that the test moves.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "emulator/bus.h"
#include "emulator/emulatedfx2.h"
#include "emulator/vk7/vk7instrument.h"
#include "platform/driverioctl.h"

namespace Marlix::Testing {

class Vk7Bench {
  public:
    using Bytes = std::vector<uint8_t>;

    explicit Vk7Bench(Emulator::Vk7GeneratorModel model = {})
        : Vk7Bench(std::make_shared<Emulator::EmulatedVk7>(model, [this] { return time.load(); })) {}
    // An instrument on its own clock: time is not the bench's.
    explicit Vk7Bench(std::shared_ptr<Emulator::EmulatedVk7> instrument) : vk7(std::move(instrument)) {
        Emulator::Fx2Setup setup;
        setup.firmware = 0x00020002000C0000;
        fx2 = std::make_shared<Emulator::EmulatedFx2>(std::move(setup), vk7);
        vk7->plugChips(fx2->i2c());
    }

    // The status byte of a command with a 2-byte reply: true when it is 0.
    bool command(Bytes in) {
        Bytes out(2, 0xFF);
        const auto replied = fx2->handle({Emulator::ControllerPipe::Fx2Command, {}, in, out});
        return replied && out[1] == 0;
    }
    // Little-endian, as the library's wrappers write a register of that width.
    bool writeFpga(uint16_t reg, uint32_t value, int width = 1) {
        Bytes in{0x12, static_cast<uint8_t>(reg >> 8), static_cast<uint8_t>(reg),
                 static_cast<uint8_t>(width)};
        for (int i = 0; i < width; ++i)
            in.push_back(static_cast<uint8_t>(value >> (8 * i)));
        return command(in);
    }
    uint8_t readFpga(uint16_t reg) {
        const Bytes in{0x11, static_cast<uint8_t>(reg >> 8), static_cast<uint8_t>(reg), 1};
        Bytes out(3, 0xFF);
        EXPECT_TRUE(fx2->handle({Emulator::ControllerPipe::Fx2Command, {}, in, out}));
        EXPECT_EQ(out[1], 0);
        return out[2];
    }
    // The I2C reply code.
    uint8_t i2cWrite(uint16_t device, const Bytes& data) {
        Bytes in{0x20, static_cast<uint8_t>(device >> 8),      static_cast<uint8_t>(device),
                 0,    static_cast<uint8_t>(data.size() >> 8), static_cast<uint8_t>(data.size())};
        in.insert(in.end(), data.begin(), data.end());
        Bytes out(3, 0xFF);
        EXPECT_TRUE(fx2->handle({Emulator::ControllerPipe::Fx2Command, {}, in, out}));
        return out[2];
    }
    // A register read as the library does it: the register without a stop, then the read; nothing
    // when either transfer was not acknowledged.
    std::optional<Bytes> i2cRead(uint16_t device, uint8_t reg, std::size_t count = 1) {
        Bytes pointer{0x20, static_cast<uint8_t>(device >> 8), static_cast<uint8_t>(device), 0x02, 0, 1, reg};
        Bytes status(3, 0xFF);
        EXPECT_TRUE(fx2->handle({Emulator::ControllerPipe::Fx2Command, {}, pointer, status}));
        if (status[2] != 0)
            return std::nullopt;
        const Bytes in{0x20, static_cast<uint8_t>(device >> 8), static_cast<uint8_t>(device), 0x04,
                       static_cast<uint8_t>(count >> 8), static_cast<uint8_t>(count)};
        Bytes out(count + 3, 0xFF);
        EXPECT_TRUE(fx2->handle({Emulator::ControllerPipe::Fx2Command, {}, in, out}));
        if (out[2] != 0)
            return std::nullopt;
        return Bytes(out.begin() + 3, out.end());
    }
    void converter(uint8_t channel, uint16_t code) {
        const auto shifted = static_cast<uint16_t>(code << 4);
        EXPECT_EQ(i2cWrite(Emulator::kVk7ConverterAddress,
                           {channel, static_cast<uint8_t>(shifted >> 8), static_cast<uint8_t>(shifted)}),
                  0);
    }
    void expander(uint8_t reg, uint8_t value) {
        EXPECT_EQ(i2cWrite(Emulator::kVk7ExpanderAddress, {reg, value}), 0);
    }
    // The multisynth block and its take-over, for the DAC clock x.
    void dacClock(double hertz) {
        const auto v = static_cast<uint64_t>(std::llround(std::fabs(2.4e8 - hertz) / 2.4e8 * 3221225469.0));
        Bytes block{0x98, 0xFD, 0xFF, 0xFF, 0xBF, 0x00, 0x00, 0x00};
        for (int byte = 6; byte >= 0; --byte)
            block.push_back(static_cast<uint8_t>(v >> (8 * byte)));
        block.insert(block.end(), {0x80, 0xF3, 0xFF, 0x3F, 0x06, 0x00, 0x00, 0x00});
        EXPECT_EQ(i2cWrite(Emulator::kVk7ClockChipAddress, block), 0);
        takeOver();
    }
    void takeOver() {
        for (const uint8_t value : {0x10, 0x00, 0x60})
            EXPECT_EQ(i2cWrite(Emulator::kVk7ClockChipAddress, {0x3F, value}), 0);
    }
    // Begin, the data pipe and end, as one data block.
    bool upload(const std::vector<uint16_t>& samples) {
        Bytes data;
        for (const uint16_t sample : samples)
            data.insert(data.end(), {static_cast<uint8_t>(sample), static_cast<uint8_t>(sample >> 8)});
        if (!command({0x09}))
            return false;
        fx2->handle({Emulator::ControllerPipe::Fx2DataWrite, {}, data, {}});
        return command({0x08});
    }
    // The waveform uploaded with register 71 at 0x82, what plays in registers 77 and 81.
    bool load(const std::vector<uint16_t>& samples, uint32_t period) {
        writeFpga(71, 1);
        writeFpga(71, 0x82);
        const bool uploaded = upload(samples);
        writeFpga(71, 0);
        writeFpga(77, static_cast<uint32_t>(samples.size()), 4);
        writeFpga(81, period - 1, 4);
        return uploaded;
    }

    std::atomic<double> time{0.0};
    std::shared_ptr<Emulator::EmulatedVk7> vk7;
    std::shared_ptr<Emulator::EmulatedFx2> fx2;
};

// The bench's controller on a bus, with the driver's event pipe and the firmware's running.
class Vk7EventPipe {
  public:
    explicit Vk7EventPipe(Vk7Bench& bench) {
        Emulator::InstrumentConfig config;
        config.productId = 0x1B;
        config.serialNumber = "27001";
        device_ = Emulator::EmulatedFx2::plug(bus_, config, bench.fx2);
        handle_ = bus_.open(bus_.pathOf(*device_));
        uint32_t returned = 0;
        EXPECT_TRUE(bus_.ioControl(handle_, IOCTL_USBIO_START_EVENT_PIPE, {}, {}, returned));
        EXPECT_TRUE(bench.command({0x31}));
    }
    ~Vk7EventPipe() { bus_.close(handle_); }
    Vk7EventPipe(const Vk7EventPipe&) = delete;
    Vk7EventPipe& operator=(const Vk7EventPipe&) = delete;

    // The event bytes queued since the last read.
    std::vector<uint8_t> events() {
        std::vector<uint8_t> out(64);
        uint32_t returned = 0;
        EXPECT_TRUE(bus_.ioControl(handle_, IOCTL_USBIO_READ_EVENTS, {}, out, returned));
        out.resize(returned);
        return out;
    }

  private:
    Emulator::Bus bus_;
    std::shared_ptr<Emulator::EmulatedDevice> device_;
    int64_t handle_ = 0;
};

}  // namespace Marlix::Testing
