#pragma once
// A test instrument on an emulated bus, held as a device item holds it. One bench serves the driver
// port at a time: build them one after the other, never side by side.
#include "emulator/eepromimage.h"
#include "testinstrument/instrumentitem.h"
#include "testinstrument/testinstrument.h"
#include "usb/fx2bench.h"
#include "usb/fx3bench.h"

namespace Marlix::Testing {

inline Emulator::EepromContent instrumentEeprom() {
    Emulator::EepromContent made;
    made.serialNumber = 27123;
    made.calibrationYear = 2015;
    made.calibrationMonth = 3;
    made.calibrationDay = 9;
    made.text = "Bay 4";
    return made;
}

struct Fx2Instrument {
    Fx2Bench bench{kVk7Firmware, "VK7", Emulator::fx2EepromImage(instrumentEeprom())};
    InstrumentItem item{*bench.bus, *bench.device, createUSBIOSimpleDriverFX2, createTestDeviceFX2};
};

struct Fx3Instrument {
    Fx3Bench bench{Emulator::fx3EepromImage(instrumentEeprom())};
    InstrumentItem item{*bench.bus, *bench.device, createUSBIOSimpleDriverFX3, createTestDeviceFX3};
};

}  // namespace Marlix::Testing
