/*
 * Sorts command-line parameters into switches, which set process-wide globals, and documents,
 * which are recognised by their extension alone. The same two extension tests serve the parser,
 * the search for documents and the rebuilding of a parameter list, so a parameter counts as a
 * document in all three or in none. Parsing changes only the switches it meets and does not reset
 * the others, so a clean start needs ResetSwitches first.
 */
#include "core/program/commandline.h"

#include <charconv>
#include <cstdint>
#include <optional>

#include "core/base/accesscodes.h"
#include "core/base/log.h"
#include "core/base/programswitches.h"

namespace {

// Changes A to Z only and leaves other bytes alone, so UTF-8 text passes through intact and the
// locale plays no part.
std::string lowerAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

bool startsWith(const std::string& text, const std::string& prefix) {
    // compare clips its range to the text, so a parameter shorter than the prefix simply differs.
    return text.compare(0, prefix.size(), prefix) == 0;
}

bool endsWith(const std::string& text, const std::string& suffix) {
    // The text must be longer than the suffix: a bare ".qvm" has no name before the extension and
    // is no document.
    return text.size() > suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool isMeasurementFile(const std::string& parameter) {
    return endsWith(lowerAscii(parameter), ".qvm");
}

bool isAnalysisFile(const std::string& parameter) {
    return endsWith(lowerAscii(parameter), ".qva");
}

// The whole rest as a 32-bit decimal number with an optional sign.
std::optional<std::int32_t> numberAfter(const std::string& parameter, std::size_t prefixLength) {
    const char* first = parameter.data() + prefixLength;
    const char* last = parameter.data() + parameter.size();
    // from_chars accepts a minus sign but no plus, so a plus is skipped by hand.
    if (first != last && *first == '+')
        ++first;
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(first, last, value);
    // The number must fill the whole rest: "/log7" gives 7, while "/log", "/log7x" and a value
    // beyond 32 bits give nothing.
    if (first == last || error != std::errc{} || end != last)
        return std::nullopt;
    return value;
}

}  // namespace

void ResetSwitches() {
    SimulationMode = false;
    ServiceMode = false;
    LoadMeasParamSwitch = false;
    LogLevelThreshold = kLogLevelError;
    LibraryFileFound = false;
    AutoStartSeconds = 0;
}

void ParseCommandLine(const std::vector<std::string>& parameters) {
    const std::string serviceCode = ServiceAccessCode();
    // With no code set the switch stays empty and is not compared; otherwise a lone "/" would turn
    // service mode on.
    const std::string serviceSwitch = serviceCode.empty() ? std::string() : lowerAscii("/" + serviceCode);
    for (const std::string& given : parameters) {
        if (isMeasurementFile(given) || isAnalysisFile(given))
            continue;  // a document, whatever its path begins with
        const std::string parameter = lowerAscii(given);
        // The exact switches, the service switch among them, are tried before the "/log" and "/as"
        // prefixes, so a service code that begins like one of those still matches.
        if (parameter == "/sim") {
            SimulationMode = true;
        } else if (!serviceSwitch.empty() && parameter == serviceSwitch) {
            ServiceMode = true;
        } else if (parameter == "/lmp") {
            LoadMeasParamSwitch = true;
        } else if (startsWith(parameter, "/log")) {
            if (const auto level = numberAfter(parameter, 4))
                LogLevelThreshold = *level;
        } else if (startsWith(parameter, "/as")) {
            if (const auto seconds = numberAfter(parameter, 3))
                AutoStartSeconds = *seconds;
        }
    }
}

TDocumentFiles DocumentFilesOf(const std::vector<std::string>& parameters) {
    TDocumentFiles files;
    for (const std::string& parameter : parameters) {
        // The parameter is stored as given; lower case is used only for the comparison, because
        // paths may depend on case.
        if (isMeasurementFile(parameter))
            files.Measurement = parameter;
        else if (isAnalysisFile(parameter))
            files.Analysis = parameter;
    }
    return files;
}

std::vector<std::string> WithDocumentFiles(const std::vector<std::string>& parameters,
                                           const TDocumentFiles& files) {
    std::vector<std::string> result;
    for (const std::string& parameter : parameters)
        if (!isMeasurementFile(parameter) && !isAnalysisFile(parameter))
            result.push_back(parameter);
    // The measurement always comes before the analysis, and an empty name adds no parameter.
    for (const std::string* file : {&files.Measurement, &files.Analysis})
        if (!file->empty())
            result.push_back(*file);
    return result;
}
