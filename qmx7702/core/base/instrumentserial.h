#pragma once
#include <string>

// The serial number of the instrument last opened in this run, as the measurement page records it
// from the device thread's ready notice; blank until then. The about box shows it.
extern std::string InstrumentSerial;
