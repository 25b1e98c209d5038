#pragma once
// The number fields of the service window's editor: a keystroke that would leave something other
// than a number (or the start of one) is refused, so the field and its parameter keep their value.
#include <QValidator>
#include <functional>
#include <optional>

class TNumberValidator final : public QValidator {
    Q_OBJECT
  public:
    // integer: whole numbers from min to max; else any number. shown gives the text of the
    // parameter's value, which an unfinished entry falls back to when the field is left.
    TNumberValidator(bool integer, double min, double max, std::function<QString()> shown, QObject* parent);

    State validate(QString& input, int& pos) const override;
    // The parameter's value as text.
    void fixup(QString& input) const override;
    QString ShownText() const { return shown_ ? shown_() : QString(); }
    // The number of an acceptable text; nothing for any other.
    std::optional<double> Value(const QString& text) const;

  private:
    std::optional<double> parse(const QString& text) const;

    bool integer_;
    double min_, max_;
    std::function<QString()> shown_;
};
