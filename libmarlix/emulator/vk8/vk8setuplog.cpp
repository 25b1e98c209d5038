/*
 * Turns one logged set-up or start into a line of key and value pairs. The reading, where there is
 * one, supplies the measurement's fields, with the values of the channels joined by commas. The
 * entry's refusal is handed over last, whether or not there is a reading.
 */
#include "emulator/vk8/vk8setuplog.h"

#include <cstdio>

#include "emulator/setuplogfile.h"

namespace Marlix::Emulator {
namespace {

const char* shapeName(Vk8TriggerShape shape) {
    switch (shape) {
        case Vk8TriggerShape::Rising: return "rising";
        case Vk8TriggerShape::Falling: return "falling";
        case Vk8TriggerShape::AnyEdge: return "edge";
        case Vk8TriggerShape::Window: return "window";
        case Vk8TriggerShape::TimeQualified: return "timed";
        case Vk8TriggerShape::None: break;
    }
    return "none";
}

// each(c) has to return a std::string, because the separator before it is a plain character
// pointer.
template <class Each>
std::string joined(Each each) {
    std::string out;
    for (std::size_t c = 0; c < kVk8Channels; ++c)
        out += (c == 0 ? "" : ",") + each(c);
    return out;
}

// %g drops trailing zeros, so 2.0 is logged as 2 and 0.4 stays 0.4.
std::string volts(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

}  // namespace

std::string vk8SetUpLogLine(const Vk8SetUpLogEntry& entry, double seconds) {
    SetUpLine line(seconds);
    line.add("what", entry.start ? "start" : "setup").add("accepted", entry.reading ? "1" : "0");
    if (const auto& r = entry.reading) {
        line.add("mode", r->stream ? "stream" : "block")
            .add("bits", std::to_string(r->resolutionBits))
            .add("converter_mode", std::to_string(r->mode))
            .add("sample_hz", r->sampleFrequency, 6)
            .add("channels", joined([&](std::size_t c) { return std::string(r->channels[c].enabled ? "1" : "0"); }))
            .add("ranges", joined([&](std::size_t c) {
                // An enabled channel on the synchronisation input has no range and logs "-", just
                // as a disabled one does.
                const auto& range = r->channels[c].rangeVolts;
                return r->channels[c].enabled && range ? volts(*range) : std::string("-");
            }))
            .add("post", std::to_string(r->postTriggerGranules))
            .add("holdoff", std::to_string(r->holdOffGranules))
            .add("timeout", r->timeOutInUse ? std::to_string(r->timeOutGranules) : std::string("none"))
            .add("triggers", joined([&](std::size_t c) { return std::string(shapeName(r->triggers[c].shape)); }));
    }
    return line.refused(entry.refusal).text();
}

}  // namespace Marlix::Emulator
