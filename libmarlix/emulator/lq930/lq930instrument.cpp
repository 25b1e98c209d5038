/*
 * Plays the instrument's side of register access, set-up and streaming. setUp reads a packet and,
 * if it can be read, starts a Stream with an input stage of its own; advance then turns the time
 * that has passed into packets and sends them, until stop, a new set-up or an overflow ends the
 * stream. One mutex guards the registers, the stream, the input settings and the log. It is not
 * held while a set-up packet is read, a stream is built or a log line is written.
 */
#include "emulator/lq930/lq930instrument.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace Marlix::Emulator {
namespace {

constexpr uint16_t kVersionHighRegister = 3;
constexpr uint16_t kVersionLowRegister = 1;
// Offset binary around 0x8000, which flipping the top bit turns into the signed code.
constexpr RawCodes kLq930Codes{0x8000 - kLq930CodeSpan, 0x8000, 0x8000 + kLq930CodeSpan};
// Flipping the top bit takes 0x8000 to 0, 0x8001 to 1 and 0x7FFF to 0xFFFF, which is -1 as a
// signed word.
constexpr uint16_t kSignFlip = 0x8000;

}  // namespace

EmulatedLq930::EmulatedLq930(TimeSource now, Lq930BoardModel board) : now_(std::move(now)), board_(board) {}

void EmulatedLq930::fpgaConfigured(const StandIn::FpgaHeader& image) {
    std::lock_guard lock(mutex_);
    versionHigh_ = image.version0;
    versionLow_ = image.version1;
}

// The version registers come from the configured image and hide whatever was written to their
// addresses. Other registers give back the last byte written, or 0 if there was none. The address
// wraps from 0xFFFF to 0.
bool EmulatedLq930::readRegisters(uint16_t address, std::span<uint8_t> out) {
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const auto reg = static_cast<uint16_t>(address + i);
        if (reg == kVersionHighRegister || reg == kVersionHighRegister + 1) {
            // The low byte comes first: a version0 of 0x1234 reads as 0x34 in register 3 and 0x12
            // in register 4.
            out[i] = static_cast<uint8_t>(versionHigh_ >> (8 * (reg - kVersionHighRegister)));
        } else if (reg == kVersionLowRegister) {
            out[i] = static_cast<uint8_t>(versionLow_);
        } else {
            const auto written = written_.find(reg);
            out[i] = written != written_.end() ? written->second : 0;
        }
    }
    return true;
}

bool EmulatedLq930::writeRegisters(uint16_t address, std::span<const uint8_t> data) {
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < data.size(); ++i)
        written_[static_cast<uint16_t>(address + i)] = data[i];
    return true;
}

// Works in three parts: it copies the shared settings under the lock, builds the stream without
// it, and locks again to put the stream in place. A refused packet leaves a running stream as it
// is, but is logged like an accepted one.
bool EmulatedLq930::setUp(std::span<const uint8_t> packet) {
    SetUpLogEntry entry;
    entry.time = now_();
    entry.packet.assign(packet.begin(), packet.end());
    entry.reading = readLq930SetUp(packet, entry.refusal);
    std::shared_ptr<InputSource> input;
    InputStageSettings settings;
    {
        std::lock_guard lock(mutex_);
        input = input_;
        settings.noiseRms = noiseRms_;
        // Each accepted set-up raises streams_, so the next stream draws different noise, yet the
        // same seed and order of set-ups repeat it.
        settings.noiseSeed = noiseSeed_ + streams_;
    }
    std::optional<Stream> stream;
    if (entry.reading) {
        const Lq930SetUpReading& r = *entry.reading;
        const Lq930Converter& converter = board_.converter(r.rangeSet, r.clockSelect);
        settings.rangeVolts = kLq930SetFullScaleVolts[r.rangeSet];
        settings.sampleFrequency = r.sampleFrequency;
        settings.coreGains = {converter.gain};
        // InputStage multiplies the shift by the gain and the code span. Dividing by both here
        // makes the offset come out as offsetCodes again, whatever the gain.
        settings.zeroShift = converter.offsetCodes / (converter.gain * kLq930CodeSpan);
        settings.resolutionBits = 16;
        settings.codes = kLq930Codes;
        stream.emplace();
        stream->startTime = entry.time;
        stream->sampleFrequency = r.sampleFrequency;
        // A sample takes two bytes, so a packet of 512 bytes holds 256 samples.
        stream->packetSamples = r.packetBytes / 2u;
        stream->stage = std::make_unique<InputStage>(settings);
        if (input) {
            input->setOrigin(entry.time);
            stream->volts = input->pinned(r.sampleFrequency);
        } else {
            stream->volts = [](int64_t) { return 0.0; };
        }
        entry.accepted = true;
    }
    std::shared_ptr<SetUpLogFile> file;
    {
        std::lock_guard lock(mutex_);
        if (stream) {
            // A new set-up ends the stream before it.
            stream->number = ++streams_;
            stream_ = std::move(stream);
        }
        file = logFile_;
        setUpLog_.push_back(entry);
    }
    // The line is written after the mutex is released, so a slow file does not hold up the other
    // calls. The local shared pointer keeps the file alive if logSetUpsTo replaces it meanwhile.
    if (file)
        file->append(logLineOf(entry));
    return entry.accepted;
}

