#include <cstring>
#include <vector>

#include "models/vk8/hardwareoscilloscopevk8.h"

namespace Marlix {
namespace {

constexpr std::uint16_t kLaneSelectRegister = 15;
constexpr std::uint16_t kReadOutLengthRegister = 20;
constexpr std::uint16_t kAcquisitionControlRegister = 24;
constexpr std::uint16_t kReadOutAddressRegister = 25;

}  // namespace

std::uint32_t HardwareOscilloscopeVK8::fetchData(void* const* buffers, std::uint16_t bufferCount, std::uint32_t start,
                                                 std::uint32_t count) {
    if (measureMode() != kMeasureModeBlock)
        return AbstractHardwareOscilloscopeUSB::fetchData(buffers, bufferCount, start, count);
    const std::uint16_t active = activeChannelCount_;
    // A combined member without channels of its own has nothing to read.
    if (getCombiMode() && active == 0)
        return count;
    ReadOutRequestVK8 request;
    request.activeChannels = active;
    request.resolutionIndex = resolutionIndex_;
    request.start = start;
    request.count = count;
    request.triggerAddress = triggerAddress_;
    {
        std::lock_guard lock(acquisitionMutex_);
        request.preSamples = counts_.preSamples;
    }
    const std::optional<ReadOutPlanVK8> plan = readOutPlanVK8(request);
    if (!plan)
        return 0;
    if (!controller().writeFpga8(kAcquisitionControlRegister, 0))
        return 0;
    const std::uint32_t mask = activeChannelMask_;
    std::uint32_t position = 0;
    for (std::uint32_t c = 0; c < kChannelsVK8; ++c) {
        if ((mask >> c & 1) == 0)
            continue;
        const std::uint32_t lane = laneSelectVK8(active, position++, c, plan->bytesPerSample);
        if (buffers == nullptr || c >= bufferCount || buffers[c] == nullptr)
            continue;
        if (!readOutChannel(lane, *plan, count, buffers[c]))
            return 0;
    }
    return count;
}

bool HardwareOscilloscopeVK8::readOutChannel(std::uint32_t laneSelect, const ReadOutPlanVK8& plan,
                                             std::uint32_t count, void* dest) {
    FX3& fx3 = controller();
    if (!fx3.writeFpga32(kReadOutAddressRegister, plan.byteAddress) ||
        !fx3.writeFpga32(kReadOutLengthRegister, plan.transferBytes / 4) ||
        !fx3.writeFpga32(kLaneSelectRegister, laneSelect))
        return false;
    const auto command = readOutCommandVK8();
    std::vector<std::uint8_t> transfer(plan.transferBytes);
    const bool read = fx3.bulkWrite(command.data(), static_cast<std::uint32_t>(command.size())) &&
                      fx3.bulkRead(transfer.data(), static_cast<std::uint32_t>(transfer.size()));
    const bool closed = fx3.writeFpga8(kAcquisitionControlRegister, 0);
    if (!read || !closed)
        return false;
    std::memcpy(dest, transfer.data() + plan.skipBytes, std::size_t{plan.bytesPerSample} * count);
    return true;
}

}  // namespace Marlix
