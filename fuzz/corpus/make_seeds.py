#!/usr/bin/env python3
"""Writes the seeds that are not copies of the project's own fixtures, byte by byte from the
formats. Run from this folder; the outputs are kept in the repository."""
import struct
from pathlib import Path


def ansi(text):
    return text.encode("cp1252") + b"\r\n"


def wide(text):
    return text.encode("utf-16-le") + b"\r\x00\n\x00"


def doubles(*values):
    return b"".join(struct.pack("<d", v) for v in values)


def write(target, name, data):
    folder = Path(target)
    folder.mkdir(parents=True, exist_ok=True)
    (folder / name).write_bytes(data)


def calibration(version, date_lines, points):
    data = ansi("QMX7702 Calibration Data") + ansi(version) + date_lines[0] + wide("12345")
    data += date_lines[1] + doubles(10.0, 1e7) + struct.pack("<BH", 1, len(points)) + doubles(11.0)
    data += struct.pack("<H", len(points)) + b"".join(doubles(*p) for p in points)
    return data


POINTS = [(10.0, 0.1, -0.5, 3.9, 3.8), (1e4, 0.2, -1.5, 3.9, 3.7), (1e7, 1.5, -20.0, 3.8, 3.1)]
write("calibration_file", "current-three-points.qvc",
      calibration("3.1", [ansi("2024.05.17 14:03:09"), b""], POINTS))
write("calibration_file", "old-date-formats.qvc",
      calibration("3.0", [ansi("17.05.2024 14:03:09"), ansi("dd.MM.yyyy") + ansi("hh:nn:ss")], POINTS[:2]))


def chunk(tag, data):
    return tag + struct.pack("<I", len(data)) + data + (b"\0" if len(data) % 2 else b"")


def container(form, *children):
    body = form + b"".join(children)
    return b"RIFF" + struct.pack("<I", len(body)) + body


write("chunk_tree", "calibration-tree.bin",
      container(b"CALI", chunk(b"SNUM", b"12345"), container(b"RNG1", chunk(b"GAIN", doubles(1.02)))))
write("chunk_tree", "one-data-chunk.bin", chunk(b"DATA", b"\x01\x02\x03"))

write("intel_hex", "two-records.hex", struct.pack("<H", 64) +
      b":0400000001020304F2\r\n:02001000AABB89\r\n:00000001FF\r\n")
write("intel_hex", "raw-shorter-than-buffer.bin", struct.pack("<H", 16) + b"\x00\x01\x02\x03")

# Operation, type, then the operation's arguments and the samples.
write("raw_samples", "clamp-doubles.bin", bytes([0, 11]) + doubles(-1.0, 1.0) + doubles(-3.0, 0.5, 7.0))
write("raw_samples", "clamp-int16.bin", bytes([1, 3]) + struct.pack("<qq", -100, 100) + struct.pack("<4h", -300, 5, 99, 3000))
write("raw_samples", "shift-uint16-mid.bin", bytes([2, 7, 3]) + struct.pack("<4H", 0, 0x8000, 0xFFFF, 12))
write("raw_samples", "resample-float.bin", bytes([4, 10]) + struct.pack("<H", 7) + struct.pack("<3f", 0.0, 1.0, -1.0))
write("raw_samples", "copy-strided.bin", bytes([5, 0, 1, 2, 2]) + bytes(range(16)))
write("sync_edge", "rising-uint16.bin", bytes([7, 0]) + struct.pack("<HHH", 6, 0, 65535)
      + struct.pack("<6H", 50000, 45000, 40000, 45000, 49150, 49151))
write("sync_edge", "falling-uint8.bin", bytes([6, 1]) + struct.pack("<HHH", 5, 0, 255) + bytes([10, 200, 150, 60, 20]))

# Short date format, long time format, a date, a number and a layout.
write("date_number_text", "german.txt", ansi("dd.MM.yyyy") + ansi("hh:nn:ss") + ansi("17.05.2024 14:03:09") +
      ansi("-1,25E-3") + ansi("dddd d mmm yy, h:nn am/pm"))
