/*
 * Picks the number a report diagram plots for one data point; an index outside the first four
 * cases, negative ones included, yields the ratio.
 */
#include "ui/report/reportdisplays.h"

#include "core/document/datapoint.h"

double ReportValue(const TData& point, std::int32_t display) {
    switch (display) {
        case rdMagnitude:
            return point.ProcessedMagnitude;
        case rdPhase:
            return point.ProcessedPhase;
        case rdImpedance:
            return point.Impedance;
        case rdAdmittance:
            return point.Admittance;
        default:
            return point.Ratio;
    }
}
