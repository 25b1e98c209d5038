/*
 * Emulates the programming interface of one board unit: registers chosen by a select, and behind
 * the flash data register a state machine that erases and writes a flash image byte by byte. Flash
 * bytes are refused until the control register has received the enabling sequence since the last
 * reset. Each answer waits in a single output slot, which a status bit shows and a read empties. A
 * reset ends programming and, once the image has been erased or written, checks it as firmware and
 * passes the result to the chip. The helpers note, respond, flashCommand and endBlock take no
 * lock: their callers hold it.
 */
#include "emulator/vk8/vk8c2unit.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "emulator/standinlayout.h"

namespace Marlix::Emulator {
namespace {

constexpr uint8_t kDeviceIdRegister = 0x00;
constexpr uint8_t kRevisionRegister = 0x01;
constexpr uint8_t kControlRegister = 0x02;
constexpr uint8_t kInBusy = 0x02;
constexpr uint8_t kOutReady = 0x01;
constexpr uint8_t kEraseCommand = 3;
constexpr uint8_t kBlockWriteCommand = 7;
constexpr std::array<uint8_t, 3> kEnableSequence{2, 4, 1};

std::string hex2(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02x", value & 0xFFU);
    return text;
}

std::string hex4(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04x", value & 0xFFFFU);
    return text;
}

}  // namespace

// The image starts as erased flash, all 0xFF, so a first block needs no erase before it to land
// unchanged.
Vk8C2Unit::Vk8C2Unit(std::shared_ptr<Vk8BoardUnit> chip)
    : chip_(std::move(chip)), flash_(kVk8C2FlashSize, 0xFF) {
    registers_[kDeviceIdRegister] = kVk8C2DeviceId;
    registers_[kRevisionRegister] = kVk8C2Revision;
}

void Vk8C2Unit::note(std::string what) {
    log_.push_back({std::chrono::steady_clock::now(), std::move(what)});
}

void Vk8C2Unit::reset() {
    std::lock_guard lock(mutex_);
    note("reset");
    // A half-sent command is dropped here too, but the registers and the image survive.
    programming_ = false;
    controlWrites_.clear();
    output_.reset();
    state_ = State::Idle;
    // An untouched image is no firmware to check, so the chip then keeps the version it has.
    if (!flashWritten_ || !chip_)
        return;
    std::string why;
    const auto version = StandIn::checkBusyBeeFirmware(flash_, why);
    if (version)
        chip_->setVersion(*version);
    chip_->failVersionRead(!version);
}

// Busy comes from the keepBusy knob alone; no command sets it.
uint8_t Vk8C2Unit::status() const {
    std::lock_guard lock(mutex_);
    return static_cast<uint8_t>((keepBusy_ ? kInBusy : 0) | (output_ ? kOutReady : 0));
}

void Vk8C2Unit::selectRegister(uint8_t reg) {
    std::lock_guard lock(mutex_);
    register_ = reg;
}

void Vk8C2Unit::selected(bool on) {
    std::lock_guard lock(mutex_);
    note(on ? "select" : "deselect");
}

uint8_t Vk8C2Unit::readData() {
    std::lock_guard lock(mutex_);
    if (register_ == kVk8C2FlashData) {
        // Reading takes the answer away; with none waiting it gives 0, so only the status tells
        // the two apart.
        const uint8_t answer = output_.value_or(0);
        output_.reset();
        return answer;
    }
    note("read " + hex2(register_) + " = " + hex2(registers_[register_]));
    return registers_[register_];
}

void Vk8C2Unit::writeData(uint8_t byte) {
    std::lock_guard lock(mutex_);
    if (register_ == kVk8C2FlashData) {
        flashCommand(byte);
        return;
    }
    note("write " + hex2(register_) + " = " + hex2(byte));
    // Writes to the two identity registers are logged but change nothing.
    if (register_ == kDeviceIdRegister || register_ == kRevisionRegister)
        return;
    registers_[register_] = byte;
    if (register_ != kControlRegister)
        return;
    controlWrites_.push_back(byte);
    // Only the latest three control writes count: 5, 2, 4, 1 enables programming, 2, 4, 0, 1 does
    // not. The size test keeps the iterator inside the vector.
    if (controlWrites_.size() >= kEnableSequence.size() &&
        std::equal(kEnableSequence.begin(), kEnableSequence.end(), controlWrites_.end() - kEnableSequence.size()))
        programming_ = true;
}

void Vk8C2Unit::respond(uint8_t answer) {
    output_ = answer;
}

void Vk8C2Unit::flashCommand(uint8_t byte) {
    // No answer is queued here, so the status shows no output.
    if (!programming_) {
        note("refused: flash data before programming was enabled");
        return;
    }
    switch (state_) {
        case State::Idle:
            note("command " + hex2(byte));
            if (byte == kEraseCommand) {
                state_ = State::Arming;
                arming_ = 0;
            } else if (byte == kBlockWriteCommand) {
                state_ = State::AddressHigh;
            } else {
                respond(kVk8C2CommandFailed);
                return;
            }
            respond(kVk8C2CommandOk);
            return;
        case State::Arming:
            // One wrong byte abandons the erase, which must then start again from its command;
            // correct bytes before the last get no answer.
            if (byte != kVk8C2EraseArming[arming_]) {
                note("refused: erase arming byte " + hex2(byte));
                state_ = State::Idle;
                respond(kVk8C2CommandFailed);
                return;
            }
            if (++arming_ < kVk8C2EraseArming.size())
                return;
            note("erase");
            std::fill(flash_.begin(), flash_.end(), 0xFF);
            flashWritten_ = true;
            state_ = State::Idle;
            respond(kVk8C2CommandOk);
            return;
        case State::AddressHigh:
            blockAddress_ = static_cast<uint16_t>(byte << 8);
            state_ = State::AddressLow;
            return;
        case State::AddressLow:
            blockAddress_ = static_cast<uint16_t>(blockAddress_ | byte);
            state_ = State::Count;
            return;
        case State::Count:
            // A count byte of 0 stands for 256, so a block holds at least one byte.
            blockCount_ = byte == 0 ? 256 : byte;
            block_.clear();
            state_ = State::Data;
            return;
        case State::Data:
            block_.push_back(byte);
            if (block_.size() == blockCount_)
                endBlock();
            return;
    }
}

void Vk8C2Unit::endBlock() {
    state_ = State::Idle;
    // The sum is wider than the 16-bit address and cannot wrap; a block that overruns the end is
    // refused whole.
    if (blockAddress_ + block_.size() > flash_.size()) {
        note("refused: block beyond the flash at " + hex4(blockAddress_));
        respond(kVk8C2CommandFailed);
        return;
    }
    note("block " + hex4(blockAddress_) + " " + std::to_string(block_.size()));
    // Writing can only clear bits, as in flash: 0xF0 over 0x3C leaves 0x30. Only an erase sets
    // them again.
    for (std::size_t i = 0; i < block_.size(); ++i)
        flash_[blockAddress_ + i] &= block_[i];
    flashWritten_ = true;
    respond(kVk8C2CommandOk);
}

std::vector<uint8_t> Vk8C2Unit::flash() const {
    std::lock_guard lock(mutex_);
    return flash_;
}

std::vector<Vk8C2Event> Vk8C2Unit::log() const {
    std::lock_guard lock(mutex_);
    return log_.entries();
}

void Vk8C2Unit::clearLog() {
    std::lock_guard lock(mutex_);
    log_.clear();
}

void Vk8C2Unit::keepBusy(bool keep) {
    std::lock_guard lock(mutex_);
    keepBusy_ = keep;
}

}  // namespace Marlix::Emulator
