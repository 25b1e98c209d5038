// Writes the neutral factory calibration that the program folder ships as "QMX7702.qvdc".
// Usage: qmxdefaultcal OUTPUT
#include <iostream>

#include "core/base/datetime.h"
#include "core/sweep/neutralcalibration.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: qmxdefaultcal OUTPUT\n";
        return 2;
    }
    if (!MakeNeutralCalibration(Now()).SaveToFile(argv[1])) {
        std::cerr << "qmxdefaultcal: cannot write " << argv[1] << '\n';
        return 1;
    }
    return 0;
}
