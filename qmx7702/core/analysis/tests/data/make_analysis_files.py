#!/usr/bin/env python3
"""Writes the analysis-file fixtures byte by byte from the file layout, and next to the ones the
tool's dump can be told in advance the JSON that `qmxfile dump` must print. Measurement records
are those of the measurement-file fixtures. Run from this folder; the outputs are kept in the
repository."""
import datetime
import json
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "../../../document/tests/data"))
from make_measurement_files import (DUT_FIELDS, Test, ansi, byte, config, double, dut, info,  # noqa: E402
                                    iso, measurement, measurement_dump, nan_to_null, stage,
                                    text_list, wide, word)

CURRENT = "QMX7702 Analysis Data"
SIBLING = "QMX7701 Analysis Data"
D = datetime.datetime
DEFAULT_LIMITS = [(0, 5.0), (0, 10.0), (0, 1.0), (0, 0.01), (0, 0.01)]
ZERO_AXES = (0, 0.0, 0.0, 0, 0.0, 0.0)


def measurement_curve(slot, title, file_name, dut_info, m):
    return {"Slot": slot, "Title": title, "CurveType": 0, "FileName": file_name, "DUTInfo": dut_info,
            "Measurement": m}


def difference_curve(slot, title, source1, source2, limits=DEFAULT_LIMITS):
    return {"Slot": slot, "Title": title, "CurveType": 1, "Sources": [source1, source2], "Limits": limits}


def coherence_curve(slot, title, sources):
    return {"Slot": slot, "Title": title, "CurveType": 2, "Sources": sources}


class Analysis:
    def __init__(self, header, version, created, author="", comment=(), axes=None, processing=None,
                 curves=(), date_formats=None, created_text=None, slot_words=None, type_words=None):
        self.header, self.version, self.created = header, version, created
        self.author, self.comment = author, list(comment)
        self.axes = axes or [ZERO_AXES] * 5
        self.processing = processing or (0, 1.0, 8.0, 0, 9)
        self.curves = list(curves)
        self.date_formats, self.created_text = date_formats, created_text
        # Damaged files: slot numbers and curve types as written, where they differ from the curves.
        self.slot_words = slot_words
        self.type_words = type_words
        # The measurement records follow the measurement file's rules for this version.
        self.records = Test("", version, created, dut(), date_formats=date_formats,
                            extra_words=[0] * len(self.curves))

    @property
    def with_processing(self):
        return self.version not in ("2.0", "1.9")

    def curve_bytes(self, index, c):
        data = wide(c["Title"])
        data += word(self.type_words[index] if self.type_words else c["CurveType"])
        if c["CurveType"] == 0:
            data += wide(c["FileName"])
            data += b"".join(wide(c["DUTInfo"][name]) for name in DUT_FIELDS)
            data += text_list(c["DUTInfo"]["Notes"])
            data += self.records.measurement_bytes(index, c["Measurement"])
        elif c["CurveType"] == 1:
            data += word(c["Sources"][0]) + word(c["Sources"][1])
            data += b"".join(byte(flag) + double(limit) for flag, limit in c["Limits"])
        else:
            data += word(len(c["Sources"])) + b"".join(word(s) for s in c["Sources"])
        return data

    def file_bytes(self):
        data = ansi(self.header) + ansi(self.version)
        if self.date_formats:
            data += ansi(self.created_text) + ansi(self.date_formats[0]) + ansi(self.date_formats[1])
        else:
            data += ansi(self.records.file_text_date(self.created))
        for left_log, left_min, left_max, bottom_log, bottom_min, bottom_max in self.axes:
            data += byte(left_log) + double(left_min) + double(left_max)
            data += byte(bottom_log) + double(bottom_min) + double(bottom_max)
        data += wide(self.author) + text_list(self.comment)
        if self.with_processing:
            filtering, magnitude, phase, smoothing, points = self.processing
            data += byte(filtering) + double(magnitude) + double(phase) + byte(smoothing) + word(points)
        data += word(len(self.curves))
        for index, c in enumerate(self.curves):
            slot = self.slot_words[index] if self.slot_words else c["Slot"]
            data += word(slot) + self.curve_bytes(index, c)
        return data

    def dump(self):
        """What the dump prints when no Difference or Coherence curve can be computed."""
        filtering, magnitude, phase, smoothing, points = (
            self.processing if self.with_processing else (0, 1.0, 8.0, 0, 9))
        curves = []
        for c in self.curves:
            entry = {"Slot": c["Slot"], "Title": c["Title"], "CurveType": c["CurveType"],
                     "FileName": c.get("FileName", ""), "Sources": c.get("Sources", []),
                     "Limits": [{"WithLimit": flag, "Limit": limit}
                                for flag, limit in c.get("Limits", DEFAULT_LIMITS)]}
            if c["CurveType"] == 0:
                entry["DUTInfo"] = c["DUTInfo"]
                entry["Measurement"] = measurement_dump(c["Measurement"])
            else:
                entry["Result"] = []
            curves.append(entry)
        return {
            "Header": self.header, "Version": self.version, "DateTime": iso(self.created),
            "Author": self.author, "Comment": self.comment,
            "Processing": {"Filtering": filtering, "FilteringMag": magnitude, "FilteringPha": phase,
                           "Smoothing": smoothing, "SmoothingPoints": points},
            "ChartPara": [{"LeftLog": a[0], "LeftMin": a[1], "LeftMax": a[2], "BottomLog": a[3],
                           "BottomMin": a[4], "BottomMax": a[5]} for a in self.axes],
            "Curves": curves,
        }


