#pragma once
// A VK8 in-process: the emulated FX3 with firmware 1.1.3.0 and 1024-byte packets, the stand-in
// FPGA image configured, the emulated board behind it with its EEPROM computed from the board's
// analogue model, its units and safe-ground monitor on the controller's I2C bus and its four
// differential inputs of 2 MOhm with the knobs' common-mode voltages, and the oscilloscope built on
// the tree that the controller's signed area gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <limits>
#include <span>
#include <string>
#include <memory>
#include <vector>

#include "emulator/drivertableadapter.h"
#include "emulator/eepromimage.h"
#include "emulator/emulatedfx3.h"
#include "emulator/vk8/vk8board.h"
#include "emulator/vk8/vk8calibration.h"
#include "hardware/triggersettings.h"
#include "models/vk8/hardwareoscilloscopevk8.h"
#include "platform/driverioctl.h"
#include "platform/driverport.h"
#include "usb/embeddedimages.h"
#include "usb/fx3.h"
#include "usb/usbbench.h"
#include "usb/usbiosimpledriverfx3.h"

namespace Marlix::Testing {

using Bytes = std::vector<uint8_t>;

// The chip operations, open to the tests.
class Vk8Probe : public HardwareOscilloscopeVK8 {
  public:
    Vk8Probe(const ObjectRef<FX3>& controller, const EepromIFF& eeprom)
        : AbstractHardwareUSB(ObjectRef<AbstractUSBIO>(controller->usbIo())), HardwareOscilloscopeVK8(controller, eeprom) {}
    using HardwareOscilloscopeVK8::checkSafeGround;
    using HardwareOscilloscopeVK8::configureAdc;
    using HardwareOscilloscopeVK8::fetchData;
    using HardwareOscilloscopeVK8::programClockChip;
    using HardwareOscilloscopeVK8::readTemperature;
    using HardwareOscilloscopeVK8::setAdcFineGain;
    using HardwareOscilloscopeVK8::setAdcFullScale;
    using HardwareOscilloscopeVK8::setChannelFrontEnd;
    using HardwareOscilloscopeVK8::setOhmOffset;
    using HardwareOscilloscopeVK8::setPower;
    using HardwareOscilloscopeVK8::stopStreaming;
    using HardwareOscilloscopeVK8::writeAdc;
    using HardwareOscilloscopeVK8::writeClockChip;
};

struct Vk8Bench {
    explicit Vk8Bench(Emulator::Vk8CalibrationOptions calibration = {}, const Emulator::Vk8BoardKnobs& knobs = {})
        : board(std::make_shared<Emulator::Vk8Board>(model, knobs)) {
        driverUseTable(Emulator::driverTableFor(bus));
        Emulator::EepromContent content;
        content.serialNumber = 28001;
        Emulator::addVk8Calibration(content, model, calibration);
        Emulator::Fx3Setup setup;
        setup.firmware = versionOf(1, 1, 3, 0);
        setup.eeprom = Emulator::fx3EepromImage(content);
        controller = std::make_shared<Emulator::EmulatedFx3>(std::move(setup), board);
        board->plugChips(controller->i2c());
        device = Emulator::EmulatedFx3::plug(*bus, Testing::instrument(versionOf(8, 1, 0, 0), 1024, 0x21), controller);
        transport = createUSBIOSimpleDriverFX3(driverOpen(bus->pathOf(*device)));
        fx3 = ObjectRef<FX3>(new FX3(ObjectRef<AbstractUSBIOFX3>(dynamic_cast<AbstractUSBIOFX3*>(transport.get()))));
        EXPECT_TRUE(fx3->loadFpgaImage(FpgaVK8));
        eeprom = fx3->readSignedEepromIff();
        EXPECT_TRUE(eeprom && eeprom->root() != nullptr);
    }
    ~Vk8Bench() {
        scope = nullptr;
        fx3 = nullptr;
        releaseTransport(transport);
        driverUseTable(MarlixDriverTable{});
    }
    Vk8Bench(const Vk8Bench&) = delete;
    Vk8Bench& operator=(const Vk8Bench&) = delete;

    Emulator::Vk8ChannelUnit& channelUnit(std::size_t channel) { return board->channelUnit(channel); }
    Emulator::Vk8MainUnit& mainUnit() { return board->mainUnit(); }

    // Builds the oscilloscope; the request log then starts empty.
    Vk8Probe& build() {
        scope = ObjectRef<Vk8Probe>(new Vk8Probe(fx3, *eeprom));
        device->clearRequestLog();
        return *scope;
    }

    // The requests since the log was last cleared, without the event reads of the transport's thread.
    std::vector<Emulator::LoggedRequest> log() const {
        std::vector<Emulator::LoggedRequest> requests = device->requestLog();
        std::erase_if(requests, [](const auto& r) { return r.code == IOCTL_USBIO_READ_EVENTS; });
        return requests;
    }

