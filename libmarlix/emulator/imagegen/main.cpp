// Writes the C++ source of the stand-in images the library carries: ten FPGA image records, the FX2
// loader, one FX2 firmware per product, the one FX3 firmware and the VK8's two board-unit firmwares. Everything in them is ours: a header or signature record
// (emulator/standinlayout.h) and a deterministic filler.
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "emulator/standinlayout.h"

namespace {

using Bytes = std::vector<uint8_t>;
using namespace Marlix::Emulator::StandIn;

// Filler that packs well but differs per image: runs of a few symbols picked by a small generator.
Bytes filler(std::size_t size, uint32_t seed) {
    Bytes bytes;
    bytes.reserve(size);
    // Unsigned arithmetic wraps modulo 2^32, so a seed gives the same bytes on every host and the
    // generated source stays the same from build to build.
    uint32_t state = seed * 2654435761u + 1;
    while (bytes.size() < size) {
        state = state * 1664525u + 1013904223u;
        const uint8_t symbol = static_cast<uint8_t>(0x40 + (state >> 24) % 8);
        // Runs last 8 to 63 bytes over the symbols 0x40 to 0x47; the last run is cut so that the
        // size comes out exactly.
        const std::size_t run = 8 + (state >> 8) % 56;
        for (std::size_t i = 0; i < run && bytes.size() < size; ++i)
            bytes.push_back(symbol);
    }
    return bytes;
}

// Lowest byte first: 0x1234 is stored as 34 12 00 00. The four bytes must already exist, as
// nothing is appended.
void putLong(Bytes& bytes, std::size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// A 32-byte header, then the zlib stream. The header has the packed size at byte 0 and the
// inflated size at byte 8, with the rest left zero.
Bytes imageRecord(const Bytes& content) {
    // Goes into compress2 as the room available and comes back as the bytes used. The buffer keeps
    // its larger worst-case size, so what follows must go by packedSize and not packed.size().
    uLongf packedSize = compressBound(static_cast<uLong>(content.size()));
    Bytes packed(packedSize);
    if (compress2(packed.data(), &packedSize, content.data(), static_cast<uLong>(content.size()), 9) != Z_OK)
        throw std::runtime_error("compress failed");
    constexpr std::size_t headerSize = 32;
    Bytes record(headerSize + packedSize, 0);
    putLong(record, 0, static_cast<uint32_t>(packedSize));
    putLong(record, 8, static_cast<uint32_t>(content.size()));
    std::copy_n(packed.begin(), packedSize, record.begin() + headerSize);
    return record;
}

void writeBytes(std::ostream& out, const std::string& name, const Bytes& bytes) {
    out << "const uint8_t " << name << "[] = {";
    for (std::size_t i = 0; i < bytes.size(); ++i)
        out << (i % 24 == 0 ? "\n    " : "") << static_cast<int>(bytes[i]) << ',';
    out << "\n};\n";
}

// The symbol names both the byte array, with "Bytes" added, and the record that refers to it. The
// payload counts filler bytes before makeFpgaBitstream and the compression.
struct Fpga {
    const char* symbol;
    const char* model;
    uint16_t version0;
    uint16_t version1;
    std::size_t payload;
};

// Inflated sizes from about 32 KB (LQ930) to about 445 KB (VK8); the VK7's above 65536 bytes.
const Fpga kFpgas[] = {
    {"vk1f8", "VK1f8", 0x0108, 0x0001, 104000},       {"FpgaVK1f12", "VK1f12", 0x010C, 0x0001, 118000},
    {"FpgaVK1f14", "VK1f14", 0x010E, 0x0001, 126000}, {"FpgaVK1f16", "VK1f16", 0x0110, 0x0001, 132000},
    {"FpgaVK2i", "VK2i", 0x0201, 0x0002, 152000},     {"FpgaVK2e", "VK2e", 0x0202, 0x0002, 152000},
    {"FpgaRN4", "RN4", 0x0401, 0x0003, 96000},        {"FpgaVK7", "VK7", 0x0701, 0x0005, 171000},
    {"FpgaVK8", "VK8", 0x0801, 0x0004, 455000},       {"FpgaLQ930", "LQ930", 0x0930, 0x0001, 32800},
};

constexpr uint64_t version(uint16_t major, uint16_t minor, uint16_t revision, uint16_t build) {
    return uint64_t{major} << 48 | uint64_t{minor} << 32 | uint64_t{revision} << 16 | build;
}

struct Firmware {
    const char* symbol;
    Fx2Signature signature;
    std::size_t codeSize;
};

const Firmware kFirmwares[] = {
    {"fx2FirmwareRN4", {{0x13, 0, 0, 0}, version(2, 2, 16, 0)}, 2200},
    {"fx2FirmwareVK1", {{0x09, 0, 0, 0}, version(2, 2, 12, 0)}, 2600},
    {"fx2FirmwareVK2", {{0x0B, 0x0F, 0, 0}, version(2, 2, 12, 0)}, 2400},
    {"fx2FirmwareVK7", {{0x1B, 0, 0, 0}, version(2, 2, 12, 0)}, 3000},
    {"fx2FirmwareLQ930", {{0x40, 0, 0, 0}, version(2, 2, 16, 0)}, 2000},
};

// Every FX3 product requires 1.1.3.0.
constexpr uint64_t kFx3FirmwareVersion = version(1, 1, 3, 0);
constexpr uint32_t kFx3EntryPoint = 0x40003000;
constexpr uint32_t kFx3SignatureAddress = 0x4007F000;

// The seed is taken by reference because each of the three sections uses one up, and the images
// made afterwards must go on from there. The first section lies at the entry point.
Bytes fx3Firmware(uint32_t& seed) {
    std::vector<Fx3Section> code;
    for (const auto& [address, size] : {std::pair{kFx3EntryPoint, 9000U}, std::pair{0x40020000U, 2600U},
                                        std::pair{0x10000000U, 700U}})
        code.push_back({address, filler(size, seed++)});
    return makeFx3Firmware(code, kFx3SignatureAddress, kFx3FirmwareVersion, kFx3EntryPoint);
}

constexpr uint16_t kLoaderAddress = 0x1000;
// 58 records of 16 bytes make 928 bytes, at addresses 0x1000 to 0x139F.
constexpr std::size_t kLoaderDataRecords = 58;

// Data records of 16 bytes from the address on, then the end record.
void writeRecords(std::ostream& out, const std::string& symbol, const Bytes& bytes, uint16_t address) {
    out << "const Fx2HexRecord " << symbol << "Records[] = {\n";
    for (std::size_t at = 0; at < bytes.size(); at += 16) {
        // The last record may be short: 40 bytes give records of 16, 16 and 8.
        const std::size_t length = std::min<std::size_t>(16, bytes.size() - at);
        out << "    {" << length << ", 0, " << (address + at) << ", 0, {";
        for (std::size_t i = 0; i < length; ++i)
            out << static_cast<int>(bytes[at + i]) << ',';
        out << "}, 0},\n";
    }
    out << "    {0, 0, 0, 1, {}, 0},\n};\n";
}

struct BusyBee {
    const char* symbol;
    BusyBeeVersion version;
    std::size_t dataRecords;
    std::size_t length;  // bytes from flash address 0
};

// The channel units' and the main unit's, at the versions the library requires.
const BusyBee kBusyBees[] = {
    {"busyBeeChannelImage", {0, 2, 0, 2}, 141, 0x08A8},
    {"busyBeeMainImage", {0, 2, 0, 1}, 163, 0x0A16},
};

// Every record takes kBusyBeeRecordSize bytes, however little data it carries: the length, a zero,
// the address low byte first, the type, then the data with zeros behind it. The data must fit in
// what remains after the first five bytes.
void putRecord(Bytes& image, uint8_t type, uint16_t address, std::span<const uint8_t> data) {
    Bytes record(kBusyBeeRecordSize, 0);
    record[0] = static_cast<uint8_t>(data.size());
    record[2] = static_cast<uint8_t>(address);
    record[3] = static_cast<uint8_t>(address >> 8);
    record[4] = type;
    std::copy(data.begin(), data.end(), record.begin() + 5);
    image.insert(image.end(), record.begin(), record.end());
}

// An ignored record, the data records in address order (full ones but for a few short ones spread
// through the image, so that the count comes out), the end record.
Bytes busyBeeImage(const BusyBee& busyBee, uint32_t seed) {
    // The filler leaves room for the version record within the image's length.
    const Bytes flash = makeBusyBeeFirmware(filler(busyBee.length - kBusyBeeVersionRecordSize, seed), busyBee.version);
    std::vector<std::size_t> lengths(busyBee.dataRecords, kBusyBeeRecordDataMax);
    // The records must hold at least the whole flash, or this unsigned difference would wrap.
    std::size_t excess = busyBee.dataRecords * kBusyBeeRecordDataMax - flash.size();
    // An excess of 40 is taken as 12, 12, 12 and 4 bytes from records 5, 28, 51 and 74. The
    // lengths then add up to the flash size exactly, which keeps the subspans below in range; an
    // excess too large for the table makes at() throw.
    for (std::size_t i = 5; excess > 0; i += 23) {
        const std::size_t cut = std::min<std::size_t>(excess, 12);
        lengths.at(i) -= cut;
        excess -= cut;
    }
    Bytes image;
    putRecord(image, 4, 0, Bytes{0, 0});
    std::size_t at = 0;
    for (const std::size_t length : lengths) {
        putRecord(image, 0, static_cast<uint16_t>(at), std::span(flash).subspan(at, length));
        at += length;
    }
    putRecord(image, 1, 0, {});
    return image;
}

}  // namespace

// Builds the whole source in memory, byte arrays first and then the records naming them, before it
// touches the output file. Exit code 2 means wrong arguments, 1 a failed write.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: marlix_imagegen <output.cpp>\n";
        return 2;
    }
    std::ostringstream out;
    out << "// Generated by marlix_imagegen: stand-in images, none of them a real instrument's.\n"
           "#include \"usb/embeddedimages.h\"\n\nnamespace Marlix {\nnamespace {\n\n";
    // Each filler takes the next seed: 1 to 10 for the FPGAs, 11 for the loader, 12 to 16 for the
    // FX2 firmwares, 17 to 19 for the FX3 sections, 20 and 21 for the board units. An entry added
    // to a table therefore changes the bytes of all images after it.
    uint32_t seed = 1;
    for (const Fpga& fpga : kFpgas) {
        const Bytes bitstream = makeFpgaBitstream({fpga.model, fpga.version0, fpga.version1}, filler(fpga.payload, seed++));
        writeBytes(out, std::string(fpga.symbol) + "Bytes", imageRecord(bitstream));
    }
    Bytes loader(kFx2LoaderTag.begin(), kFx2LoaderTag.end());
    // Tag and filler together fill the loader's records exactly, so the tag must not be longer
    // than 928 bytes.
    const Bytes loaderBody = filler(kLoaderDataRecords * 16 - loader.size(), seed++);
    loader.insert(loader.end(), loaderBody.begin(), loaderBody.end());
    writeRecords(out, "fx2LoaderImage", loader, kLoaderAddress);
    for (const Firmware& firmware : kFirmwares)
        writeRecords(out, firmware.symbol, makeFx2Firmware(filler(firmware.codeSize, seed++), firmware.signature), 0);
    writeBytes(out, "fx3FirmwareImageBytes", imageRecord(fx3Firmware(seed)));
    for (const BusyBee& busyBee : kBusyBees)
        writeBytes(out, std::string(busyBee.symbol) + "Bytes", busyBeeImage(busyBee, seed++));
    // The arrays stay private to the generated source; the objects from here on lie in the
    // library's namespace and only refer to them.
    out << "\n}  // namespace\n\n";
    for (const Fpga& fpga : kFpgas)
        out << "const ImageRecord " << fpga.symbol << "{" << fpga.symbol << "Bytes, sizeof " << fpga.symbol
            << "Bytes};\n";
    out << "const Fx2Image fx2LoaderImage{fx2LoaderImageRecords};\n";
    for (const Firmware& firmware : kFirmwares)
        out << "const Fx2Image " << firmware.symbol << "{" << firmware.symbol << "Records};\n";
    out << "const ImageRecord fx3FirmwareImage{fx3FirmwareImageBytes, sizeof fx3FirmwareImageBytes};\n";
    for (const BusyBee& busyBee : kBusyBees)
        out << "const std::span<const uint8_t> " << busyBee.symbol << "{" << busyBee.symbol << "Bytes};\n";
    out << "\n}  // namespace Marlix\n";

    // Written only when changed, so that an unchanged generator does not rebuild the library.
    const std::string text = out.str();
    // Binary mode on both sides keeps line endings out of the comparison. A file that cannot be
    // opened, such as on the first run, counts as changed.
    std::ifstream existing(argv[1], std::ios::binary);
    std::ostringstream before;
    before << existing.rdbuf();
    if (existing && before.str() == text)
        return 0;
    std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
    file << text;
    return file ? 0 : 1;
}
