#include "ui/common/widgettext.h"

QString ToWidgetText(const std::string& text) {
    return QString::fromStdString(text).replace(QLatin1String("\r\n"), QLatin1String("\n"));
}