def log_points(start, stop, count, magnitude, phase, u1=1.0, u2=0.1):
    points = []
    for k in range(count):
        f = 10 ** (math.log10(start) + (math.log10(stop) - math.log10(start)) * k / (count - 1))
        points.append((f, magnitude(k), phase(k), u1, u2))
    return points


SWEEP = config([stage(10, 1e6, 1, 11)], 10.0, "H1", "X1")
FIRST = measurement(D(2022, 6, 7, 8, 9, 10), "VK7-1", info("Op"), SWEEP,
                    log_points(10, 1e6, 11, lambda k: -20.0 - k, lambda k: -10.0 * k))
SECOND = measurement(D(2022, 6, 8, 8, 9, 10), "VK7-1", info("Op"), SWEEP,
                     log_points(10, 1e6, 11, lambda k: -23.0 - k, lambda k: 5.0 - 10.0 * k, u2=0.07))
NAMEPLATE = dut(Type="ODAF 40 MVA", SerialNumber="T-4711", Notes=["checked"])
OLD_MEASUREMENT = measurement(D(2021, 3, 5, 13, 14, 15), "SN1", info("Op"),
                              config([stage(10, 1e6, 1, 2)], 5.0, "A", "a"),
                              [(10, -40, -90, 1, 0.01), (1e6, -20, 10, 1, 0.1)],
                              date_text="05.03.2021 13:14:15")

FIXTURES = {
    # Golden files of the empty document, dated at midnight and at a time of day.
    "empty-midnight-v22": (Analysis(CURRENT, "2.2", D(2023, 1, 2)), True),
    "empty-time-v22": (Analysis(CURRENT, "2.2", D(2023, 1, 2, 3, 4, 5)), True),
    # Three curves as this program writes them: the tool's round trip must give the same bytes.
    "three-curves-v22": (Analysis(
        CURRENT, "2.2", D(2023, 4, 5, 6, 7, 8), "A. Smith", ["Before and after", "Ω tap 5"],
        axes=[(0, -60.0, 0.0, 1, 10.0, 1e6), (0, -180.0, 180.0, 1, 10.0, 1e6),
              (1, 0.5, 2000.0, 1, 10.0, 1e6), (1, 1e-6, 1.0, 0, 100.0, 2e5), ZERO_AXES],
        processing=(0, 1.5, 8.0, 0, 7),
        curves=[measurement_curve(1, "H1 -> X1", "/data/before.qvm", NAMEPLATE, FIRST),
                measurement_curve(2, "H1 -> X1 after", "/data/after.qvm", NAMEPLATE, SECOND),
                difference_curve(3, "Diff", 1, 2, [(1, 2.5), (0, 10.0), (0, 1.0), (0, 0.01), (1, 0.5)]),
                coherence_curve(5, "Coh", [1, 2])]), False),
    "sibling-v22": (Analysis(SIBLING, "2.2", D(2019, 12, 31, 23, 59, 59), "sibling"), True),
    "v21": (Analysis(
        CURRENT, "2.1", D(2021, 3, 4), "old", ["one"], date_formats=("dd.MM.yyyy", "HH:mm:ss"),
        created_text="04.03.2021 ", processing=(0, 2.0, 9.0, 0, 5),
        curves=[measurement_curve(4, "A -> a", "C:\\old.qvm", dut(Type="v2.1"), OLD_MEASUREMENT),
                coherence_curve(6, "Coh", [])]), True),
    "v20": (Analysis(
        CURRENT, "2.0", D(2005, 3, 4, 17, 6, 7), date_formats=("M/d/yy", "h:mm:ss AMPM"),
        created_text="3/4/05 5:06:07 PM",
        curves=[difference_curve(2, "Diff", 7, 8)]), True),
    # Refused.
    "newer-v23": (Analysis(CURRENT, "2.3", D(2023, 1, 2)), False),
    "no-digits": (Analysis(CURRENT, "x.y", D(2023, 1, 2)), False),
    "slot11": (Analysis(CURRENT, "2.2", D(2023, 1, 2), curves=[coherence_curve(1, "C", [])],
                        slot_words=[11]), False),
    "slot-twice": (Analysis(CURRENT, "2.2", D(2023, 1, 2),
                            curves=[coherence_curve(3, "C", []), coherence_curve(3, "D", [])]), False),
    "type3": (Analysis(CURRENT, "2.2", D(2023, 1, 2), curves=[coherence_curve(1, "C", [])],
                       type_words=[3]), False),
}

if __name__ == "__main__":
    for name, (analysis, with_dump) in FIXTURES.items():
        with open(name + ".qva", "wb") as f:
            f.write(analysis.file_bytes())
        if with_dump:
            with open(name + ".json", "w", encoding="utf-8", newline="\n") as f:
                f.write(json.dumps(nan_to_null(analysis.dump()), indent=2, ensure_ascii=False) + "\n")
