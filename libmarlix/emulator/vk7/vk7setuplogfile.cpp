/*
 * Formats set-up entries and triggers as single log lines of named values. Parts that an entry
 * lacks are skipped, so a set-up without a reading still logs its time, whether it was accepted,
 * and its refusal.
 */
#include "emulator/vk7/vk7setuplogfile.h"

namespace Marlix::Emulator {
namespace {

// The callable must return a std::string, since two character pointers cannot be joined with +;
// hence the explicit strings in the callers' lambdas.
template <class Each>
std::string perChannel(const Vk7SetUpReading& reading, Each each) {
    return each(reading.channels[0]) + "," + each(reading.channels[1]);
}

}  // namespace

std::string Vk7SetUpLogFile::lineOf(const EmulatedVk7::SetUpLogEntry& entry) {
    SetUpLine line(entry.time);
    if (entry.generatorHertz)
        line.add("gen_hz", *entry.generatorHertz, 6);
    line.add("accepted", entry.accepted ? "1" : "0");
    if (const auto& r = entry.reading) {
        const Measurement& m = r->measurement;
        line.add("bits", std::to_string(r->resolutionBits))
            .add("clock_mode", std::to_string(r->clockMode))
            .add("sample_hz", m.sampleFrequency, 12)
            .add("record", std::to_string(m.recordLength))
            .add("pre", std::to_string(m.preSamples))
            .add("segments", std::to_string(r->segments))
            .add("channels", perChannel(*r, [](const Vk7ChannelReading& c) { return std::string(c.enabled ? "1" : "0"); }))
            .add("ranges", perChannel(*r, [](const Vk7ChannelReading& c) {
                // A dash is possible for a disabled channel, because readVk7SetUp insists on a
                // known range only for enabled ones.
                return c.frontEnd.voltsRange ? std::to_string(*c.frontEnd.voltsRange) : std::string("-");
            }));
    }
    return line.refused(entry.refusal).text();
}

std::string Vk7SetUpLogFile::triggerLineOf(const Vk7TriggerInstant& trigger) {
    return SetUpLine(trigger.seconds).add("trigger_wait_s", trigger.waitSeconds, 9).text();
}

}  // namespace Marlix::Emulator
