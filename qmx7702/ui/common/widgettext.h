#pragma once
#include <QString>
#include <string>
#include <vector>

// The program's texts are UTF-8 with CR LF line breaks (as the language files give them);
// widgets break lines at LF.
QString ToWidgetText(const std::string& text);
// Text lines (notes) as a memo shows them, and back; an empty memo has no lines.
QString LinesToWidgetText(const std::vector<std::string>& lines);
std::vector<std::string> WidgetTextToLines(const QString& text);