write("date_number_text", "us-two-digit-year.txt", ansi("M/d/yy") + ansi("h:nn:ss AMPM") +
      ansi("5/17/24 2:03:09 PM") + ansi("2000000") + ansi("yyyy-mm-dd'T'hh:nn:ss.zzz"))

write("ini_file", "settings.ini", b"[System]\r\nlanguage=de\r\nDecimalSeparator=,\r\n\r\n[Export]\r\nType=1\r\n")
write("ini_file", "utf16-with-mark.ini", "\ufeff[General]\r\nLanguage=Deutsch\r\n".encode("utf-16-le"))
write("config_files", "advanced.cfg", b"[MeasParam]\r\nAvgMin=2\r\nPrdMin=0\r\nSamples=-5\r\nSensSrc=2,5\r\n"
      b"SmingPntsM=100000\r\n")
write("config_files", "two-stages.cfg", b"[Measurement]\r\nNumberOfStage=2\r\nVoltage=2.5\r\n"
      b"[Stage_1]\r\nStartFrequency=10\r\nStopFrequency=1000\r\nSweepModeLog=1\r\nPointsPerSweep=100\r\n"
      b"[Stage_2]\r\nStartFrequency=1000\r\nStopFrequency=1E6\r\nSweepModeLog=0\r\nPointsPerSweep=70000\r\n")

# Device interface paths as the driver reports them, and the ways they can differ.
GUID = b"#{1d326676-7472-4a80-a61c-c19d7fb500b2}"
write("usb_path", "driver-form.txt", b"\\\\?\\usb#vid_cafe&pid_001b#27000001" + GUID)
write("usb_path", "upper-case.txt", b"\\\\?\\USB#VID_CAFE&PID_000F#27000001" + GUID.upper())
write("usb_path", "no-usb.txt", b"\\\\?\\hid#vid_cafe&pid_001b#27000001" + GUID)
write("usb_path", "first-usb-elsewhere.txt", b"\\\\?\\root#usbhub#usb#vid_cafe&pid_0021#1" + GUID)
write("usb_path", "wide-product-id.txt", b"usb#vid_1&pid_1001b#x")
write("usb_path", "hex-prefixes.txt", b"usb#vid_0x&pid_0x21")
write("usb_path", "nul-before-usb.txt", b"\x00usb#vid_1&pid_21")

# FX2 identity records: vendor id, serial number, then the calibration date at 14, 16 and 18.
write("eeprom_identity", "identity.bin", struct.pack("<HHI6xHHH", 1, 0xCAFE, 27000001, 2024, 5, 17))
write("eeprom_identity", "one-byte-short.bin", struct.pack("<HHI6xHHH", 1, 0xCAFE, 27000001, 2024, 5, 17)[:18])
write("eeprom_identity", "month-high-byte-set.bin", struct.pack("<HHI6xHHHB", 1, 0xCAFE, 1, 2023, 0xFF0C, 31, 9))
# No record at all; one that ends with the day, its last field; every field at its highest.
write("eeprom_identity", "empty.bin", b"")
write("eeprom_identity", "ends-with-the-day.bin", struct.pack("<HHI6xHHB", 1, 0xCAFE, 27000001, 2024, 12, 31))
write("eeprom_identity", "every-field-highest.bin", b"\xff" * 19)

# RN4 calibration trees: identity, then "ESCP" with the maxima and the channel's gain and offset tables.
def rn4_tree(identity=34, block=doubles(50e6), stream=doubles(5e6), number=struct.pack("<I", 0), words=12):
    channel = container(b"ECHN", chunk(b"NUM ", number),
                        chunk(b"EGAI", struct.pack("<%dH" % words, *range(0x2100, 0x2100 + words))),
                        chunk(b"EOFF", struct.pack("<%dH" % words, *range(0x8000, 0x8000 - words, -1))))
    scope = container(b"ESCP", chunk(b"ESFB", block), chunk(b"ESFS", stream), channel)
    head = chunk(b"EIDT", struct.pack("<HHI6xHHH", 1, 0xCAFE, 18001, 2026, 12, 13).ljust(identity, b"\0")[:identity])
    return container(b"EINS", head, scope)


