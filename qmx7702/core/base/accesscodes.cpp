#include "core/base/accesscodes.h"

#include "core/base/folders.h"
#include "core/base/inifile.h"

namespace {

// What an installation accepts until it sets codes of its own.
std::string readCode(const char* key, const char* installedValue) {
    return TIniFile(GetIniFileName()).ReadString("System", key, installedValue);
}

}  // namespace

std::string ServiceAccessCode() {
    return readCode("ServiceAccessCode", "8047");
}

std::string ProbesAccessCode() {
    return readCode("ProbesAccessCode", "6093");
}
