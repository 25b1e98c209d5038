/*
 * Collects what the instrument recorded in a block measurement and hands out its samples.
 * Collection turns the FPGA's registers into one record per segment and queues them, once per
 * measurement; the trigger queries answer from the head of that queue, and a successful fetch
 * delivers the head's samples and takes it off. acquisitionMutex_ guards the queue, the caches and
 * the acquired_ copies but is released during transfers, so measurement_ is compared again before
 * a result is stored. Sample fetches in other measure modes are left to the base class.
 */
#include <algorithm>
#include <optional>
#include <vector>

#include "base/rawsamples.h"
#include "models/vk7/blockfetchvk7.h"
#include "models/vk7/eepromblockiovk7.h"
#include "models/vk7/hardwareoscilloscopevk7.h"

namespace Marlix {
namespace {

constexpr std::uint16_t kSegmentsLeftRegister = 10;

// All seven registers are read even after one failed: the FPGA moves on to the next segment with
// the read of the stamp.
bool readSegmentRegisters(FX2& fx2, SegmentRegistersVK7& out) {
    bool ok = fx2.readFpga32(kTriggerAddressRegisterVK7, &out.triggerAddress);
    // The read stands left of && ok, so an earlier failure does not short-circuit it: the register
    // is still read and only the result stays false.
    ok = fx2.readFpga32(kTriggerTimeRegisterVK7, &out.triggerGranules) && ok;
    ok = fx2.readFpga8(kChannelPhaseRegisterVK7, &out.channelPhases) && ok;
    ok = fx2.readFpga8(kExtInputRegisterVK7, &out.extInputs) && ok;
    ok = fx2.readFpga8(kGeneratorInputRegisterVK7, &out.generatorInputs) && ok;
    ok = fx2.readFpga8(kSpecialSourceRegisterVK7, &out.specialSources) && ok;
    return fx2.readFpga16(kStampRegisterVK7, &out.stamp) && ok;
}

}  // namespace

// Takes no lock itself, so the caller holds acquisitionMutex_, as collectMeasurementRecords does.
// The acquired members are the copies resetAcquisition made for the running measurement.
AcquisitionLayoutVK7 HardwareOscilloscopeVK7::acquisitionLayout() const {
    AcquisitionLayoutVK7 layout;
    layout.memoryLength = acquired_.memoryLength;
    layout.singleChannelInterleave = acquired_.singleChannelInterleave;
    layout.clockMode = acquiredClockMode_;
    layout.clockDivider = acquiredClockDivider_;
    layout.channelEnabled = acquiredChannels_;
    layout.triggerOffset = triggerOffset.load();
    layout.ignoreHoldOff = ignoreHoldOff.load();
    layout.preSampleCount = preSampleCount.load();
    layout.holdOffCount = holdOffCount.load();
    layout.startLatency = startLatency.load();
    layout.combiMode = acquiredCombiMode_;
    return layout;
}

// Answers nullopt when the number of segments left cannot be read, so that the collection can be
// tried again; a segment whose registers fail is merely missing from the result. segments goes in
// as the number asked and comes out as the number completed.
std::optional<std::vector<MeasurementRecord>> HardwareOscilloscopeVK7::readSegmentRecords(
    const AcquisitionLayoutVK7& layout, std::uint32_t& segments) {
    FX2& fx2 = controller();
    if (segments > 1) {
        std::uint16_t left = 0;
        if (!fx2.readFpga16(kSegmentsLeftRegister, &left))
            return std::nullopt;
        // 10 segments asked with 3 left gives 7 completed. The min keeps the unsigned subtraction
        // from wrapping: 12 left of 10 gives 0.
        segments -= std::min<std::uint32_t>(left, segments);
    }
    std::vector<MeasurementRecord> found;
    for (std::uint32_t segment = 0; segment < segments; ++segment) {
        SegmentRegistersVK7 registers;
        if (readSegmentRegisters(fx2, registers))
            found.push_back(measurementRecordVK7(registers, layout));
    }
    return found;
}

// Called from the trigger event, the data ready and a stop. The first caller collects; others
// wait, then find Done and return. After a failure the state is Pending again and a waiting caller
// takes the collection over.
void HardwareOscilloscopeVK7::collectMeasurementRecords() {
    AcquisitionLayoutVK7 layout;
    std::uint32_t segments = 0;
    std::uint64_t measurement = 0;
    {
        std::unique_lock lock(acquisitionMutex_);
        collected_.wait(lock, [this] { return collection_ != Collection::Collecting; });
        if (collection_ == Collection::Done)
            return;
        collection_ = Collection::Collecting;
        layout = acquisitionLayout();
        segments = segmentCount_;
        measurement = measurement_;
    }
    // A failure leaves the queue as it was and the records to be collected by the next caller.
    const auto finish = [&](const std::vector<MeasurementRecord>* found) {
        std::lock_guard lock(acquisitionMutex_);
        // A start has raised measurement_ meanwhile and set collection_ to Pending. Storing now
        // would put old records into the new queue or overwrite the state of a newer collection.
        if (measurement != measurement_)
            return;
        if (found != nullptr) {
            segmentCount_ = segments;
            records_.insert(records_.end(), found->begin(), found->end());
        }
        collection_ = found != nullptr ? Collection::Done : Collection::Pending;
        collected_.notify_all();
    };
    std::optional<std::vector<MeasurementRecord>> found;
    try {
        found = readSegmentRecords(layout, segments);
    } catch (...) {
        finish(nullptr);
        throw;
    }
    finish(found ? &*found : nullptr);
}

// Runs read on the oldest record not yet fetched, else on the one fetched last, else answers none.
// The trigger details of a single record thus stay available after its fetch, until the next start
// clears them. read runs with acquisitionMutex_ held and must not take it again.
template <class Answer, class Read>
Answer HardwareOscilloscopeVK7::fromHead(Answer none, Read read) {
    std::lock_guard lock(acquisitionMutex_);
    if (!records_.empty())
        return read(records_.front());
    return fetched_ ? read(*fetched_) : none;
}

void HardwareOscilloscopeVK7::notifyTriggered() {
    collectMeasurementRecords();
    AbstractHardwareOscilloscopeFX2::notifyTriggered();
}

bool HardwareOscilloscopeVK7::isTimeOutTriggered() {
    return fromHead(false, [](const MeasurementRecord& head) { return head.timeOutTriggered != 0; });
}

bool HardwareOscilloscopeVK7::isForceTriggered() {
    return fromHead(false, [](const MeasurementRecord& head) { return head.forceTriggered != 0; });
}

bool HardwareOscilloscopeVK7::isCombiTriggered() {
    return fromHead(false, [](const MeasurementRecord& head) { return head.combiTriggered != 0; });
}

bool HardwareOscilloscopeVK7::isChannelTriggered(std::uint16_t channel) {
    if (channel >= kChannelsVK7)
        return false;
    return fromHead(false, [channel](const MeasurementRecord& head) { return head.channelTriggered[channel] != 0; });
}

// The position of the input in the oscilloscope's list, not its id, selects the flag in the
// record: the third entry reads triggerInputTriggered[2]. Null entries cannot match but still
// count for the position.
bool HardwareOscilloscopeVK7::isTriggerInputTriggered(std::uint32_t inputId) {
    const auto& inputs = getOscilloscopeInfo().triggerInputs;
    const auto listed = std::find_if(inputs.begin(), inputs.end(), [inputId](const auto& input) {
        return input != nullptr && input->id == inputId;
    });
    const auto index = static_cast<std::size_t>(listed - inputs.begin());
    if (listed == inputs.end() || index >= kTriggerInputCountVK7)
        return false;
    return fromHead(false, [index](const MeasurementRecord& head) { return head.triggerInputTriggered[index] != 0; });
}

// Counts the records still queued, so the number falls with each fetch: three collected and one
// fetched give 2.
std::uint32_t HardwareOscilloscopeVK7::getCompletedSegmentCount() {
    std::lock_guard lock(acquisitionMutex_);
    return static_cast<std::uint32_t>(records_.size());
}

std::uint64_t HardwareOscilloscopeVK7::getValidPreSampleCount() {
    const std::uint64_t preSamples = preSampleCount.load();
    return fromHead(std::uint64_t{0}, [preSamples](const MeasurementRecord& head) {
        return std::min<std::uint64_t>(head.validPreSampleCount, preSamples);
    });
}

std::uint64_t HardwareOscilloscopeVK7::getSampleMemorySize() {
    std::lock_guard lock(acquisitionMutex_);
    return sampleMemorySizeVK7(acquired_.memoryLength, acquired_.singleChannelInterleave);
}

std::uint64_t HardwareOscilloscopeVK7::getTriggerPosition() {
    return fromHead(std::uint64_t{0}, [](const MeasurementRecord& head) { return std::uint64_t{head.triggerPosition}; });
}

// Changes the head of the queue alone and does nothing when it is empty. A fetch under way works
// from its own copy of the head, so the samples it is copying do not shift.
void HardwareOscilloscopeVK7::setTriggerPosition(std::uint64_t position) {
    std::lock_guard lock(acquisitionMutex_);
    if (!records_.empty())
        moveTriggerPositionVK7(records_.front(), position,
                               sampleMemorySizeVK7(acquired_.memoryLength, acquired_.singleChannelInterleave));
}

std::uint32_t HardwareOscilloscopeVK7::getSampleGranularity() {
    std::lock_guard lock(acquisitionMutex_);
    return sampleGranularityVK7(acquired_.singleChannelInterleave);
}

std::uint16_t HardwareOscilloscopeVK7::getTriggerStamp() {
    return fromHead(std::uint16_t{0}, [](const MeasurementRecord& head) { return head.triggerStamp; });
}

bool HardwareOscilloscopeVK7::stop() {
    if (!AbstractHardwareOscilloscopeFX2::stop())
        return false;
    bool multiSegment = false;
    {
        std::lock_guard lock(acquisitionMutex_);
        multiSegment = acquired_.segments > 1;
    }
    if (multiSegment) {
        updateRawCodes();
        collectMeasurementRecords();
        // Every segment completed as the stop came: the data ready the stop kept out is this one.
        bool complete = false;
        {
            std::lock_guard lock(acquisitionMutex_);
            // The collection lowered segmentCount_ to the completed number, so equality means that
            // no segment was left: 10 of 10 may report the data, 7 of 10 does not.
            complete = collection_ == Collection::Done && segmentCount_ == acquired_.segments;
        }
        if (complete && stoppedBeforeDataReady())
            AbstractHardwareOscilloscopeFX2::notifyDataReady();
    }
    if (connectionTestRunning())
        endConnectionTest();
    return true;
}

// Keeps a buffer that is large enough but not more than four times too large: a capacity of 1000
// serves 250 to 1000 bytes, while 249 or 1001 allocates anew. Without the upper bound one long
// record would keep its memory through the short ones that follow.
void HardwareOscilloscopeVK7::BlockCache::reserve(std::uint64_t needed) {
    constexpr std::uint64_t kKeptSlack = 4;
    if (capacity >= needed && capacity / kKeptSlack <= needed)
        return;
    bytes.reset();
    bytes = std::make_unique_for_overwrite<std::uint8_t[]>(needed);
    capacity = needed;
}

std::uint32_t HardwareOscilloscopeVK7::fetchData(void* const* buffers, std::uint16_t bufferCount,
                                                 std::uint32_t start, std::uint32_t count) {
    if (measureMode() != kMeasureModeBlock)
        return AbstractHardwareOscilloscopeFX2::fetchData(buffers, bufferCount, start, count);
    std::array<bool, kChannelsVK7> wanted{};
    for (std::size_t ch = 0; ch < kChannelsVK7 && ch < bufferCount && buffers != nullptr; ++ch)
        wanted[ch] = buffers[ch] != nullptr;
    return fetchRecord(wanted, start, count, [&](std::uint16_t ch, const std::uint8_t* slice, const RecordWindowVK7& window,
                                   std::uint32_t sampleSize) {
        return copyRecordSamplesVK7(slice, window, start, count, sampleSize, buffers[ch]);
    });
}

// Gives the samples to sink by copying and post-processing them, by decoding words where they lie
// in the slice, or by reading the words into the sink's own array and decoding them there. nullopt
// means that the mode is not served and no record was taken.
std::optional<std::uint32_t> HardwareOscilloscopeVK7::getDataInPieces(const std::vector<bool>& wanted,
                                                                      std::uint32_t start, std::uint32_t count,
                                                                      RawSampleSink& sink) {
    if (measureMode() != kMeasureModeBlock)
        return std::nullopt;
    // Room for the widest sample the post-processing leaves: an ohm value as a 32-bit float.
    constexpr std::uint32_t kPiece = 8192;
    std::array<bool, kChannelsVK7> channels{};
    for (std::size_t ch = 0; ch < kChannelsVK7 && ch < wanted.size(); ++ch)
        channels[ch] = wanted[ch];
    std::vector<float> piece(kPiece);
    bool failed = false;
    // Codes the sink may decode straight from their words; an ohm value needs the codes converted first.
    std::array<std::optional<Common::WordCodes>, kChannelsVK7> codes{};
    for (std::uint16_t ch = 0; ch < kChannelsVK7; ++ch) {
        if (channels[ch] && channelStates().at(ch).coupling != kCouplingResistance)
            codes[ch] = wordCodes(ch);
    }
    // Copies the samples of one piece out of the slice before the sink writes their values.
    const auto copyPiece = [&](std::uint16_t ch, const std::uint8_t* slice, const RecordWindowVK7& window,
                               std::uint32_t sampleSize, std::uint32_t at, std::uint32_t asked, std::uint64_t value) {
        std::array<void*, kChannelsVK7> buffers{};
        buffers[ch] = piece.data();
        const std::uint32_t n = copyRecordSamplesVK7(slice, window, at, asked, sampleSize, piece.data());
        if (n == 0)
            return n;
        failed = postProcessData(buffers.data(), kChannelsVK7, n) != n;
        if (!failed)
            sink.take(ch, value, piece.data(), n);
        return n;
    };
    // Hands the sink the piece's words where they lie unwrapped.
    const auto takePiece = [&](std::uint16_t ch, const std::uint8_t* slice, const RecordWindowVK7& window,
                               std::uint32_t sampleSize, std::uint32_t at, std::uint32_t asked, std::uint64_t value) {
        const std::optional<std::uint32_t> word = unwrappedRecordWordVK7(window, at, asked);
        if (!codes[ch] || !word)
            return copyPiece(ch, slice, window, sampleSize, at, asked, value);
        // word counts 16-bit items, so the byte offset is twice as large: word 100 starts at byte
        // 200. Widening before the product keeps it from overflowing 32 bits.
        failed = !sink.takeWords(ch, value, slice + std::uint64_t{*word} * 2, *codes[ch], asked);
        return asked;
    };
    std::array<std::optional<InPlaceFetchVK7>, kChannelsVK7> inPlace{};
    // Offers fetchRecord the sink's own float array as the target of the transfer, at the plan's
    // byte offset. Without an array or a plan it answers null and the record goes through the
    // cache. inPlace[ch] later tells copyInPieces which way was taken.
    const auto room = [&](std::uint16_t ch, const RecordWindowVK7& window) -> std::uint8_t* {
        float* values = sink.values(ch, count);
        inPlace[ch] = values == nullptr ? std::nullopt : planInPlaceFetchVK7(window, start, count);
        return inPlace[ch] ? reinterpret_cast<std::uint8_t*>(values) + inPlace[ch]->wordsAt : nullptr;
    };
    // A piece's words lie unwrapped in the slice: a window without pre-samples at its start reads them.
    const auto decodeInPlace = [&](std::uint16_t ch, const std::uint8_t* slice, const RecordWindowVK7& window,
                                   std::uint32_t sampleSize) {
        const RecordWindowVK7 words{0, 0, window.memoryLength, window.singleChannelInterleave};
        // The raw words share their memory with the values written over them, so the order of the
        // pieces matters: another order could overwrite words not decoded yet.
        forEachInPlacePieceVK7(*inPlace[ch], kPiece, [&](std::uint32_t word, std::uint32_t n, std::uint32_t value) {
            failed = failed || takePiece(ch, slice, words, sampleSize, word, n, value) != n;
            return !failed;
        });
        return inPlace[ch]->samples;
    };
    const auto copyInPieces = [&](std::uint16_t ch, const std::uint8_t* slice, const RecordWindowVK7& window,
                                  std::uint32_t sampleSize) {
        if (inPlace[ch])
            return decodeInPlace(ch, slice, window, sampleSize);
        std::uint32_t done = 0;
        // 20000 samples run as pieces of 8192, 8192 and 3616. A piece that comes back short ends
        // the loop, as the window has no more to give.
        while (done < count && !failed) {
            const std::uint32_t asked = std::min(kPiece, count - done);
            const std::uint32_t n = takePiece(ch, slice, window, sampleSize, start + done, asked, done);
            done += n;
            if (n < asked)
                break;
        }
        return done;
    };
    const std::uint32_t copied = fetchRecord(channels, start, count, copyInPieces, room);
    return failed ? 0 : copied;
}

std::uint32_t HardwareOscilloscopeVK7::fetchRecord(const std::array<bool, kChannelsVK7>& wanted, std::uint32_t start,
                                                  std::uint32_t count, const RecordCopy& copy,
                                                  const RecordRoom& room) {
    // A fetch that asks no channel still takes the record, answering what it holds as the other
    // models do: 0 would make the front object count only the unmeasured pre-samples it fills.
    const std::lock_guard fetching(fetchMutex_);
    MeasurementRecord head;
    MemoryLayoutVK7 memory;
    std::uint32_t segments = 0;
    std::uint64_t queued = 0;
    std::uint64_t measurement = 0;
    std::array<bool, kChannelsVK7> enabled{};
    std::array<BlockCache, kChannelsVK7> caches;
    {
        std::lock_guard lock(acquisitionMutex_);
        if (records_.empty())
            return 0;
        head = records_.front();
        memory = acquired_;
        segments = segmentCount_;
        queued = records_.size();
        measurement = measurement_;
        enabled = acquiredChannels_;
        // Moves the caches out so that transfers can fill them without the lock; a start in the
        // meantime empties just the ones left in caches_.
        caches.swap(caches_);
    }

    const bool single = memory.singleChannelInterleave;
    const std::uint64_t recordBytes = recordBytesVK7(memory.memoryLength, single);
    const auto sampleSize = static_cast<std::uint32_t>(Common::dataRawTypeSize(rawType()));
    const RecordWindowVK7 window{head.triggerPosition, preSampleCount.load(), memory.memoryLength, single};
    const std::uint64_t samples = sampleMemorySizeVK7(memory.memoryLength, single);
    // This answer stands when no channel gets copied: with 1000 samples, start 900 and count 200
    // it is 100. The comparison keeps a start past the end from wrapping the subtraction.
    std::uint32_t copied = start < samples ? static_cast<std::uint32_t>(std::min<std::uint64_t>(count, samples - start)) : 0;
    bool failed = false;
    for (std::uint16_t ch = 0; ch < kChannelsVK7; ++ch) {
        if (!wanted[ch] || !enabled[ch])
            continue;
        BlockCache& cache = caches[ch];
        // Caches advance in step with the queue, so one that still holds records has the wanted
        // one at its offset. Otherwise a single transfer fills it, possibly with several queued
        // records.
        if (!cache.holdsRecords()) {
            const std::uint64_t size = blockCacheSizeVK7(queued, recordBytes);
            const SampleMemoryReadVK7 read = sampleMemoryReadVK7(ch, single, segments, queued, memory.memoryLength, size);
            // Done only when the block is exactly one record: a larger block has further records
            // to keep for later fetches, and the sink's array is not kept.
            if (std::uint8_t* inPlace = size == recordBytes && room ? room(ch, window) : nullptr) {
                if (!controller().readData(read.selector, read.firstItem, read.itemCount, 2, inPlace)) {
                    failed = true;
                    break;
                }
                copied = copy(ch, inPlace, window, sampleSize);
                continue;
            }
            cache.reserve(size);
            cache.size = size;
            cache.offset = 0;
            if (!controller().readData(read.selector, read.firstItem, read.itemCount, 2, cache.bytes.get())) {
                cache.empty();
                failed = true;
                break;
            }
        }
        copied = copy(ch, cache.bytes.get() + cache.offset, window, sampleSize);
    }

    std::lock_guard lock(acquisitionMutex_);
    if (measurement != measurement_)
        return 0;  // a start came between: the caches belong to the measurement before
    if (failed) {
        // The caches go back without advancing and the record stays queued, so the next fetch
        // finds the same record.
        caches.swap(caches_);
        return 0;
    }
    for (BlockCache& cache : caches) {
        if (!cache.holdsRecords())
            continue;
        // Advances each filled cache, even that of a channel not asked this time, because the
        // record leaves the queue for both channels. With records of 4096 bytes in a block of
        // 12288, the third fetch reaches the end and empties the cache.
        cache.offset += recordBytes;
        if (cache.offset >= cache.size)
            cache.empty();
    }
    caches.swap(caches_);
    // Takes the queue's front rather than the copy in head, which preserves a trigger position set
    // during the transfer.
    fetched_ = records_.front();
    records_.pop_front();
    return copied;
}

HardwareIoResult HardwareOscilloscopeVK7::hardwareIo(std::uint32_t id, const void* input, std::uint32_t inputLength,
                                                     void* output, std::uint32_t* outputLength) {
    if (const auto result = eepromBlockIoVK7(eepromBlockAccessVK7(controller()), deviceInfo().serialNumber, id,
                                             input, inputLength, output, outputLength))
        return *result;
    return AbstractHardwareOscilloscopeFX2::hardwareIo(id, input, inputLength, output, outputLength);
}

}  // namespace Marlix
