#pragma once
// The identity that every VK7 hardware object reports, from the identity chunks of its calibration.
#include "hardware/deviceinfo.h"
#include "usbhardware/hardwarefx2.h"

namespace Marlix {

// Calibration: a record with the EEPROM identity record, the name suffix and the optional
// {major, minor} board version.
template <class Calibration>
void fillDeviceInfoVK7(DeviceInfo& info, const Calibration& calibration) {
    info.name = "Corvane VK7";
    info.nameShort = "VK7";
    copyIdentityRecord(calibration.identity.data(), calibration.identity.size(), info);
    info.nameSuffix = calibration.nameSuffix;
    if (calibration.pcbVersion) {
        info.pcbVersionMajor = calibration.pcbVersion->first;
        info.pcbVersionMinor = calibration.pcbVersion->second;
    }
}

}  // namespace Marlix
