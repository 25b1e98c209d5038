// The factory calibration files (.qvc in the configuration folder, .qvdc in the program folder).
#include "core/calibration/factcalibrationdata.h"
#include "support/savedround.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Fuzz::CheckLoadSaveLoad<TFactCalibrationData>(data, size);
    return 0;
}
