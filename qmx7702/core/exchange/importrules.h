#pragma once
// Rules the exchange and import formats share when turning other programs' texts into a test.
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/document/dataseries.h"
#include "core/document/testdata.h"
#include "core/base/log.h"
#include "core/base/xmldocument.h"

// The tap position from two tap changers' texts: empty when both are blank, the one that is
// not blank when only one is, else "first / second".
std::string JoinTapPositions(const std::string& first, const std::string& second);

// Walking the points in order, from the third on: a step that differs from the step before it
// by more than the point's frequency · 1e-6 makes the sweep logarithmic. Equal steps, or fewer
// than three points, give a linear sweep.
bool HasLogarithmicSpacing(const TDataSeries& series);

// A list written as delimited text: items divided by the delimiter or by blanks and line
// breaks; an item in double quotes stays whole (a doubled quote inside stands for one); a
// delimiter at the very end gives a last empty item.
std::vector<std::string> SplitDelimitedText(const std::string& text, char delimiter);

// The items of such a list one at a time, without copying them: an item is a view of the text,
// or of the cursor's own copy for a quoted item with a doubled quote, valid until the next one.
class TDelimitedItems {
  public:
    TDelimitedItems(std::string_view text, char delimiter);
    // False when no item is left.
    bool Next(std::string_view& item);

  private:
    void skipBlanks();
    std::string_view quotedItem();

    std::string_view text_;
    char delimiter_;
    std::size_t at_ = 0;
    bool emptyLast_ = false;
    std::string unquoted_;
};

// Lines divided by CR LF, LF or CR; a break at the very end starts no further line.
std::vector<std::string> SplitLines(const std::string& text);

// A number text of an imported file, blanks and line breaks around it allowed, read with the
// program's decimal separator.
bool ParseImportedNumber(std::string_view text, double& value);
// The same, and also the texts our export writes for values that are not finite: "NAN", "INF"
// and "-INF" in any case.
bool ParseImportedValue(const std::string& text, double& value);

// A stage's point count: false, with a log line naming the format, when the count does not fit
// the word a stage holds it in (0..65535).
bool TakePointCount(double count, const std::string& format, std::uint16_t& points);

// Reads a whole import into a scratch document; the test takes its nameplate, creation date and
// measurements only when the read succeeded, so a failed import leaves the test as it was.
template <typename Reader>
bool ReadIntoScratch(TTestData& test, Reader read) {
    TTestData scratch;
    scratch.CreationDate = test.CreationDate;
    if (!read(scratch))
        return false;
    test.CreationDate = scratch.CreationDate;
    test.DUTInfo = std::move(scratch.DUTInfo);
    test.Measurements = std::move(scratch.Measurements);
    return true;
}

// An imported point holds what other programs measure: frequency, magnitude and phase; its
// voltages are not given and it has no processed values yet.
void SetImportedPoint(TData& point, double frequency, double magnitude, double phase);

// Runs a reader or writer so that no exception leaves it: one that escapes means false.
template <typename Body>
bool WithoutExceptions(Body body) noexcept {
    try {
        return body();
    } catch (...) {
        return false;
    }
}

// The log line of an import file that parses but that the format's reader refuses.
void LogUnreadableImport(const std::string& path, const std::string& format, const std::string& kind);

// Parses an import file and hands its document to read; false, with a log line naming the
// format, when the file does not parse, the reader refuses it or an exception escapes.
template <typename Reader>
bool ImportXmlFile(const std::string& path, const std::string& format, const std::string& kind, Reader read) {
    return WithoutExceptions([&] {
        std::string error;
        const XmlDocument document = ParseXmlFile(path, error);
        if (!document) {
            LogError(format + " import: " + error);
            return false;
        }
        if (!read(document.get())) {
            LogUnreadableImport(path, format, kind);
            return false;
        }
        return true;
    });
}

// Replaces the series by one point per child element of list, each read by readPoint; false as
// soon as one does not read.
template <typename PointReader>
bool ReadPointElements(TDataSeries& series, xmlNodePtr list, PointReader readPoint) {
    series.Clear();
    series.Reserve(CountChildElements(list));
    for (xmlNodePtr child = list->children; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE)
            continue;
        series.AddEmptyPoint();
        if (!readPoint(*series.GetLastPoint(), child))
            return false;
    }
    return true;
}
