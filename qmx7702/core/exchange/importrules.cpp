/*
 * Turns texts and numbers of other programs' files into values of a test: delimited lists, lines,
 * numbers, tap positions and points. TDelimitedItems does the splitting, and SplitDelimitedText
 * collects its items as copies that outlive the cursor. The cursor keeps its place between calls
 * and skips blanks after each item, so each call to Next starts at an item, a delimiter or the
 * end.
 */
#include "core/exchange/importrules.h"

#include <cmath>
#include <limits>
#include <string>

#include "core/base/notgiven.h"
#include "core/base/numbertext.h"
#include "core/base/texthelpers.h"

namespace {

bool isBlankOrBreak(char c) {
    // Compared as unsigned, so bytes beyond ASCII are not blanks; a NUL counts as part of an item.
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
        // For 10, 20, 30 the steps are equal, so the sweep is linear; for 10, 100, 1000 they are
        // 90 and 900, and the difference of 810 is far above the allowed 0.001. A NaN frequency
        // makes the comparison false and so decides nothing.
        if (std::fabs((f2 - f1) - (f1 - f0)) > std::fabs(f2) * 1e-6)
            return true;
    }
    return false;
}

std::vector<std::string> SplitDelimitedText(const std::string& text, char delimiter) {
    std::vector<std::string> items;
    TDelimitedItems cursor(text, delimiter);
    std::string_view item;
    while (cursor.Next(item))
        items.emplace_back(item);
    return items;
}

TDelimitedItems::TDelimitedItems(std::string_view text, char delimiter) : text_(text), delimiter_(delimiter) {
    skipBlanks();
}

bool TDelimitedItems::Next(std::string_view& item) {
    // Set by the call before, when the delimiter it consumed was the last character: "a," gives
    // "a" and then an empty item, while "a, " with a blank after the comma gives "a" alone.
    if (emptyLast_) {
        emptyLast_ = false;
        item = {};
        return true;
    }
    if (at_ >= text_.size())
        return false;
    if (text_[at_] == '"') {
        item = quotedItem();
    } else {
        const std::size_t start = at_;
        // At a delimiter this takes nothing and the item is empty, like the second of "a,,b"; the
        // delimiter is consumed below, so the cursor still moves on.
        while (at_ < text_.size() && !isBlankOrBreak(text_[at_]) && text_[at_] != delimiter_)
            ++at_;
        item = text_.substr(start, at_ - start);
    }
    // Blanks before a delimiter go with it, so "a , b" has two items. A delimiter that is itself a
    // blank is skipped here and gives no empty items.
    skipBlanks();
    if (at_ < text_.size() && text_[at_] == delimiter_) {
        emptyLast_ = at_ + 1 == text_.size();
        ++at_;
        skipBlanks();
    }
    return true;
}

void TDelimitedItems::skipBlanks() {
    while (at_ < text_.size() && isBlankOrBreak(text_[at_]))
        ++at_;
}

// From the opening quote to past the closing one, or to the end when there is none.
std::string_view TDelimitedItems::quotedItem() {
    const std::size_t start = ++at_;
    std::size_t end = text_.size();
    bool doubled = false;
    while (at_ < text_.size()) {
        if (text_[at_] != '"') {
            ++at_;
        } else if (at_ + 1 < text_.size() && text_[at_ + 1] == '"') {
            doubled = true;
            at_ += 2;
        } else {
            // Steps past the closing quote; without one, end keeps the length of the text and the
            // item runs to there.
            end = at_++;
            break;
        }
    }
    const std::string_view inside = text_.substr(start, end - start);
    if (!doubled)
        return inside;
    // Every quote inside is the first of a pair.
    unquoted_.clear();
    for (std::size_t i = 0; i < inside.size(); ++i) {
        unquoted_ += inside[i];
        if (inside[i] == '"')
            ++i;
    }
    return unquoted_;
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
        // Takes CR LF as one break; otherwise an empty line would appear between two lines divided
        // by it.
        if (c == '\r' && at + 1 < text.size() && text[at + 1] == '\n')
            ++at;
        lines.push_back(line);
        line.clear();
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

bool ParseImportedNumber(std::string_view text, double& value) {
    return ParseNumber(TrimView(text), value);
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
    // Written as a negated range so that NaN, for which the comparisons are false, is refused too.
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