write("rn4_calibration", "whole.bin", rn4_tree())
write("rn4_calibration", "short-identity-and-maxima.bin", rn4_tree(identity=10, block=b"\0\0\x80\x3f", stream=b""))
write("rn4_calibration", "channel-1-long-tables.bin", rn4_tree(number=struct.pack("<I", 1), words=15))
write("rn4_calibration", "no-instrument-data.bin", container(b"EINS", chunk(b"EIDT", bytes(34))))

# VK7 set-ups: lock, front ends, FPGA registers 4, 0x44, 0x45, 0x69, 0x6D, 0x61, 0x5B, 0x5D, 0x6F,
# 0x70, then the packet.
def vk7_setup(lock, register4, mask, timeout, memory_words, packet):
    registers = struct.pack("<BBBIBIHIBB", register4, 0, 0, 0, mask, timeout, 1, memory_words, 0, 0)
    return bytes([lock, 0xA0, 0xA8]) + registers + packet


VK7_OFF = bytes.fromhex("000000FFFFFFFFFFFFFFFF000000000000")
VK7_RISING = bytes.fromhex("0D21F033733373008000800000000000 00".replace(" ", ""))
VK7_HEADER = bytes.fromhex("0502EF010000040000 00E809000000000000 00".replace(" ", ""))
write("vk7_setup", "sweep-first-point.bin", vk7_setup(3, 5, 0, 5040, 5102, VK7_HEADER + VK7_OFF + VK7_RISING +
                                                        bytes.fromhex("03112244880000 44440F".replace(" ", ""))))
write("vk7_setup", "sweep-last-point.bin", vk7_setup(
    1, 0, 0, 5000000, 812, bytes.fromhex("050200000000030000008701000000000000 00".replace(" ", "")) + VK7_OFF +
    VK7_RISING + bytes.fromhex("00FF0000001032547 60D".replace(" ", ""))))
write("vk7_setup", "one-channel-500e6.bin", vk7_setup(
    0, 0, 0, 2, 128, bytes.fromhex("050000000000000000001000000000000000 00".replace(" ", "")) + VK7_OFF + VK7_OFF +
    bytes.fromhex("00FF00000010325476 14".replace(" ", ""))))
write("vk7_setup", "two-channels-1e6.bin", vk7_setup(
    3, 1, 0, 2, 128, bytes.fromhex("050063000000040000001000000000000000 00".replace(" ", "")) + VK7_OFF + VK7_OFF +
    bytes.fromhex("031122448800004444 0F".replace(" ", ""))))
write("vk7_setup", "two-channels-200e6-over-251.bin", vk7_setup(
    1, 0, 0x0E, 2, 128, bytes.fromhex("05003D000000030000001000000000000000 00".replace(" ", "")) + VK7_OFF + VK7_OFF +
    bytes.fromhex("031122448830127456 0D".replace(" ", ""))))

# VK8 set-ups: converter clock (0: 1 GHz, 1: 500 MHz, 2: 200 MHz, else none), converter mode (6 and
# up: none), input selects X and Y, four front ends {u32 control word, u16 offset}, then the block.
def vk8_setup(clock, mode, selects, words, block):
    front_ends = b"".join(struct.pack("<IH", w, 2048 if w == 0x82400 else 2000 + c) for c, w in enumerate(words))
    return bytes([clock, mode]) + struct.pack("<HH", *selects) + front_ends + block