    // The writes in order, one line each: "i2c 34: 1e 01 00" for an I2C write to 0x34 (a register
    // read shows as the write of its register number), "bulk: 70 0a ..." for a bulk write with its
    // zero-filled tail left off, "i2c read 34" for a read, "control bd" for another vendor request; register read packets are
    // left out.
    std::vector<std::string> trace() const {
        std::vector<std::string> lines;
        for (const auto& r : log()) {
            if (r.code == IOCTL_USBIO_CONTROL_TRANSFER && r.input.size() >= kControlTransferHeaderSize) {
                const unsigned address = r.input[6];
                if (r.input[3] != FX3_REQ_I2C) {
                    lines.push_back("control " + hex(r.input[3]));
                    continue;
                }
                lines.push_back(r.input[0] == 1 ? "i2c read " + hex(address)
                                                : "i2c " + hex(address) + ":" +
                                                      bytes(std::span(r.input).subspan(kControlTransferHeaderSize)));
            } else if ((r.code == IOCTL_USBIO_BULK_WRITE || r.code == IOCTL_USBIO_BULK_WRITE_DIRECT) &&
                       !r.input.empty() && r.input[0] != 'r') {
                lines.push_back("bulk:" + bytes(std::span(r.input).first(packetsLength(r.input))));
            }
        }
        return lines;
    }
    // The packets of a bulk write without its zero-filled tail.
    static std::size_t packetsLength(const Bytes& in) {
        std::size_t end = 0;
        if (in[0] == 0x70) {
            while (end + 8 <= in.size() && in[end] == 0x70)
                end += 8;
        } else if (in[0] == 0x77) {
            while (end + 4 <= in.size() && in[end] == 0x77)
                end += 4U + in[end + 2];
        } else if (in[0] == 0x66 && in.size() >= 8) {
            end = 8U + in[2];
        } else {
            end = in.size();
        }
        return std::min(end, in.size());
    }
    static std::string hex(unsigned value) {
        char text[8];
        std::snprintf(text, sizeof text, "%02x", value);
        return text;
    }
    static std::string bytes(std::span<const uint8_t> data) {
        std::string out;
        for (const uint8_t b : data)
            out += " " + hex(b);
        return out;
    }

    Emulator::Vk8AnalogueModel model;
    std::shared_ptr<Emulator::Bus> bus = std::make_shared<Emulator::Bus>();
    std::shared_ptr<Emulator::Vk8Board> board;
    std::shared_ptr<Emulator::EmulatedFx3> controller;
    std::shared_ptr<Emulator::EmulatedDevice> device;
    ObjectRef<AbstractUSBIO> transport;
    ObjectRef<FX3> fx3;
    ObjectRef<EepromIFF> eeprom;
    ObjectRef<Vk8Probe> scope;
};

// A block measurement's settings as the front object hands them over: every channel on the 2 V
// range and bandwidth index 3, internal clock, time-out 0.1 s.
struct Vk8Start {
    Vk8Start(std::uint8_t bits, double frequency, std::uint64_t recordLength, std::uint8_t channelMask) {
        static constexpr std::uint8_t kBits[] = {8, 12, 14, 16};
        settings.measureMode = kMeasureModeBlock;
        settings.resolution = bits;
        settings.resolutionIndex = static_cast<std::uint32_t>(std::find(std::begin(kBits), std::end(kBits), bits) - kBits);
        settings.clockSource = 1;  // the internal reference
        settings.recordLength = recordLength;
        settings.sampleFrequency = frequency;
        settings.segmentCount = 1;
        settings.triggerHoldOffCount = std::numeric_limits<std::uint64_t>::max();
        settings.triggerTimeOut = 0.1;
        for (std::size_t ch = 0; ch < channels.size(); ++ch) {
            channels[ch].enabled = (channelMask >> ch & 1) != 0;
            channels[ch].rangeIndex = 3;
            channels[ch].bandwidthIndex = 3;
            settings.channelSettings.push_back(&channels[ch]);
        }
        for (auto& input : inputs)
            settings.triggerInputSettings.push_back(&input);
        for (auto& output : outputs)
            settings.triggerOutputSettings.push_back(&output);
    }
    Vk8Start(const Vk8Start&) = delete;
    Vk8Start& operator=(const Vk8Start&) = delete;

    void risingEdge(std::size_t ch, double level, double hysteresis) {
        channels[ch].triggerEnabled = true;
        channels[ch].triggerKind = 0;
        channels[ch].triggerLevels[0] = level;
        channels[ch].triggerHystereses[0] = hysteresis;
    }

    std::array<OscilloscopeChannelSettings, 4> channels{};
    std::array<TriggerInputSettings, 2> inputs{};
    std::array<TriggerOutputSettings, 2> outputs{};
    OscilloscopeSettings settings;
};

}  // namespace Marlix::Testing
