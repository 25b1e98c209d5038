/*
 * Fills the version block from the QMX_ constants and cuts a file version's last part for display.
 */
#include "ui/dialogs/versioninfo.h"

#include "qmxversion.h"

TVersionInfo ExecutableVersionInfo() {
    return {QMX_LEGAL_COPYRIGHT, QMX_COMPANY_NAME, QMX_FILE_VERSION};
}

std::string ShownSoftwareVersion(const std::string& fileVersion) {
    const auto lastDot = fileVersion.rfind('.');
    return lastDot == std::string::npos ? fileVersion : fileVersion.substr(0, lastDot);
}