def vk8_block(head, routing, post, hold_off, time_out, flags, records=b""):
    block = bytearray(112)
    block[9:16] = head
    block[16:38] = routing
    block[38:46] = struct.pack("<II", post, hold_off)
    block[47:52] = struct.pack("<IB", time_out, flags)
    block[52:52 + len(records)] = records
    return bytes(block)


VK8_FOUR = bytes([6, 4, 3, 0, 0, 2, 1])
VK8_FOUR_ROUTING = bytes.fromhex("63000000 0100 00224466 55AA000000000000 00000000".replace(" ", ""))
VK8_ALL_INPUTS = (0x0810, 0x0204)
VK8_WORDS = [0x184A00, 0x188800, 0x184A00, 0x184A00]
write("vk8_setup", "four-channels-14-bits-1e6.bin", vk8_setup(2, 5, VK8_ALL_INPUTS, VK8_WORDS, vk8_block(
    VK8_FOUR, VK8_FOUR_ROUTING, 5128, 56, 50000, 0x27, bytes.fromhex("0DA021 3373 3373 0080 0080"))))
write("vk8_setup", "time-out-zero.bin", vk8_setup(2, 5, VK8_ALL_INPUTS, VK8_WORDS, vk8_block(
    bytes([6, 4, 1, 0, 0, 2, 1]), VK8_FOUR_ROUTING, 5128, 56, 0, 0x27)))
write("vk8_setup", "rising-reset-below-range.bin", vk8_setup(2, 5, (0x1010, 0x1010), [0x184A00, 0x82400, 0x82400, 0x82400],
      vk8_block(bytes([6, 1, 3, 0, 0, 8, 1]), bytes.fromhex("63000000 0700 00000000 0102040810204080 40404040".replace(" ", "")),
                253, 14, 12500, 0x25, bytes.fromhex("0DA021 0000 0000 1F05 1F05") * 4)))
write("vk8_setup", "one-channel-8-bits-1e9.bin", vk8_setup(0, 0, (0x1010, 0x1010), [0x184A00, 0x82400, 0x82400, 0x82400],
      vk8_block(bytes([0, 1, 1, 0, 0, 8, 1]), bytes.fromhex("00000000 0000 10325476 FF00000000000000 10325476".replace(" ", "")),
                253, 14, 0, 0x25)))
write("vk8_setup", "connection-test-16-bits.bin", vk8_setup(2, 5, VK8_ALL_INPUTS, [0x2C00, 0x182C00, 0x82400, 0x82400],
      vk8_block(bytes([6, 2, 1, 0, 0, 4, 1]), bytes.fromhex("31000000 0300 00002222 1122448800000000 40404040".replace(" ", "")),
                18878, 28, 0, 0x26)))
write("vk8_setup", "stream-two-channels.bin", vk8_setup(2, 5, VK8_ALL_INPUTS, [0x184A00, 0x184A00, 0x82400, 0x82400],
      struct.pack("<I", 0x2000) + vk8_block(bytes([6, 2, 4, 0, 0, 4, 1]),
                                             bytes.fromhex("63000000 0300 20202020 030C30C000000000 40404040".replace(" ", "")),
                                             153, 28, 0, 0)[4:]))

# A combination's member with every channel off (top bit of the clock byte), which takes a block.
write("vk8_setup", "member-with-no-channel.bin", vk8_setup(0x82, 5, VK8_ALL_INPUTS, [0x82400] * 4, vk8_block(
    bytes([6, 0, 1, 0, 0, 8, 1]), bytes.fromhex("63000000 0700 00224466 55AA000000000000 00000000".replace(" ", "")),
    5128, 56, 50000, 0x25)))

# Settings with the installation's terminal names, and names that each hold the next terminal's
# generic name three times, which made the replacement grow the text threefold per terminal.
TERMINALS = [(w, t) for w in "12345" for t in "ABCN"]
GENERIC = {(w, t): w + "UVWN"["ABCN".index(t)] for w, t in TERMINALS}
TEMPLATE_TEXT = ansi("; 1U 1N 2V 3W") + ansi("1U-1N 2U 2V 2W 5N")
write("terminal_names", "installed-names.ini", ansi("[TerminalName]") + b"".join(
    ansi(f"W{w}{t}=H{w}{t}") for w, t in TERMINALS) + TEMPLATE_TEXT)
