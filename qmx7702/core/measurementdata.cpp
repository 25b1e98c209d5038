/*
 * Stamps a measurement with the time of its construction and builds its title from the two
 * connection names, or from a number when both are blank.
 */
#include "core/measurementdata.h"

#include "core/texthelpers.h"

namespace {

// The first count characters (code points) of a UTF-8 text.
std::string leadingCharacters(const std::string& text, std::size_t count) {
    std::size_t end = 0;
    for (std::size_t characters = 0; end < text.size(); ++end) {
        const bool startsCharacter = (static_cast<unsigned char>(text[end]) & 0xC0) != 0x80;
        // Only bytes that start a character are counted, so the cut never splits one: "ΩAB" with
        // count 2 stops at the B, at byte 3, and gives "ΩA".
        if (startsCharacter && characters++ == count)
            break;
    }
    return text.substr(0, end);
}

}  // namespace

TMeasurementData::TMeasurementData() : DateTime(Now()) {}

TMeasurementData::TMeasurementData(const TMeasInfo& info, const TMeasConfig& config)
    : DateTime(Now()), Info(info), Config(config) {}

std::string TMeasurementData::GetTitle(std::int32_t number) const {
    const std::string source = Trim(Config.SourceConnected);
    const std::string receiver = Trim(Config.ReceiverConnected);
    // One name is enough for the arrow form: source "H1" and a blank receiver give "H1 -> ".
    if (source.empty() && receiver.empty())
        return std::to_string(number);
    return leadingCharacters(source, 6) + " -> " + leadingCharacters(receiver, 6);
}
