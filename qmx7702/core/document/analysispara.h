#pragma once
// The constants of the spike filter's frequency-dependent threshold. Set once; the program never
// changes them.

struct TAnalysisPara {
    double A = 1.0;
    double B = 7.0;
    double C = 1.0;

    // ((lg f · (B − A) + (7A − B)) / 6)^C: the base runs linearly in lg f from A at 10 Hz to B at
    // 10 MHz, so with the values above the factor is lg f. NaN for a frequency that is not
    // positive: such a point has no threshold.
    double Factor(double frequency) const;
};