write("terminal_names", "names-holding-next-generic-name-three-times.ini", ansi("[TerminalName]") + b"".join(
    ansi(f"W{w}{t}=" + (GENERIC[TERMINALS[i + 1]] * 3 if i + 1 < len(TERMINALS) else "end"))
    for i, (w, t) in enumerate(TERMINALS)) + TEMPLATE_TEXT)
write("terminal_names", "presets.cfg", ansi("[TerminalName_1]") + ansi("Name=IEC") + b"".join(
    ansi(f"W{w}{t}={GENERIC[(w, t)]}") for w, t in TERMINALS) + ansi("[TerminalName_7]") + ansi("Name=ANSI") +
    ansi("W1A=H1") + ansi("W1B=H2") + ansi("W1N=H0") + ansi("W2A=X1") + TEMPLATE_TEXT)

# Access codes and measurement displays.
write("settings_readers", "codes-and-displays.ini", ansi("[System]") + ansi("ServiceAccessCode=1234") +
      ansi("ProbesAccessCode=") + ansi("[Main]") + ansi("MeasurementDisplayVaried=2") +
      ansi("MeasurementDisplayPhase=0"))
write("settings_readers", "display-out-of-range.ini", ansi("[Main]") + ansi("MeasurementDisplayVaried=4") +
      ansi("MeasurementDisplayPhase=x"))
write("settings_readers", "no-keys.ini", ansi("; nothing set"))

# The instrument key setting.
write("instrument_key", "built-in.txt", b"00917527F394F7BD8E57ED83DB03FCEC358CDA6F61668C54CDF4C420579C783277:10001")
write("instrument_key", "other.txt", b"0094FD726B0ED555B3BC642A28094EB229A3B7826B0940DD28915DD46FE7ABF8A1:10001")
write("instrument_key", "no-colon.txt", b"not-a-key")
write("instrument_key", "empty-exponent.txt", b"00917527F394F7BD8E57:")
write("instrument_key", "short-modulus.txt", b"C5:3")


# Driver replies: the first byte picks FX2 (0) or FX3 (1); then each request's answer: 0 fails it,
# 1 reports the whole output, 0x81 and a 32-bit count reports that count; then the output's bytes.
def whole(data=b""):
    return b"\x01" + data


def counted(count, data):
    return b"\x81" + struct.pack("<I", count) + data


def driver_info(major, minor, bcd_device):
    info = struct.pack("<HHHHH", 36, 0, 0, minor, major) + struct.pack("<HHH", 0x0200, 0, 0)
    descriptor = struct.pack("<BBHBBBBHHH", 18, 1, 0x0200, 0, 0, 0, 64, 0xCAFE, 0x001B, bcd_device)
    return (info + descriptor + bytes(36))[:36]


PATH = b"\\\\?\\usb#vid_cafe&pid_001b#27000001#{1d326676-7472-4a80-a61c-c19d7fb500b2}\x00"
PATHS = struct.pack("<H", len(PATH)) + struct.pack("<H", len(PATH)) + PATH


def transport(fx3, events):
    data = bytes([fx3]) + PATHS + whole(driver_info(8, 1, 0)) + b"\x00"  # no event registration
    if fx3:
        data += whole()  # event pipe
    data += whole(struct.pack("<HHII", 12, 3, 2, 1))  # driver state
    return data + events


def stream(offsets):
    data = whole()
    for offset, size in offsets:
        data += whole(struct.pack("<HII", 10, offset, size)) + whole()
    return data + whole()


write("driver_replies", "fx3-events-and-blocks.bin", transport(1, whole(bytes(range(1, 20)) + bytes(1005))) +
      stream([(0, 1024), (3072, 1024), (1024, 700)]))
