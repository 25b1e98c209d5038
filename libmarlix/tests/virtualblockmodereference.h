#pragma once
// Where a software trigger fires, worked out from the definitions of the kinds over a whole
// sequence at once (no state carried from sample to sample), to check the evaluators against.
#include "hardware/virtualblockmodetrigger.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

namespace Marlix::TestReference {

struct TriggerShape {
    std::uint32_t kind = 0;
    bool longerThan = false;
    std::int16_t reset = 0;  // edges
    std::int16_t level = 0;  // edges
    VirtualBlockModeWindow window;
    std::uint32_t duration = 0;
};

inline TriggerShape shapeOf(const AbstractVirtualBlockModeTrigger& t) {
    TriggerShape s;
    if (const auto* r = dynamic_cast<const VirtualBlockModeTriggerRisingEdge*>(&t)) {
        s.kind = 0, s.reset = r->resetLevel(), s.level = r->triggerLevel();
    } else if (const auto* f = dynamic_cast<const VirtualBlockModeTriggerFallingEdge*>(&t)) {
        s.kind = 1, s.reset = f->resetLevel(), s.level = f->triggerLevel();
    } else if (const auto* a = dynamic_cast<const VirtualBlockModeTriggerInsideWindow*>(&t)) {
        s.kind = 2, s.window = a->window();
    } else if (const auto* b = dynamic_cast<const VirtualBlockModeTriggerOutsideWindow*>(&t)) {
        s.kind = 3, s.window = b->window();
    } else if (const auto* c = dynamic_cast<const VirtualBlockModeTriggerInsideWindowLongerThan*>(&t)) {
        s.kind = 2, s.longerThan = true, s.window = c->window(), s.duration = c->duration();
    } else {
        const auto& d = dynamic_cast<const VirtualBlockModeTriggerOutsideWindowLongerThan&>(t);
        s.kind = 3, s.longerThan = true, s.window = d.window(), s.duration = d.duration();
    }
    return s;
}

// Offset from `from` of the first trigger sample in x[from..], when there is one.
inline std::optional<std::size_t> firstTrigger(const TriggerShape& s, const std::vector<std::int16_t>& all,
                                               std::size_t from = 0) {
    const std::vector<std::int16_t> x(all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())),
                                      all.end());
    const auto side = [&](std::int16_t v) { return v < s.window.lower ? -1 : (v > s.window.upper ? 1 : 0); };
    for (std::size_t i = 0; i < x.size(); ++i) {
        const auto seen = [&](auto pick) {
            return *pick(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(i) + 1);
        };
        bool hit = false;
        if (s.kind == 0) {
            // Reaching the level once the signal has been at the reset level or below.
            hit = x[i] >= s.level && seen([](auto a, auto b) { return std::min_element(a, b); }) <= s.reset;
        } else if (s.kind == 1) {
            hit = x[i] <= s.level && seen([](auto a, auto b) { return std::max_element(a, b); }) >= s.reset;
        } else if (!s.longerThan) {
            // Inside: in the window, or on its other side than the sample before; outside: out of it.
            hit = s.kind == 2 ? side(x[i]) == 0 || (i > 0 && side(x[i]) != side(x[i - 1])) : side(x[i]) != 0;
        } else if (i >= s.duration) {
            // The last duration + 1 samples all on one qualifying side.
            const int here = side(x[i]);
            hit = s.kind == 2 ? here == 0 : here != 0;
            for (std::size_t k = i - s.duration; hit && k < i; ++k) {
                hit = side(x[k]) == here;
            }
        }
        if (hit) {
            return i;
        }
    }
    return std::nullopt;
}

}  // namespace Marlix::TestReference
