#pragma once
#include <QString>
#include <string>

// The program's texts are UTF-8 with CR LF line breaks (as the language files give them);
// widgets break lines at LF.
QString ToWidgetText(const std::string& text);
