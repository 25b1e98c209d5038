#pragma once
// A field's text and a text for a field, as they are: no line breaks to convert.
#include <QLineEdit>
#include <QString>
#include <string>

inline QString WidgetText(const std::string& text) {
    return QString::fromStdString(text);
}

inline std::string FieldText(const QLineEdit* edit) {
    return edit->text().toStdString();
}