write("driver_replies", "fx3-event-count-beyond-buffer.bin", transport(1, counted(4096, bytes(1024))) +
      stream([(4096, 1), (3072, 1025), (0xFFFFFF00, 0x200)]))
HEADER = struct.pack("<H6xHH", 0x5AA5, 0x400, 16) + bytes(64) + struct.pack("<HH", 0x200, 32)
EEPROM = bytes(128) + HEADER + bytes(208 - 128 - len(HEADER))
write("driver_replies", "fx3-controller.bin", transport(1, whole(bytes(1024))) + stream([]) + whole() +
      whole(struct.pack("<HHHH", 0, 3, 1, 1)) + whole() + whole(EEPROM) + whole(bytes(32)) + whole(bytes(16)) +
      whole(struct.pack("<HHHH", 0, 3, 1, 1)) + whole() + whole(bytes([7]) * 32) + whole() + whole(bytes([9]) * 32))
write("driver_replies", "fx2-controller.bin", transport(0, whole(bytes(1024))) + stream([]) + whole() * 4 +
      whole(bytes([0, 0, 11, 1, 0, 2, 0, 3, 0, 4, 0])) + whole() * 2 + whole(bytes([0, 0, 11, 1, 0, 2, 0, 3, 0, 4, 0])))
write("driver_replies", "path-list-growing.bin", bytes([1]) + struct.pack("<HHH", 10, 20, 20) + b"a\x00bb\x00ccc\x00" +
      bytes(9))


# Calls through the C interface on the emulated VK7: a byte picks the call (0 device request, 1
# generator data, 2 I2C, 3 combined device, 4 channel enables, 5 copy-out), its arguments follow.
def block(data, limit):
    return struct.pack("<H", len(data)) + data


def device_request(handle, pick, data, room, with_output=1, command=b""):
    return bytes([0, handle, pick]) + command + block(data, 8192) + struct.pack("<HB", room, with_output)


write("api_inputs", "eeprom-block-read-check-write.bin",
      device_request(1, 2, b"", 4096) + device_request(1, 3, bytes(range(64)), 0, 0) +
      device_request(1, 4, bytes(range(48)), 0, 0) + device_request(0, 0, struct.pack("<I", 27001), 4))
write("api_inputs", "generator-data.bin",
      bytes([1, 0]) + struct.pack("<I", 0) + block(struct.pack("<100f", *[i / 50.0 - 1 for i in range(100)]), 0) +
      bytes([1, 1]) + struct.pack("<I", 4) + block(struct.pack("<4f", float("nan"), float("inf"), 1e30, -0.0), 0) +
      bytes([1, 3]) + struct.pack("<I", 4) + block(bytes(range(256)) * 2, 0) + bytes([1, 2]) + struct.pack("<I", 0) +
      block(b"", 0))
write("api_inputs", "i2c-and-combined.bin",
      bytes([2, 1]) + struct.pack("<HB", 0x50, 1) + block(bytes(16), 0) + bytes([2, 3]) + struct.pack("<HB", 0x51, 0) +
      block(b"\x01\x02\x03", 0) + bytes([3, 2, 1, 2, 1, 3]) + bytes([3, 3, 0]) + struct.pack("<I", 27001) +
      bytes([0]) + struct.pack("<I", 1) + bytes([1, 4]))
write("api_inputs", "channel-enables-and-copy-out.bin",
      bytes([4]) + block(b"\x01\x01", 0) + bytes([0, 8]) + struct.pack("<IIHIBI", 5000, 100000000, 1, 5000, 1, 1000000) +
      bytes([4]) + block(b"\x01", 0) + bytes([1, 0]) + bytes(20) +
      b"".join(bytes([5, length, 1, which]) for length, which in [(0, 0), (1, 1), (7, 2), (63, 3), (5, 5), (3, 6),
                                                                     (2, 7)]) + bytes([5, 9, 1, 4, 0]))
