// The fetch from a stream block the driver filled: a header picks the channel states, decimation,
// raw type, start and count, the rest is the block. The block and every buffer are exactly as large
// as they say, so the sanitizer sees any access past them; every lock is given back.
#include <memory>
#include <vector>

#include "base/objectref.h"
#include "base/rawsamples.h"
#include "support/fuzzsupport.h"
#include "support/recordingtransport.h"
#include "usbhardware/hardwareoscilloscopeusb.h"

namespace {

using namespace Marlix;

// Hands out one block, the fuzzer's bytes, and counts locks and releases.
class BlockTransport : public Fuzz::RecordingTransport {
  public:
    explicit BlockTransport(std::vector<std::uint8_t> block) : block_(std::move(block)) {}

    // The lock succeeds even for an empty block, which is handed out as a null address with size
    // 0. The address stays valid after the release, because the vector is not changed once
    // constructed.
    bool lockStreamBlock(std::uint8_t** address, std::uint32_t* size) override {
        ++locks;
        *address = block_.empty() ? nullptr : block_.data();
        *size = static_cast<std::uint32_t>(block_.size());
        return true;
    }
    bool releaseStreamBlock() override {
        ++releases;
        return true;
    }

    // Public so that the entry point can compare them after the fetch.
    int locks = 0;
    int releases = 0;

  private:
    std::vector<std::uint8_t> block_;
};

// Makes the abstract oscilloscope constructible: the overrides are stubs that return false or
// zeros, and the using declarations open the members that the entry point sets up and calls.
class StreamScope : public AbstractHardwareOscilloscopeUSB {
  public:
    // AbstractHardwareUSB is a virtual base, so this most derived class must construct it itself.
    StreamScope(ObjectRef<AbstractUSBIO> io, std::uint16_t channels)
        : AbstractHardwareUSB(io), AbstractHardwareOscilloscopeUSB(io, channels) {}

    bool start(const OscilloscopeSettings*, bool) override { return false; }
    StreamScale streamScaleOf(const OscilloscopeSettings&) override { return {0.0, 0, 0}; }
    bool stop() override { return false; }
    bool forceTrigger() override { return false; }
    std::uint64_t getValidPreSampleCount() override { return 0; }
    std::uint64_t getDataRawValueMin(std::uint16_t) override { return 0; }
    std::uint64_t getDataRawValueZero(std::uint16_t) override { return 0; }
    std::uint64_t getDataRawValueMax(std::uint16_t) override { return 0; }
    bool isRangeMaxReachable(std::uint16_t) override { return false; }
    std::uint64_t getSampleMemorySize() override { return 0; }
    std::uint64_t getTriggerPosition() override { return 0; }
    void setTriggerPosition(std::uint64_t) override {}

    using AbstractHardwareOscilloscopeUSB::channelStates;
    using AbstractHardwareOscilloscopeUSB::fetchData;
    using AbstractHardwareOscilloscopeUSB::setDecimationFactor;
    using AbstractHardwareOscilloscopeUSB::setMeasureMode;
    using AbstractHardwareOscilloscopeUSB::setRawType;

  protected:
    // Being protected, it rules out a scope as a local variable; the scope is made with new and
    // held by an ObjectRef.
    ~StreamScope() override = default;
};

constexpr std::uint16_t kChannels = 4;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Fuzz::Input in{data, size};
    const auto enabled = in.take<std::uint8_t>();
    const auto nullBuffers = in.take<std::uint8_t>();
    // 0 to 7, so a decimation of 0 is tried too.
    const std::uint32_t decimation = in.take<std::uint8_t>() % 8;
    const std::uint32_t type = in.take<std::uint8_t>() % 13;
    const std::uint32_t start = in.take<std::uint16_t>();
    const std::uint32_t count = in.take<std::uint16_t>();
    // This reference is kept beside the scope's, so the lock counts can be read after the fetch.
    const ObjectRef<BlockTransport> transport(
        new BlockTransport(std::vector<std::uint8_t>(in.data, in.data + in.size)));
    const ObjectRef<StreamScope> scope(new StreamScope(ObjectRef<AbstractUSBIO>(transport.get()), kChannels));
    scope->setMeasureMode(kMeasureModeStream);
    scope->setRawType(type);
    scope->setDecimationFactor(decimation);
    // Bit i enables channel i: 0b0101 enables channels 0 and 2. The upper four bits have no
    // effect.
    for (std::uint16_t i = 0; i < kChannels; ++i)
        scope->channelStates()[i].enabled = ((enabled >> i) & 1) != 0;

    // The size of one channel's buffer, room for exactly count samples. It is 0 for a count of 0
    // or a type without a size, and then all buffers stay null.
    const std::size_t bytes = std::size_t{Common::dataRawTypeSize(type)} * count;
    // Owns the memory until the function returns; the plain pointers in buffers only refer to it.
    std::vector<std::unique_ptr<std::uint8_t[]>> owned(kChannels);
    void* buffers[kChannels] = {};
    for (std::uint16_t i = 0; i < kChannels; ++i) {
        // The null bits are independent of the enabled bits, so an enabled channel may come
        // without a buffer and a disabled one with it.
        if (((nullBuffers >> i) & 1) == 0 && bytes != 0) {
            owned[i] = std::make_unique<std::uint8_t[]>(bytes);
            buffers[i] = owned[i].get();
        }
    }
    const std::uint32_t got = scope->fetchData(buffers, kChannels, start, count);
    // Fewer is allowed, also 0, as when the block is shorter than the requested range.
    Fuzz::Require(got <= count, "no more samples than asked for");
    // Also holds when the fetch returns before it locks, with both counts at 0.
    Fuzz::Require(transport->locks == transport->releases, "every locked block is given back");
    return 0;
}
