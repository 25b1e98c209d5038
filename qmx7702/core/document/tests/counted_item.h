#pragma once
// An object for the tests of the stores and lists: counts the live ones and refuses to be made
// with a negative value.
#include <cstdint>
#include <stdexcept>

namespace Qmx::Testing {

struct CountedItem {
    static inline std::int32_t live = 0;
    explicit CountedItem(std::int64_t v) : value(v) {
        if (v < 0)
            throw std::invalid_argument("negative");
        ++live;
    }
    CountedItem(const CountedItem& other) : value(other.value) { ++live; }
    CountedItem& operator=(const CountedItem&) = default;
    ~CountedItem() { --live; }
    std::int64_t value;
    char padding[56] = {};
};

}  // namespace Qmx::Testing
