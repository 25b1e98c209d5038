// Writes the seeds of the library's EEPROM and image targets from the library's own builders and
// images and the emulator's EEPROM images. Built by the fuzz preset; run with this folder as the
// argument. The outputs are kept in the repository.
#include <array>
#include <filesystem>
#include <fstream>
#include <span>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "emulator/eepromimage.h"
#include "emulator/lq930/lq930board.h"
#include "emulator/rn4/rn4board.h"
#include "emulator/standinlayout.h"
#include "emulator/vk1/vk1eeprom.h"
#include "emulator/vk2/vk2board.h"
#include "emulator/vk2/vk2eeprom.h"
#include "emulator/vk7/vk7generatorcalibration.h"
#include "emulator/vk7/vk7scopecalibration.h"
#include "emulator/vk8/vk8calibration.h"
#include "tests/usb/memoryeeprom.h"
#include "usb/eepromblock.h"
#include "usb/eepromtext.h"
#include "usb/embeddedimages.h"
#include "usb/imagerecord.h"

namespace {

using namespace Marlix;
namespace fs = std::filesystem;

// Creates the folder when needed and replaces a file of the same name, so a repeated run refreshes
// the seeds. Binary mode keeps line-feed bytes as they are on platforms that translate line ends.
void write(const fs::path& folder, const std::string& name, std::span<const uint8_t> bytes) {
    fs::create_directories(folder);
    std::ofstream(folder / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The texts have 0, 17, 20, 27 and 30 characters. The whole record is written each time, so the
// seeds are all kEepromTextRecordSize bytes long whatever the text.
void writeTextRecords(const fs::path& folder) {
    for (const auto& [name, text] : {std::pair{"empty", ""}, std::pair{"station", "Station 4 / tap 5"},
                                     std::pair{"twenty", "ABCDEFGHIJKLMNOPQRST"},
                                     std::pair{"twenty-seven", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0"},
                                     std::pair{"length-above-room", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123"}}) {
        // Zeroed anew for each text, so no characters of a longer text carry over into the next
        // record.
        std::array<uint8_t, kEepromTextRecordSize> record{};
        buildEepromTextRecord(record, text);
        write(folder, std::string(name) + ".bin", record);
    }
}

// The emulator's FX2 images carry the FX2 check value; one is written again with the check value of
// the memory EEPROM the target reads.
void writeSignedImages(const fs::path& folder) {
    using Emulator::EepromVariant;
    // Each variant gives one "fx2-" file from the same serial number and text, so the seeds differ
    // only by what the variant changes.
    for (const auto& [name, variant] :
         {std::pair{"valid", EepromVariant::Valid}, std::pair{"wrong-check-value", EepromVariant::WrongCheckValue},
          std::pair{"other-key", EepromVariant::OtherKey}, std::pair{"block-type", EepromVariant::BlockType},
          std::pair{"total-out-of-range", EepromVariant::TotalOutOfRange},
          std::pair{"no-text", EepromVariant::NoText}}) {
        Emulator::EepromContent content;
        content.serialNumber = 27001;
        content.text = "Bay 2";
        content.variant = variant;
        const std::vector<uint8_t> image = Emulator::fx2EepromImage(content);
        write(folder, std::string("fx2-") + name + ".bin", image);
        // Only the valid image goes on to be rewritten; the others are kept just as the emulator
        // built them.
        if (variant != EepromVariant::Valid)
            continue;
        const ObjectRef<Testing::MemoryEepromFX> memory(new Testing::MemoryEepromFX(image));
        std::vector<uint8_t> message(kEepromSignedBlockLimit);
        // The same variable serves both calls below: first as the room for the read, then as the
        // size of what is written back.
        uint32_t length = static_cast<uint32_t>(message.size());
        // The write runs only after a successful read. If either fails the tool stops with an
        // exception, because a seed that was not rewritten would still carry the FX2 check value.
        if (!readEepromBlock(*memory, message.data(), length) || !writeEepromBlock(*memory, message.data(), length))
            throw std::runtime_error("the emulator's image does not rewrite");
        // Takes the memory's contents after the rewrite, not the image it was made from.
        write(folder, "memory-valid.bin", memory->eeprom);
    }
}

// Views the image without copying, so the image data must outlive the span. The length is counted
// in bytes and not in elements, which keeps it right for elements wider than a byte.
std::span<const uint8_t> bytesOf(Fx2Image image) {
    return {reinterpret_cast<const uint8_t*>(image.data()), image.size_bytes()};
}

// The library's FX3 firmware, and a small image of two sections whole and cut inside its second.
void writeFx3Images(const fs::path& folder) {
    std::vector<uint8_t> firmware;
    // The firmware is stored compressed and the seed must be the inflated form, so a failure stops
    // the tool before a partial file is written.
    if (!inflateImage(fx3FirmwareImage, firmware))
        throw std::runtime_error("the FX3 firmware does not inflate");
    write(folder, "fx3-firmware.bin", firmware);
    const std::vector<uint8_t> small = Emulator::StandIn::makeFx3Firmware(
        {{0x40001000, std::vector<uint8_t>(2056, 0x11)}}, 0x40002000, 0x0001000100030000, 0x40001000);
    write(folder, "two-sections.bin", small);
    // A view of the same bytes without the last 20, so both seeds agree up to the cut.
    write(folder, "two-sections-cut.bin", std::span(small).first(small.size() - 20));
}

// The calibration trees of the emulated VK7: generator and oscilloscope, and one of each that its
// reader refuses.
void writeVk7Calibrations(const fs::path& folder) {
    using namespace Emulator;
    // Builds fresh content on each call, so no calibration carries over from one seed to the next.
    // Generator and oscilloscope data go into one content and are serialised as one tree.
    const auto tree = [&](const std::string& name, Vk7CalibrationOptions generator, Vk7ScopeCalibrationOptions scope) {
        EepromContent content;
        content.serialNumber = 27001;
        addVk7GeneratorCalibration(content, Vk7GeneratorModel{}, generator);
        addVk7ScopeCalibration(content, Vk7ScopeModel::standard(), scope);
        write(folder, name + ".bin", identityTree(content));
    };
    tree("defaults", {}, {});
    // One seed combines a changed generator table with changed oscilloscope options. The options
    // that are not set here keep their defaults.
    Vk7CalibrationOptions threeRows;
    threeRows.fineTable = Vk7FineOffsetTable::ThreeRows;
    Vk7ScopeCalibrationOptions ohm3;
    ohm3.ohmOptionLevel = 3;
    ohm3.maxSampleFrequencies = std::array<double, 3>{400e6, 150e6, 80e6};
    tree("three-rows-ohm3", threeRows, ohm3);
    // Both faults go into a single seed: shortened cutoffs on the generator side and a shortened
    // dual gain on the oscilloscope side.
    Vk7CalibrationOptions shortCutoffs;
    shortCutoffs.fault = Vk7CalibrationFault::ShortCutoffs;
    Vk7ScopeCalibrationOptions shortDualGain;
    shortDualGain.fault = Vk7ScopeCalibrationFault::ShortDualGain;
    tree("short-chunks", shortCutoffs, shortDualGain);
}

// The calibration trees of the emulated RN4 in each of its EEPROM variants.
void writeRn4Calibrations(const fs::path& folder) {
    using Emulator::Rn4EepromVariant;
    // Content is made anew in each pass, as addRn4Calibration adds to it; reusing it would pile up
    // the calibrations of earlier variants.
    for (const auto& [name, variant] :
         {std::pair{"emulated-valid", Rn4EepromVariant::Valid},
          std::pair{"emulated-no-identity", Rn4EepromVariant::NoIdentity},
          std::pair{"emulated-no-scope", Rn4EepromVariant::NoScope},
          std::pair{"emulated-short-block-maximum", Rn4EepromVariant::ShortBlockMaximum},
          std::pair{"emulated-short-identity", Rn4EepromVariant::ShortIdentity}}) {
        Emulator::EepromContent content;
        content.serialNumber = 18001;
        Emulator::addRn4Calibration(content, Emulator::Rn4BoardModel::standard(), variant);
        write(folder, std::string(name) + ".bin", Emulator::identityTree(content));
    }
}

// The calibration trees of the emulated VK8: whole, with stated limits, and a few its reader
// refuses or reads in part.
void writeVk8Calibrations(const fs::path& folder) {
    using namespace Emulator;
    // The options are the only thing that varies between calls; serial number and analogue model
    // stay the same, so a difference between two seeds comes from the options.
    const auto tree = [&](const std::string& name, Vk8CalibrationOptions options) {
        EepromContent content;
        content.serialNumber = 28001;
        addVk8Calibration(content, Vk8AnalogueModel{}, options);
        write(folder, name + ".bin", identityTree(content));
    };
    tree("whole", {});
    // Sets the two limits that the "whole" seed leaves at their defaults: a stream rate of 1e8 and
    // a record length of 64000000.
    Vk8CalibrationOptions limits;
    limits.streamRateLimit = 1e8;
    limits.recordLengthMax = 64000000;
    tree("stated-limits", limits);
    for (const auto& [name, variant] :
         {std::pair{"no-scope", Vk8CalibrationVariant::NoScope},
          std::pair{"channel-number-four", Vk8CalibrationVariant::ChannelNumberFour},
          std::pair{"channel-without-number", Vk8CalibrationVariant::ChannelWithoutNumber},
          std::pair{"pcb-version-three-bytes", Vk8CalibrationVariant::PcbVersionThreeBytes},
          std::pair{"short-limits", Vk8CalibrationVariant::ShortMaxSampleFrequencies}}) {
        // New options for each variant, so the limits stated for the seed above do not leak into
        // these.
        Vk8CalibrationOptions options;
        options.variant = variant;
        tree(name, options);
    }
}

// The calibration trees of the emulated LQ930 in each of its variants.
void writeLq930Calibrations(const fs::path& folder) {
    using Emulator::Lq930CalibrationVariant;
    // Each pass changes only the variant, on the standard board model with one serial number, so
    // each seed shows a single departure from "valid".
    for (const auto& [name, variant] :
         {std::pair{"valid", Lq930CalibrationVariant::Valid},
          std::pair{"no-date", Lq930CalibrationVariant::NoDate},
          std::pair{"no-model-name", Lq930CalibrationVariant::NoModelName},
          std::pair{"pcb-version-three-bytes", Lq930CalibrationVariant::PcbVersionThreeBytes},
          std::pair{"no-scope", Lq930CalibrationVariant::NoScope},
          std::pair{"short-max-record-length", Lq930CalibrationVariant::ShortMaxRecordLength},
          std::pair{"channel-number-one", Lq930CalibrationVariant::ChannelNumberOne},
          std::pair{"short-data-max", Lq930CalibrationVariant::ShortDataMax},
          std::pair{"no-channel", Lq930CalibrationVariant::NoChannel}}) {
        Emulator::EepromContent content;
        content.serialNumber = 19001;
        Emulator::Lq930CalibrationOptions options;
        options.variant = variant;
        Emulator::addLq930Calibration(content, Emulator::Lq930BoardModel::standard(), options);
        write(folder, std::string(name) + ".bin", Emulator::identityTree(content));
    }
}

// The item trees of the emulated VK2 as its reader keeps them once deciphered, in the variants that
// reach the tree.
void writeVk2Trees(const fs::path& folder) {
    using Emulator::Vk2EepromVariant;
    // The first two entries share the Valid variant and differ only in offset type, 2 against 1.
    // The remaining ones keep type 2 and change the variant.
    for (const auto& [name, variant, offsetType] :
         {std::tuple{"emulated-valid", Vk2EepromVariant::Valid, 2},
          std::tuple{"emulated-offset-bytes", Vk2EepromVariant::Valid, 1},
          std::tuple{"emulated-unknown-offset-type", Vk2EepromVariant::UnknownOffsetType, 2},
          std::tuple{"emulated-front-end-past-data", Vk2EepromVariant::FrontEndPastData, 2},
          std::tuple{"emulated-no-network-on-one", Vk2EepromVariant::NoNetworkOnOne, 2},
          std::tuple{"emulated-items-outside", Vk2EepromVariant::ItemsOutside, 2}}) {
        Emulator::Vk2EepromContent content;
        content.serialNumber = 15001;
        content.offsetType = offsetType;
        content.variant = variant;
        // The root is put together by hand, with its id, eight zero bytes of data and the identity
        // item as its one child. The offset type goes to both the board model and the content, so
        // that the two agree.
        Emulator::Vk2Item root;
        root.id = Emulator::kVk2RootId;
        root.data.assign(8, 0);
        root.children.push_back(Emulator::vk2IdentityItem(Emulator::Vk2BoardModel::standard(offsetType), content));
        write(folder, std::string(name) + ".bin", Emulator::serializedVk2Item(root));
    }
}

// The emulated FX3's EEPROM in each of its variants, without the erased bytes at its end: the
// target erases what the input does not give.
void writeFx3Eeproms(const fs::path& folder) {
    using Emulator::Fx3EepromVariant;
    // Shared by all passes, since the variant is passed beside the content and not stored in it.
    Emulator::EepromContent content;
    content.serialNumber = 27001;
    content.text = "Bay 2";
    for (const auto& [name, variant] :
         {std::pair{"valid", Fx3EepromVariant::Valid}, std::pair{"no-header", Fx3EepromVariant::NoHeader},
          std::pair{"data-changed-after-signing", Fx3EepromVariant::DataChangedAfterSigning},
          std::pair{"area-beyond-end", Fx3EepromVariant::AreaBeyondEnd},
          std::pair{"empty-area", Fx3EepromVariant::EmptyArea},
          std::pair{"overlong-signature", Fx3EepromVariant::OverlongSignature}}) {
        std::vector<uint8_t> image = Emulator::fx3EepromImage(content, variant);
        // An image ending in 12 FF FF is cut back to 12. The empty test comes first because back()
        // must not be called on an empty vector, which is what an image of nothing but FF bytes
        // would become.
        while (!image.empty() && image.back() == 0xFF)
            image.pop_back();
        write(folder, std::string(name) + ".bin", image);
    }
}

// The emulated VK1's raw images: each resistance format and none, a serial number that forces
// type 11, and one cut short of its resistance fields.
void writeVk1Eeproms(const fs::path& folder) {
    using Emulator::Vk1ResistanceFormat;
    // One content object serves all the seeds here, so each seed has to set every field in which
    // it differs from the one before.
    Emulator::Vk1EepromContent content;
    content.serialNumber = 13001;
    // Fills one gain table and one offset table with rising words, 0x0300, 0x0301 and so on, and
    // 0x7000, 0x7001 and so on. Each word then tells its own position and table.
    for (std::size_t i = 0; i < Emulator::kVk1TableWords; ++i) {
        content.gainWords[0][i] = static_cast<uint16_t>(0x0300 + i);
        content.offsetWordsA[1][i] = static_cast<uint16_t>(0x7000 + i);
    }
    content.resistance = {{{1000, 100000, 1000000, 30000}, {1000, 100000, 1000000, 30000}}};
    // Format and variant byte are set together in each pass: 0xFF goes with no format, 1 with the
    // first and 2 with the second.
    for (const auto& [name, format, variant] :
         {std::tuple{"none", Vk1ResistanceFormat::None, uint8_t{0xFF}},
          std::tuple{"format1", Vk1ResistanceFormat::Format1, uint8_t{1}},
          std::tuple{"format2", Vk1ResistanceFormat::Format2, uint8_t{2}}}) {
        content.format = format;
        content.variantByte = variant;
        write(folder, std::string(name) + ".bin", Emulator::vk1EepromImage(content));
    }
    content.serialNumber = 13240;
    // The loop leaves the second format and its variant byte behind, so both are set back before
    // the next image is built.
    content.format = Vk1ResistanceFormat::None;
    content.variantByte = 0xFF;
    std::vector<uint8_t> image = Emulator::vk1EepromImage(content);
    write(folder, "type-eleven.bin", image);
    // Shortens the image just written to its first 700 bytes, so this seed carries the serial
    // number 13240 as well.
    image.resize(700);
    write(folder, "short.bin", image);
}

}  // namespace

// Without an argument the seeds go below the current folder. Each target has its own subfolder,
// created on the first write. An exception from a writer is not caught, so it ends the run and
// leaves the seeds already written in place.
int main(int argc, char** argv) {
    const fs::path corpus = argc > 1 ? argv[1] : ".";
    writeTextRecords(corpus / "eeprom_text");
    writeSignedImages(corpus / "signed_eeprom");
    // These images are written in the form the library embeds them, without inflating, unlike the
    // FX3 firmware.
    write(corpus / "image_record", "fpga-lq930.bin", FpgaLQ930.bytes());
    write(corpus / "image_record", "fpga-rn4.bin", FpgaRN4.bytes());
    write(corpus / "fx2_image", "fx2-loader.bin", bytesOf(fx2LoaderImage));
    write(corpus / "fx2_image", "fx2-firmware-vk7.bin", bytesOf(fx2FirmwareVK7));
    writeFx3Images(corpus / "fx3_image");
    writeVk7Calibrations(corpus / "vk7_calibration");
    writeRn4Calibrations(corpus / "rn4_calibration");
    writeVk8Calibrations(corpus / "vk8_calibration");
    writeLq930Calibrations(corpus / "lq930_calibration");
    writeVk2Trees(corpus / "vk2_eeprom");
    writeFx3Eeproms(corpus / "fx3_eeprom");
    writeVk1Eeproms(corpus / "vk1_eeprom");
    return 0;
}
