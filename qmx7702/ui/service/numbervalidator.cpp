/*
 * Turns the text of a number field into a value and judges each keystroke by it. validate and
 * Value share one parser and the same limits, so a text is Acceptable exactly when Value returns
 * its number.
 */
#include "ui/service/numbervalidator.h"

#include <cstdint>
#include <string>
#include <utility>

#include "core/base/numbertext.h"

TNumberValidator::TNumberValidator(bool integer, double min, double max, std::function<QString()> shown,
                                   QObject* parent)
    : QValidator(parent), integer_(integer), min_(min), max_(max), shown_(std::move(shown)) {}

std::optional<double> TNumberValidator::parse(const QString& text) const {
    const std::string utf8 = text.toStdString();
    if (integer_) {
        if (const auto value = ParseWholeNumber<std::int32_t>(utf8))
            return static_cast<double>(*value);
        return std::nullopt;
    }
    // The shown settings are tried first, so a text that both settings can read takes the meaning
    // the user sees.
    double value = 0.0;
    // People type the decimal separator they are shown; the program's own reads as well.
    if (ParseNumber(utf8, value, ShownNumberSettings()) || ParseNumber(utf8, value))
        return value;
    return std::nullopt;
}

std::optional<double> TNumberValidator::Value(const QString& text) const {
    const std::optional<double> value = parse(text);
    if (value && *value >= min_ && *value <= max_)
        return value;
    return std::nullopt;
}

QValidator::State TNumberValidator::validate(QString& input, int&) const {
    if (const std::optional<double> value = parse(input)) {
        if (*value > max_)
            return Invalid;
        // More digits can still raise a number that is too small: with min 10, "1" may become
        // "12". One above max is refused at once.
        return *value >= min_ ? Acceptable : Intermediate;
    }
    // Empty, a lone sign, "1." or "1e" are on their way to a number.
    if (input.isEmpty() || parse(input + QLatin1Char('0')))
        return Intermediate;
    return Invalid;
}

void TNumberValidator::fixup(QString& input) const {
    input = ShownText();
}
