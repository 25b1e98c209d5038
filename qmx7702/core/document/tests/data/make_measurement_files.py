#!/usr/bin/env python3
"""Writes the measurement-file fixtures byte by byte from the file layout, and next to each the
JSON that `qmxfile dump` must print for it. Run from this folder; the outputs are kept in the
repository."""
import datetime
import json
import math
import struct

NAN_BYTES = bytes.fromhex("000000000000f8ff")  # the "not given" pattern FFF8000000000000
NAN = float("nan")


def ansi(text):
    return text.encode("cp1252") + b"\r\n"


def wide(text):
    return text.encode("utf-16-le") + b"\r\x00\n\x00"


def byte(value):
    return struct.pack("<B", value)


def word(value):
    return struct.pack("<H", value)


def double(value):
    return NAN_BYTES if math.isnan(value) else struct.pack("<d", value)


def text_list(lines):
    return word(len(lines)) + b"".join(wide(line) for line in lines)


DAY_ZERO = datetime.datetime(1899, 12, 30)


def date_value(moment):
    delta = moment - DAY_ZERO
    milliseconds = delta.seconds * 1000 + delta.microseconds // 1000
    return delta.days + milliseconds / 86400000


def iso(moment):
    return moment.strftime("%Y-%m-%dT%H:%M:%S.") + "%03d" % (moment.microsecond // 1000)


DUT_FIELDS = ["Type", "Built", "SerialNumber", "Manufacturer", "Description", "User", "Location",
              "InventoryNumber", "Item1Title", "Item1Content", "Item2Title", "Item2Content",
              "Item3Title", "Item3Content", "Item4Title", "Item4Content"]


def dut(**fields):
    values = {name: fields.get(name, "") for name in DUT_FIELDS}
    values["Notes"] = fields.get("Notes", [])
    return values


def stage(start, stop, log, points):
    return {"StartFrequency": float(start), "StopFrequency": float(stop), "SweepModeLog": log,
            "PointsPerSweep": points}


def config(stages, voltage=10.0, source="", receiver="", grounded="", shorted="", tap="",
           impedance=1, zero=0, notes=()):
    return {"Stages": stages, "Voltage": float(voltage), "SourceConnected": source,
            "ReceiverConnected": receiver, "Grounded": grounded, "ShortCircuited": shorted,
            "TapPosition": tap, "InputImpedance": impedance, "ZeroCalibration": zero,
            "Notes": list(notes)}


def info(operator="", supervisor="", job="", oil=NAN, ambient=NAN, unit="°C", humidity=NAN):
    return {"Operator": operator, "Supervisor": supervisor, "JobNumber": job,
            "OilTemperature": oil, "AmbientTemperature": ambient, "TemperatureUnit": unit,
            "AmbientHumidity": humidity}


class Test:
    def __init__(self, header, version, created, dut_info, sequence=(), measurements=(),
                 date_formats=None, created_text=None, extra_words=()):
        self.header, self.version, self.created = header, version, created
        self.dut, self.sequence, self.measurements = dut_info, list(sequence), list(measurements)
        # Files up to 2.1: (short date format, long time format, how each date is written).
        self.date_formats = date_formats
        self.created_text = created_text
        self.extra_words = list(extra_words)

    @property
    def at_most_20(self):
        return self.version in ("2.0", "1.9")

    def file_text_date(self, moment):
        text = moment.strftime("%Y.%m.%d")
        if moment.time() != datetime.time(0):
            text += moment.strftime(" %H:%M:%S")
        return text

    def config_bytes(self, c):
        data = b"" if self.at_most_20 else word(len(c["Stages"]))
        for s in c["Stages"]:
            data += double(s["StartFrequency"]) + double(s["StopFrequency"])
            data += byte(s["SweepModeLog"]) + word(s["PointsPerSweep"])
        data += double(c["Voltage"])
        for name in ("SourceConnected", "ReceiverConnected", "Grounded", "ShortCircuited", "TapPosition"):
            data += wide(c[name])
        return data + byte(c["InputImpedance"]) + byte(c["ZeroCalibration"]) + text_list(c["Notes"])

    def measurement_bytes(self, index, m):
        data = word(self.extra_words[index]) if self.at_most_20 else b""
        if self.date_formats:
            data += ansi(m["DateText"])
        else:
            data += double(date_value(m["DateTime"]))
        data += wide(m["InstrumentSN"])
        i = m["Info"]
        data += wide(i["Operator"]) + wide(i["Supervisor"]) + wide(i["JobNumber"])
        data += double(i["OilTemperature"]) + double(i["AmbientTemperature"])
        data += ansi(i["TemperatureUnit"]) + double(i["AmbientHumidity"])
        data += self.config_bytes(m["Config"])
        data += word(len(m["Points"]))
        for p in m["Points"]:
            data += b"".join(double(v) for v in p)
        return data

    def file_bytes(self):
        data = ansi(self.header) + ansi(self.version)
        if self.date_formats:
            data += ansi(self.created_text) + ansi(self.date_formats[0]) + ansi(self.date_formats[1])
        else:
            data += ansi(self.file_text_date(self.created))
        data += b"".join(wide(self.dut[name]) for name in DUT_FIELDS) + text_list(self.dut["Notes"])
        data += word(len(self.sequence))
        for enabled, c in self.sequence:
            data += byte(enabled) + self.config_bytes(c)
        data += word(len(self.measurements))
        for index, m in enumerate(self.measurements):
            data += self.measurement_bytes(index, m)
        return data

    def dump(self):
        return {
            "Header": self.header,
            "Version": self.version,
            "CreationDate": iso(self.created),
            "DUTInfo": self.dut,
            "Sequence": [{"Enabled": enabled, "Config": c} for enabled, c in self.sequence],
            "Measurements": [measurement_dump(m) for m in self.measurements],
        }


def measurement(moment, serial, info_values, config_values, points, date_text=None):
    return {"DateTime": moment, "DateText": date_text, "InstrumentSN": serial, "Info": info_values,
            "Config": config_values, "Points": [tuple(float(v) for v in p) for p in points]}


def point_dump(values, impedance50):
    frequency, magnitude, phase, u1, u2 = values
    ratio = math.pow(10.0, -magnitude / 20.0)
    impedance = (ratio - 1.0) * (50.0 if impedance50 else 1e6)
    admittance = 1.0 / impedance if impedance > 0.0 else NAN
    return {"Frequency": frequency, "Magnitude": magnitude, "Phase": phase, "U1": u1, "U2": u2,
            "ProcessedMagnitude": magnitude, "ProcessedPhase": phase, "ProcessedU1": u1,
            "ProcessedU2": u2, "Impedance": impedance, "Admittance": admittance, "Ratio": ratio}


def measurement_dump(m):
    return {"DateTime": iso(m["DateTime"]), "InstrumentSN": m["InstrumentSN"], "Info": m["Info"],
            "Config": m["Config"],
            "Points": [point_dump(p, m["Config"]["InputImpedance"] == 1) for p in m["Points"]]}


def nan_to_null(value):
    if isinstance(value, float) and math.isnan(value):
        return None
    if isinstance(value, dict):
        return {k: nan_to_null(v) for k, v in value.items()}
    if isinstance(value, list):
        return [nan_to_null(v) for v in value]
    return value


CURRENT = "QMX7702 Measurement Data"
SIBLING = "QMX7701 Measurement Data"
D = datetime.datetime

TESTS = {
    "empty-v22": Test(CURRENT, "2.2", D(2021, 3, 4), dut()),
    "one-measurement-v22": Test(
        CURRENT, "2.2", D(2021, 3, 4, 5, 6, 7),
        dut(Type="ODAF 40 MVA", Built="1998", SerialNumber="T-4711", Manufacturer="Müller & Söhne",
            Description="Step-up transformer", User="Stadtwerke", Location="Substation Nord",
            InventoryNumber="INV-0815", Item1Title="Vector group", Item1Content="YNd11",
            Item2Title="Cooling", Item2Content="ONAN", Notes=["First line", "Ω checked"]),
        sequence=[(1, config([stage(20, 1000, 1, 100), stage(1000, 2e6, 0, 400)], 10.0,
                             "H1 winding", "X1", "H0", "", "5"))],
        measurements=[measurement(
            D(2021, 3, 4, 5, 10, 11, 250000), "VK7-12345",
            info("A. Smith", "B. Jones", "J-42", oil=45.5, humidity=61.0),
            config([stage(10, 2e6, 1, 2)], 2.5, "H1", "X1", impedance=0, zero=1, notes=["note"]),
            [(10, -20, -45.5, 0.5, 0.05), (2e6, 0, 179.25, 0.25, 0.25)])]),
    "sibling-v22": Test(
        SIBLING, "2.2", D(2019, 12, 31, 23, 59, 59), dut(Type="Sibling"),
        measurements=[measurement(
            D(2019, 12, 31, 23, 0, 0), "", info(unit="°F", ambient=68.0),
            config([stage(100, 1000, 0, 1)], 1.0),
            [(100, -40, 90, 1, 0.01)])]),
    "v21": Test(
        CURRENT, "2.1", D(2021, 3, 4), dut(Type="v2.1", Notes=["old"]),
        date_formats=("dd.MM.yyyy", "HH:mm:ss"), created_text="04.03.2021 ",
        sequence=[(0, config([stage(10, 1e6, 1, 300)], 5.0, "A", "a"))],
        measurements=[
            measurement(D(2021, 3, 5, 13, 14, 15), "SN1", info("Op"),
                        config([stage(10, 1e6, 1, 1)], 5.0, "A", "a"), [(1000, -20, 10, 1, 0.1)],
                        date_text="05.03.2021 13:14:15"),
            measurement(D(2021, 3, 6), "SN1", info("Op", oil=20.0),
                        config([stage(10, 1e6, 1, 2)], 5.0, "B", "b"),
                        [(10, -40, -90, 1, 0.01), (20, -40, -91, 1, 0.01)],
                        date_text=" 06.03.2021"),
        ]),
    "v20": Test(
        CURRENT, "2.0", D(2005, 3, 4, 17, 6, 7), dut(Type="v2.0"),
        date_formats=("M/d/yy", "h:mm:ss AMPM"), created_text="3/4/05 5:06:07 PM",
        extra_words=[0x1234, 0xFFFF],
        sequence=[(1, config([stage(20, 2e6, 1, 500)], 10.0, "H1", "H2"))],
        measurements=[
            measurement(D(2005, 3, 5, 9, 0, 0), "OLD-1", info(),
                        config([stage(20, 2e6, 1, 1)], 10.0, "H1", "H2"), [(20, -20, 0, 1, 0.1)],
                        date_text="3/5/05 9:00:00 AM"),
            measurement(D(2005, 3, 5, 12, 30, 0), "OLD-1", info(job="7"),
                        config([stage(20, 2e6, 1, 1)], 10.0, "H2", "H3", impedance=0), [],
                        date_text="3/5/05 12:30:00 PM"),
        ]),
}

if __name__ == "__main__":
    for name, test in TESTS.items():
        with open(name + ".qvm", "wb") as f:
            f.write(test.file_bytes())
        with open(name + ".json", "w", encoding="utf-8", newline="\n") as f:
            f.write(json.dumps(nan_to_null(test.dump()), indent=2, ensure_ascii=False) + "\n")
