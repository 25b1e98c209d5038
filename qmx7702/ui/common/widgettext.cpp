/*
 * Converts between the program's texts and the LF-separated texts of widgets. The way back puts in
 * no CR.
 */
#include "ui/common/widgettext.h"

#include <QStringList>

QString ToWidgetText(const std::string& text) {
    return QString::fromStdString(text).replace(QLatin1String("\r\n"), QLatin1String("\n"));
}

QString LinesToWidgetText(const std::vector<std::string>& lines) {
    QStringList joined;
    for (const std::string& line : lines)
        joined << ToWidgetText(line);
    return joined.join(QLatin1Char('\n'));
}

std::vector<std::string> WidgetTextToLines(const QString& text) {
    std::vector<std::string> lines;
    // Splitting an empty string would give one empty line instead of none. A trailing LF does
    // count: "a\n" gives "a" and "".
    if (!text.isEmpty()) {
        for (const QString& line : text.split(QLatin1Char('\n')))
            lines.push_back(line.toStdString());
    }
    return lines;
}
