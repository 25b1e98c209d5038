#pragma once
// A small test document shared by the export and report tests: two measurements with
// different terminals, point counts, set-ups and conditions, and a nameplate.
#include <cmath>
#include <string>

#include "core/base/datetime.h"
#include "core/document/testdata.h"

inline TDateTime exportDate(std::int32_t day, std::int32_t hour, std::int32_t minute) {
    TDateTime value = 0.0;
    TryEncodeDateTime({2024, 3, day, hour, minute, 0, 0}, value);
    return value;
}

// Measurement 1: H1 -> X1, two points, one log stage, 50 Ω, zero calibration, two note lines.
// Measurement 2: blank source -> X1, one point, two stages (log then linear), 1 MΩ, nothing
// given in its conditions, taken at midnight.
inline void fillExportTest(TTestData& test) {
    TMeasInfo info;
    info.Operator = "Ann";
    info.Supervisor = "Bo, Jr.";
    info.JobNumber = "J\"7";
    info.OilTemperature = 55.5;
    info.AmbientHumidity = 40.0;
    TMeasConfig config;
    config.SetStages({{10.0, 2000000.0, 1, 800}});
    config.Voltage = 10.0;
    config.InputImpedance = 1;
    config.ZeroCalibration = 1;
    config.SourceConnected = "H1";
    config.ReceiverConnected = "X1";
    config.TapPosition = "5";
    config.Notes = {"line one", "line two"};
    TMeasurementData& first = *test.GetMeasurement(test.AddMeasurement(info, config));
    first.DateTime = exportDate(5, 14, 30);
    first.InstrumentSN = "SN42";
    first.AddPoint(100.0, -3.5, 12.25, 0.5, 0.25);
    first.AddPoint(1000.0, -20.0, -90.0, 1.0, 0.125);

    TMeasConfig second;
    second.SetStages({{10.0, 1000.0, 1, 100}, {1000.0, 2000000.0, 0, 50}});
    second.Voltage = 2.5;
    second.InputImpedance = 0;
    second.ZeroCalibration = 0;
    second.ReceiverConnected = "X1";
    TMeasurementData& other = *test.GetMeasurement(test.AddMeasurement(TMeasInfo(), second));
    other.DateTime = exportDate(6, 0, 0);
    other.AddPoint(100.0, 1.5, -0.75, 2.0, 1.5);

    TDUTInfo& dut = test.DUTInfo;
    dut.Type = "T1";
    dut.Built = "1999";
    dut.SerialNumber = "S/N 7";
    dut.Manufacturer = "ACME & Sons";
    dut.User = "U";
    dut.Location = "L";
    dut.InventoryNumber = "I";
    dut.Item1Title = "Power";
    dut.Item1Content = "40 MVA";
    dut.Item4Title = "Cooling";
    dut.Item4Content = "<ONAN>";
    dut.Notes = {"n1", "n2"};
}
