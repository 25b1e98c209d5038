#pragma once
// The factory calibration the program folder ships as "QMX7702.qvdc" until the instrument is
// calibrated: the default factory sweep at 0 dB and 0°, with the voltages of a calibration made
// at the default amplitude, so that applying it changes no measured point.
#include "core/base/datetime.h"
#include "core/calibration/factcalibrationdata.h"

TFactCalibrationData MakeNeutralCalibration(TDateTime date);
