#pragma once
// A driver back end whose every answer comes off the fuzz input, served through the driver port for
// the object's life. Each I/O control request takes one byte: 0 fails it; with the top bit set a
// 32-bit count follows, any count, also more than the output holds; otherwise the whole output is
// reported. The output then takes the next input bytes as far as it holds them. The device-path
// list takes a 16-bit size and, when it fits, that many bytes. Every path opens as handle 1, and
// the stream ring is kStreamRingSize bytes of this object.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "platform/driverport.h"
#include "support/fuzzsupport.h"

namespace Fuzz {

class FuzzedDriver {
  public:
    static constexpr std::uint32_t kStreamRingSize = 4096;

    explicit FuzzedDriver(Input input) : input_(input) {
        MarlixDriverTable table{};
        table.version = MARLIX_DRIVER_TABLE_VERSION;
        table.context = this;
        table.destroy = [](void*) {};
        table.listInterfaces = [](void* context, const std::uint8_t*, char* buffer, std::uint32_t size) {
            Input& input = self(context).input_;
            const std::uint32_t needed = input.take<std::uint16_t>();
            if (buffer != nullptr && needed <= size)
                self(context).fill(reinterpret_cast<std::uint8_t*>(buffer), needed);
            return needed;
        };
        table.open = [](void*, const char*) { return std::int64_t{1}; };
        table.ioControl = [](void* context, std::int64_t, std::uint32_t, const void*, std::uint32_t, void* output,
                             std::uint32_t outputLength, std::uint32_t* returned) {
            FuzzedDriver& driver = self(context);
            const auto control = driver.input_.take<std::uint8_t>();
            if (control == 0)
                return 0;
            *returned = (control & 0x80) != 0 ? driver.input_.take<std::uint32_t>() : outputLength;
            if (output != nullptr)
                driver.fill(static_cast<std::uint8_t*>(output), outputLength);
            return 1;
        };
        table.close = [](void*, std::int64_t) {};
        table.registerNotification = [](void*, const std::uint8_t*, MarlixDeviceNoticeFunction, void*) -> void* {
            return nullptr;
        };
        table.unregisterNotification = [](void*, void*) {};
        table.streamRingBase = [](void* context, std::int64_t) { return self(context).ring_.data(); };
        Marlix::driverUseTable(table);
    }
    ~FuzzedDriver() { Marlix::driverUseTable(MarlixDriverTable{}); }
    FuzzedDriver(const FuzzedDriver&) = delete;
    FuzzedDriver& operator=(const FuzzedDriver&) = delete;

    const std::uint8_t* ring() const { return ring_.data(); }

  private:
    static FuzzedDriver& self(void* context) { return *static_cast<FuzzedDriver*>(context); }

    void fill(std::uint8_t* output, std::uint32_t length) {
        const std::size_t n = std::min<std::size_t>(length, input_.size);
        std::memcpy(output, input_.data, n);
        std::memset(output + n, 0, length - n);
        input_.data += n;
        input_.size -= n;
    }

    Input input_;
    std::array<std::uint8_t, kStreamRingSize> ring_{};
};

}  // namespace Fuzz
