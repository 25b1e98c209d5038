#pragma once
// The factory calibration: a sweep over the whole frequency range with the probes
// short-circuited, made in the service window and kept in the calibration file
// ("QMX7702.qvc" in the configuration folder; the program folder ships "QMX7702.qvdc" in the
// same format). Every measured point is corrected by interpolating it.
#include <cstdint>
#include <memory>
#include <string>

#include "core/calibration/calibrationdata.h"
#include "core/base/datetime.h"

// The format version written; files up to it are read, newer ones refused.
inline constexpr const char* kCalibrationFileVersion = "3.1";

class TFactCalibrationData : public TCalibrationData {
  public:
    static constexpr double kDefaultAmplitude = 11.0;  // volts peak to peak
    static constexpr double kDefaultStart = 10.0;      // Hz
    static constexpr double kDefaultStop = 1e7;        // Hz
    static constexpr std::uint8_t kDefaultLogarithmic = 0;
    static constexpr std::uint16_t kDefaultPoints = 2000;

    TFactCalibrationData();

    TDateTime Date;
    std::string SerialNumber;
    // The sweep of a calibration run.
    double Start = kDefaultStart;
    double Stop = kDefaultStop;
    std::uint8_t Logarithmic = kDefaultLogarithmic;  // 1 logarithmic, 0 linear spacing
    std::uint16_t Points = kDefaultPoints;
    bool DefaultFile = false;  // the data came from the program folder's default file

    // Before a calibration run: made now, no serial number, the default sweep and amplitude,
    // no points.
    void Reset();
    void SetSerialNumber(const std::string& text) { SerialNumber = text; }

    // Writes the current format; the file is replaced only when everything was written.
    bool SaveToFile(const std::string& path) const;
    // Reads the current and older formats; a file that is not a calibration file or comes from
    // newer software is refused with a message box. On failure nothing here changes. Valid and
    // DefaultFile are the caller's to set.
    bool LoadFromFile(const std::string& path);

    // Offers to save after a factory calibration run that ended with runResult (1 = complete),
    // keeping the previous file as "QMX7702.qvc.bak". True only when the new calibration was
    // saved; otherwise the previous calibration is reloaded where there is one to reload.
    bool FinishCalibration(bool adjustment, std::int32_t runResult);

  private:
    // Loads the calibration file, or else the default file, with the restore messages for the
    // calibration file.
    void ReloadPrevious();
    void ReloadCalibrationFile();
    void ReloadDefaultFile();
};

// Created by the main window; the device thread, the point processing and the service window use it.
extern std::unique_ptr<TFactCalibrationData> FactCalibrationData;
