/*
 * Routes the controller's requests to the emulated parts of the VK7 and answers the rest from two
 * register maps, one of what was written and one of what reads back differently. Writes go into
 * the first map and on to the generator; a read asks the generator first. A set-up packet is
 * judged against a copy of the written registers, so settings must be written before it. One mutex
 * guards the maps, the set-up log and the resistance option's words, and the generator is called
 * outside it.
 */
#include "emulator/vk7instrument.h"

#include <algorithm>
#include <cmath>

#include "platform/driverioctl.h"

namespace Marlix::Emulator {
namespace {

constexpr uint16_t kVersionHigh = 8;
constexpr uint16_t kVersionLow = 21;
constexpr uint16_t kTriggerPhases = 1;
constexpr uint16_t kTriggerAddress = 2;
constexpr uint16_t kTemperature = 76;

std::shared_ptr<EmulatedVk7WordChip> wordChip(EmulatedVk7WordChip::Layout layout) {
    return std::make_shared<EmulatedVk7WordChip>(layout);
}

constexpr EmulatedVk7WordChip::Layout kFrontEndLayout{true, 1, false};
constexpr EmulatedVk7WordChip::Layout kOffsetLayout{false, 2, true};
constexpr EmulatedVk7WordChip::Layout kOhmSourceLayout{true, 2, true};
constexpr uint8_t kFrontEndRegister = 2;

}  // namespace

EmulatedVk7::EmulatedVk7(Vk7GeneratorModel model, EmulatedVk7Generator::TimeSource now,
                         Vk7ConverterModel converter)
    : generator_(std::make_shared<EmulatedVk7Generator>(model, std::move(now))),
      converter_(converter, clockChip_),
      frontEnds_{wordChip(kFrontEndLayout), wordChip(kFrontEndLayout)},
      offsetConverters_{wordChip(kOffsetLayout), wordChip(kOffsetLayout)},
      ohmSource_(wordChip(kOhmSourceLayout)) {
    // The listener holds the generator weakly: a clock chip that a bus keeps after this instrument
    // is gone then finds no generator and does nothing.
    clockChip_->setGeneratorClockListener([weak = std::weak_ptr(generator_)](std::optional<double> hertz) {
        if (const auto generator = weak.lock())
            generator->clockChanged(hertz);
    });
    // Entries from the start keep the settings written to these two addresses from being read back
    // as trigger phases or address.
    readView_[kTriggerPhases] = 0;
    readView_[kTriggerAddress] = 0;
    setTemperature(converter.calibrationTemperature);
}

void EmulatedVk7::fpgaConfigured(const StandIn::FpgaHeader& image) {
    std::lock_guard lock(mutex_);
    readView_[kVersionHigh] = static_cast<uint8_t>(image.version0);
    readView_[kVersionLow] = static_cast<uint8_t>(image.version1);
}

bool EmulatedVk7::readRegisters(uint16_t address, std::span<uint8_t> out) {
    for (std::size_t i = 0; i < out.size(); ++i) {
        // The cast wraps the address at 16 bits, so a read running past 65535 goes on at register
        // 0.
        const auto reg = static_cast<uint16_t>(address + i);
        if (const auto state = generator_->readRegister(reg)) {
            out[i] = *state;
            continue;
        }
        std::lock_guard lock(mutex_);
        const auto view = readView_.find(reg);
        const auto written = written_.find(reg);
        // The read view wins over what was written, and a register in neither map reads 0.
        out[i] = view != readView_.end() ? view->second : written != written_.end() ? written->second : 0;
    }
    return true;
}

bool EmulatedVk7::writeRegisters(uint16_t address, std::span<const uint8_t> data) {
    {
        // The block ends the lock before the generator is called. The map keeps the generator's
        // registers too, so set-ups and writtenRegister see them.
        std::lock_guard lock(mutex_);
        for (std::size_t i = 0; i < data.size(); ++i)
            written_[static_cast<uint16_t>(address + i)] = data[i];
    }
    generator_->writeRegisters(address, data);
    return true;
}

bool EmulatedVk7::setUp(std::span<const uint8_t> packet) {
    std::map<uint16_t, uint8_t> registers;
    {
        std::lock_guard lock(mutex_);
        // A copy, because the reading below works on the registers without the lock, and a write
        // arriving meanwhile must not change the map under it.
        registers = written_;
    }
    const std::array<uint8_t, 2> frontEndBytes = {frontEnd(0).control, frontEnd(1).control};
    SetUpLogEntry entry;
    entry.packet.assign(packet.begin(), packet.end());
    entry.reading = readVk7SetUp({packet, &registers, clockChip_->lock(), frontEndBytes}, entry.refusal);
    // Kept aside, since the entry is moved into the log before the return.
    const bool accepted = entry.accepted;
    std::lock_guard lock(mutex_);
    setUpLog_.push_back(std::move(entry));
    return accepted;
}

bool EmulatedVk7::stop() {
    return false;
}

bool EmulatedVk7::forceTrigger() {
    return false;
}

bool EmulatedVk7::isPending() {
    return false;
}

bool EmulatedVk7::readSamples(uint8_t, uint32_t, uint8_t, std::span<uint8_t>) {
    return false;
}

bool EmulatedVk7::writeData(std::span<const uint8_t> begin, std::span<const uint8_t> data) {
    return generator_->writeMemory(begin, data);
}

bool EmulatedVk7::writePeripheral(uint8_t target, std::span<const uint8_t> data) {
    return target == kVk7ConverterTarget && converter_.write(data);
}

bool EmulatedVk7::configureOhmOption(std::span<const uint8_t> words) {
    std::lock_guard lock(mutex_);
    if (!ohmOptionAcknowledged_ || words.size() != 10)
        return false;
    std::array<uint16_t, 5> config{};
    // High byte first: the bytes 0x01, 0x20 give the word 0x0120. A refused command leaves the
    // previous configuration in place.
    for (std::size_t i = 0; i < config.size(); ++i)
        config[i] = static_cast<uint16_t>(words[2 * i] << 8 | words[2 * i + 1]);
    ohmOptionConfig_ = config;
    return true;
}

void EmulatedVk7::plugChips(I2cBus& bus) {
    generator_->plugInto(bus);
    bus.plug(kVk7ClockChipAddress, clockChip_);
    for (int channel = 0; channel < 2; ++channel) {
        bus.plug(kVk7FrontEndAddresses[channel], frontEnds_[channel]);
        bus.plug(kVk7OffsetConverterAddresses[channel], offsetConverters_[channel]);
    }
    bus.plug(kVk7OhmSourceAddress, ohmSource_);
    bus.plug(kVk7CombiExpanderAddress, combiExpander_);
}

Vk7FrontEndState EmulatedVk7::frontEnd(int channel) const {
    return decodeVk7FrontEnd(static_cast<uint8_t>(frontEnds_.at(channel)->value(kFrontEndRegister)));
}

void EmulatedVk7::setTemperature(double celsius) {
    converter_.setTemperature(celsius);
    // The register's 16 bits hold -128 to just under 128 °C.
    const double steps = std::clamp(std::nearbyint(celsius * 256.0), -32768.0, 32767.0);
    // 25.5 °C makes 6528, or 0x1980: register 76 takes 0x80 and 77 takes 0x19. A negative value
    // goes through int16_t to its two's complement, so -1 °C gives 0xFF00.
    const auto raw = static_cast<uint16_t>(static_cast<int16_t>(steps));
    std::lock_guard lock(mutex_);
    readView_[kTemperature] = static_cast<uint8_t>(raw);
    readView_[kTemperature + 1] = static_cast<uint8_t>(raw >> 8);
}

void EmulatedVk7::setOhmOptionAcknowledged(bool acknowledged) {
    std::lock_guard lock(mutex_);
    ohmOptionAcknowledged_ = acknowledged;
}

std::vector<EmulatedVk7::SetUpLogEntry> EmulatedVk7::setUpLog() const {
    std::lock_guard lock(mutex_);
    return setUpLog_;
}

std::optional<std::array<uint16_t, 5>> EmulatedVk7::ohmOptionConfig() const {
    std::lock_guard lock(mutex_);
    return ohmOptionConfig_;
}

bool EmulatedVk7::advance() {
    if (!generator_->takeEndedBurst())
        return false;
    // Raised without mutex_ held, so a handler that reads registers does not block on it.
    raiseEvent(IO_EVENT_BURST_COMPLETED);
    return true;
}

void EmulatedVk7::setReadView(uint16_t address, uint8_t value) {
    std::lock_guard lock(mutex_);
    readView_[address] = value;
}

uint8_t EmulatedVk7::writtenRegister(uint16_t address) const {
    std::lock_guard lock(mutex_);
    const auto written = written_.find(address);
    // 0 stands for a register never written as well as for one written with 0.
    return written == written_.end() ? 0 : written->second;
}

}  // namespace Marlix::Emulator
