#include "core/exchange/importrules.h"

#include <cmath>
#include <limits>
#include <string>

#include "core/base/notgiven.h"
#include "core/base/numbertext.h"
#include "core/base/texthelpers.h"

namespace {

bool isBlankOrBreak(char c) {
    return c != '\0' && static_cast<unsigned char>(c) <= ' ';
}

}  // namespace

std::string JoinTapPositions(const std::string& first, const std::string& second) {
    if (IsBlank(first))
        return IsBlank(second) ? "" : second;
    if (IsBlank(second))
        return first;
    return first + " / " + second;
}

bool HasLogarithmicSpacing(const TDataSeries& series) {
    for (std::int32_t i = 2; i < series.GetCount(); ++i) {
        const double f0 = series.GetPoint(i - 2)->Frequency;
        const double f1 = series.GetPoint(i - 1)->Frequency;
        const double f2 = series.GetPoint(i)->Frequency;
        if (std::fabs((f2 - f1) - (f1 - f0)) > std::fabs(f2) * 1e-6)
            return true;
    }
    return false;
}

std::vector<std::string> SplitDelimitedText(const std::string& text, char delimiter) {
    std::vector<std::string> items;
    std::size_t at = 0;
    const auto skipBlanks = [&] {
        while (at < text.size() && isBlankOrBreak(text[at]))
            ++at;
    };
    skipBlanks();
    while (at < text.size()) {
        std::string item;
        if (text[at] == '"') {
            ++at;
            while (at < text.size()) {
                if (text[at] == '"') {
                    if (at + 1 < text.size() && text[at + 1] == '"') {
                        item += '"';
                        at += 2;
                        continue;
                    }
                    ++at;
                    break;
                }
                item += text[at++];
            }
        } else {
            while (at < text.size() && !isBlankOrBreak(text[at]) && text[at] != delimiter)
                item += text[at++];
        }
        items.push_back(item);
        skipBlanks();
        if (at < text.size() && text[at] == delimiter) {
            if (at + 1 == text.size())
                items.emplace_back();
            ++at;
            skipBlanks();
        }
    }
    return items;
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (c != '\r' && c != '\n') {
            line += c;
            continue;
        }
        if (c == '\r' && at + 1 < text.size() && text[at + 1] == '\n')
            ++at;
        lines.push_back(line);
        line.clear();
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

bool ParseImportedNumber(const std::string& text, double& value) {
    return ParseNumber(Trim(text), value);
}

bool ParseImportedValue(const std::string& text, double& value) {
    const std::string trimmed = Trim(text);
    std::string word = trimmed;
    for (char& c : word)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    if (word == "NAN" || word == "INF" || word == "-INF") {
        value = word == "NAN" ? NotGiven() : (word == "INF" ? HUGE_VAL : -HUGE_VAL);
        return true;
    }
    return ParseNumber(trimmed, value);
}

bool TakePointCount(double count, const std::string& format, std::uint16_t& points) {
    if (!(count >= 0 && count <= std::numeric_limits<std::uint16_t>::max())) {
        LogError(format + " import: " + FormatNumber(count) + " points, where a sweep holds 0.." +
                 std::to_string(std::numeric_limits<std::uint16_t>::max()));
        return false;
    }
    points = static_cast<std::uint16_t>(count);
    return true;
}

void SetImportedPoint(TData& point, double frequency, double magnitude, double phase) {
    point.Frequency = frequency;
    point.Magnitude = magnitude;
    point.Phase = phase;
    point.U1 = NotGiven();
    point.U2 = NotGiven();
    point.ResetProcessed();
}

void LogUnreadableImport(const std::string& path, const std::string& format, const std::string& kind) {
    LogError(format + " import of \"" + path + "\": not a readable " + kind);
}