bool EmulatedLq930::stop() {
    std::lock_guard lock(mutex_);
    stream_.reset();
    return true;
}

bool EmulatedLq930::isPending() {
    std::lock_guard lock(mutex_);
    return stream_.has_value();
}

// Gives only whole packets and moves s.next past them; the caller must hold the mutex. With
// packets of 256 samples and 300 taken, one packet goes out and the other 44 samples wait for a
// later call.
std::vector<uint8_t> EmulatedLq930::packetsUntil(Stream& s, double now, std::size_t limit) const {
    std::vector<uint8_t> bytes;
    if (now < s.startTime)
        return bytes;
    // The samples taken by now.
    const auto taken = static_cast<uint64_t>(std::floor((now - s.startTime) * s.sampleFrequency + 1e-9)) + 1;
    // The limit is tested before a packet is added, so the result can exceed it by less than one
    // packet.
    while (s.next + s.packetSamples <= taken && bytes.size() < limit) {
        const std::size_t at = bytes.size();
        bytes.resize(at + 2u * s.packetSamples);
        const std::span<uint8_t> packet(bytes.data() + at, 2u * s.packetSamples);
        for (uint32_t i = 0; i < s.packetSamples; ++i, ++s.next) {
            const uint16_t word = s.stage->next(s.next, s.volts(static_cast<int64_t>(s.next)));
            putSampleWord(packet, i, 2, static_cast<uint16_t>(word ^ kSignFlip));
        }
    }
    return bytes;
}

bool EmulatedLq930::advance() {
    // More than a pacer step at the fastest clock; a late step catches up over several.
    constexpr std::size_t kBytesPerStepMax = std::size_t{1} << 18;
    // Read once, so that all pieces sent in this step end at the same time and the loop cannot
    // chase a moving clock.
    const double now = now_();
    uint64_t number = 0;  // of the stream the last piece came from
    const auto next = [&](std::size_t limit) {
        std::lock_guard lock(mutex_);
        if (!stream_)
            return std::vector<uint8_t>{};
        number = stream_->number;
        return packetsUntil(*stream_, now, limit);
    };
    // No ring, or a full one: the driver reports the overflow, and the stream ends.
    const auto overflowed = [&] {
        std::lock_guard lock(mutex_);
        // The mutex is free between the last piece and this check, so a new set-up may have
        // replaced the stream. Comparing the numbers keeps an overflow of the old stream from
        // ending the new one.
        if (stream_ && stream_->number == number)
            stream_.reset();
    };
    return sendBytes(next, kBytesPerStepMax, overflowed) != 0;
}

// Takes effect at the next set-up, as a running stream keeps the volts function it started with.
// The same holds for setNoise, whose values are copied into the stream's input stage.
void EmulatedLq930::setInputSource(std::shared_ptr<InputSource> source) {
    std::lock_guard lock(mutex_);
    input_ = std::move(source);
}

void EmulatedLq930::setNoise(double rmsVolts, uint64_t seed) {
    std::lock_guard lock(mutex_);
    noiseRms_ = rmsVolts;
    noiseSeed_ = seed;
}

// Returns the entries by value, so the caller can go through them without the lock while set-ups
// continue.
std::vector<EmulatedLq930::SetUpLogEntry> EmulatedLq930::setUpLog() const {
    std::lock_guard lock(mutex_);
    return setUpLog_.entries();
}

void EmulatedLq930::logSetUpsTo(const std::string& path) {
    auto file = std::make_shared<SetUpLogFile>(path);
    std::lock_guard lock(mutex_);
    logFile_ = std::move(file);
}

std::string EmulatedLq930::logLineOf(const SetUpLogEntry& entry) {
    SetUpLine line(entry.time);
    line.add("accepted", entry.accepted ? "1" : "0");
    // A packet that could not be read has no values to show, so its line goes from the accepted
    // flag straight to the refusal.
    if (const auto& r = entry.reading) {
        line.add("sample_hz", r->sampleFrequency, 6)
            .add("clock", std::to_string(r->clockSelect))
            .add("divider", std::to_string(r->divider))
            .add("range_set", std::to_string(r->rangeSet))
            .add("packet_bytes", std::to_string(r->packetBytes));
    }
    return line.refused(entry.refusal).text();
}

}  // namespace Marlix::Emulator
