/*
 * Saves and loads one measurement by handling the date and instrument itself and then passing on
 * to conditions, set-up and points, in that order. The parts follow one another without markers,
 * so a failure in one ends the read and leaves the earlier parts changed. Curve titles are cut by
 * character, not by byte.
 */
#include "core/document/measurementdata.h"

#include <optional>

#include "core/base/datafile.h"
#include "core/base/datetimetext.h"
#include "core/base/recordversion.h"
#include "core/base/texthelpers.h"

namespace {

// The first count characters (code points) of a UTF-8 text.
std::string leadingCharacters(const std::string& text, std::size_t count) {
    std::size_t end = 0;
    for (std::size_t characters = 0; end < text.size(); ++end) {
        // UTF-8 continuation bytes have the form 10xxxxxx; other bytes start a character.
        const bool startsCharacter = (static_cast<unsigned char>(text[end]) & 0xC0) != 0x80;
        // Stops at the start of character count + 1, so no character is split: "Ölkühler" cut to 6
        // gives "Ölkühl", which is 8 bytes.
        if (startsCharacter && characters++ == count)
            break;
    }
    return text.substr(0, end);
}

// Files up to version 2.1 write the date as text in the saving computer's formats.
bool readDate(bool oldDates, const TFormatSettings& settings, TDateTime& date) {
    if (!oldDates)
        return ReadDoubleBits(date);
    std::string text;
    // A text that cannot be converted to a date fails the whole record.
    return ReadAnsiLine(text) && TextToDateTime(Trim(text), settings, date);
}

}  // namespace

TMeasurementData::TMeasurementData() : DateTime(Now()) {}

TMeasurementData::TMeasurementData(const TMeasInfo& info, const TMeasConfig& config)
    : DateTime(Now()), Info(info), Config(config) {}

std::string TMeasurementData::GetTitle(std::int32_t number) const {
    const std::string source = Trim(Config.SourceConnected);
    const std::string receiver = Trim(Config.ReceiverConnected);
    // One terminal is enough for a name: with a blank receiver, "H1" becomes "H1 -> ".
    if (source.empty() && receiver.empty())
        return std::to_string(number);
    return leadingCharacters(source, 6) + " -> " + leadingCharacters(receiver, 6);
}

bool TMeasurementData::WriteToFile() const {
    return WriteDouble(DateTime) && WriteWideLine(InstrumentSN) && Info.WriteToFile() &&
           Config.WriteToFile() && Series.WriteToFile();
}

bool TMeasurementData::ReadFromFile(bool inAnalysisFile, bool oldDates, const TFormatSettings& settings) {
    // Files of version 2.0 and older start the record with a word nobody reads.
    const std::optional<bool> leadingWord = RecordVersionAtMost(inAnalysisFile, "2.0");
    std::uint16_t ignored = 0;
    // An unknown version fails the read, because the place where the date begins would be unclear.
    if (!leadingWord || (*leadingWord && !ReadWord(ignored)))
        return false;
    return readDate(oldDates, settings, DateTime) && ReadWideLine(InstrumentSN) && Info.ReadFromFile() &&
           Config.ReadFromFile(inAnalysisFile) && Series.ReadFromFile();
}
