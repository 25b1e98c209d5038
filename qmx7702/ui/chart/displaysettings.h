#pragma once
// Which of the measurement displays the main window and the history frame show, in section
// "Main" of the settings file.
#include <cstdint>

class TIniFile;

extern std::uint8_t MeasurementDisplay;  // 0 magnitude, 1 impedance, 2 admittance, 3 ratio
extern bool MeasurementDisplayPhase;     // the phase chart below it

// A display outside 0..3 falls back to the magnitude, since it picks one chart of four.
void LoadDisplaySettings(const TIniFile& ini);
// Sets the keys in the ini object; the caller writes the file. False when a key cannot be set.
bool SaveDisplaySettings(TIniFile& ini);
