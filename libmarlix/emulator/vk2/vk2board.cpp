/*
 * Builds the VK2's EEPROM contents from a board model and a few settings, and holds the arithmetic
 * of the board's offsets, gains and resistance networks. Vk2BoardModel::standard sets the model's
 * values, vk2IdentityItem nests them as identity, instrument, channel, then front end and network,
 * and vk2EepromImage has vk2Block encode the tree and places the result. calibratedOffset and
 * shiftCodes share one middle and step, so a stored offset shifts its channel by minus the zero
 * error, to within rounding and the field's range.
 */
#include "emulator/vk2/vk2board.h"

#include <algorithm>
#include <cmath>

#include "emulator/byteorder.h"

namespace Marlix::Emulator {
namespace {

constexpr uint16_t kEntriesStated = kVk2Positions + 3;  // N: the entry count + 3
constexpr uint16_t kEntriesPastData = 40;
constexpr uint8_t kGainType = 2;
constexpr uint8_t kUnknownOffsetType = 3;
constexpr uint32_t kSizePastParent = 5000;
constexpr uint32_t kFlaggedRootSize = 100;
constexpr uint16_t kCopyAddress = 2048;

constexpr std::array<std::pair<std::string_view, Vk2EepromVariant>, 10> kVk2VariantNames{{
    {"Valid", Vk2EepromVariant::Valid},
    {"BadCheckFirst", Vk2EepromVariant::BadCheckFirst},
    {"FlaggedEverywhere", Vk2EepromVariant::FlaggedEverywhere},
    {"RootSize4086", Vk2EepromVariant::RootSize4086},
    {"RootSize4087", Vk2EepromVariant::RootSize4087},
    {"UnknownOffsetType", Vk2EepromVariant::UnknownOffsetType},
    {"FrontEndPastData", Vk2EepromVariant::FrontEndPastData},
    {"NoNetworkOnOne", Vk2EepromVariant::NoNetworkOnOne},
    {"NoIdentity", Vk2EepromVariant::NoIdentity},
    {"ItemsOutside", Vk2EepromVariant::ItemsOutside},
}};

// Fields may leave gaps: the vector grows to the end of the field and skipped bytes are zero, so
// writing one byte at 4 into an empty vector gives five bytes, the first four zero.
void put(std::vector<uint8_t>& bytes, std::size_t at, uint64_t value, std::size_t width) {
    if (bytes.size() < at + width)
        bytes.resize(at + width, 0);
    ByteOrder::writeLittle(std::span(bytes).subspan(at), value, width);
}

// The product must fit 32 bits: in units of 1/256 that allows values below 16777216, which the
// 10e6 in the standard networks keeps to.
uint32_t scaled(double value, double unit) {
    return static_cast<uint32_t>(std::nearbyint(value * unit));
}

Vk2Item itemOf(uint32_t id) {
    Vk2Item item;
    item.id = id;
    return item;
}

Vk2Item frontEndItem(const Vk2BoardModel& board, int channel, const Vk2EepromContent& content) {
    const int type = content.offsetType;
    const bool pastData = content.variant == Vk2EepromVariant::FrontEndPastData && channel == 0;
    const uint16_t stated = pastData ? kEntriesPastData : kEntriesStated;
    Vk2Item item = itemOf(kVk2FrontEndItem);
    put(item.data, 0, stated, 2);
    put(item.data, 4, content.variant == Vk2EepromVariant::UnknownOffsetType ? kUnknownOffsetType : type, 1);
    put(item.data, 5, kGainType, 1);
    for (int p = 0; p < kVk2Positions; ++p) {
        const uint16_t offset = board.calibratedOffset(channel, p, type);
        // Type 1 offsets are bytes from 9 on, the others words from 12 on. With type 1 or 2, six
        // zero bytes lie between the last offset and the first gain.
        if (type == 1)
            put(item.data, 9 + p, offset, 1);
        else
            put(item.data, 12 + 2 * p, offset, 2);
    }
    // The gains where the stated count puts them; a count that lies leaves them short of it.
    const std::size_t gainsAt = 12 + std::size_t(type) * (pastData ? kEntriesStated : stated);
    for (int p = 0; p < kVk2Positions; ++p)
        put(item.data, gainsAt + 2 * p, board.gainEntries[channel][p], 2);
    return item;
}

Vk2Item networkItem(const Vk2Network& network) {
    Vk2Item item = itemOf(kVk2NetworkItem);
    put(item.data, 0, scaled(network.c1, 256.0), 4);
    put(item.data, 4, scaled(network.c2, 256.0), 4);
    put(item.data, 8, scaled(network.c3, 256.0), 4);
    put(item.data, 12, scaled(network.c0, 65536.0), 4);
    return item;
}

}  // namespace

// c0 drives c1 in series with c3, and c2 plus half of ohms lies across c3. With c0 = 3, c1 = 100,
// c2 = 50 and c3 = 100, 100 ohms make a branch of 100, a load of 50 and 3 * 50 / 150 = 1 V. Empty
// ohms means an open input, here 1.5 V; infinity in its place would end in NaN.
double Vk2Network::volts(std::optional<double> ohms) const {
    if (!ohms)
        return c0 * c3 / (c1 + c3);
    const double branch = c2 + *ohms / 2.0;
    const double load = c3 * branch / (c3 + branch);
    return c0 * load / (c1 + load);
}

Vk2BoardModel Vk2BoardModel::standard(int offsetType) {
    Vk2BoardModel model;
    for (int ch = 0; ch < kVk2Channels; ++ch) {
        for (int p = 0; p < kVk2Positions; ++p) {
            model.gainEntries[ch][p] = static_cast<uint16_t>(1800 + 1100 * ch + 2900 * p);
            double error = 37.0 - 11.0 * ch + 6.0 * p;
            // The word's steps reach sixteenths of a code; the byte's whole codes only.
            if (offsetType != 1)
                error += 0.3125 * ((ch + p) % 4);
            model.zeroErrorCodes[ch][p] = error;
        }
        // Values the EEPROM's units hold exactly.
        model.networks[ch] = {3.5 + 0.015625 * ch, 10667.0 + 50.0 * ch, 50.0 + 5.0 * ch, 10e6};
    }
    return model;
}

double Vk2BoardModel::span(int channel, int position) const {
    // An entry of 0 gives a span of 32768 and the largest, 65535, just over 16384; at() throws for
    // a channel or position out of range.
    return 32768.0 / (gainEntries.at(channel).at(position) / 65536.0 + 1.0);
}

uint16_t Vk2BoardModel::calibratedOffset(int channel, int position, int offsetType) const {
    const double error = zeroErrorCodes.at(channel).at(position);
    // Clamped before the cast, so an error too large for the field is stored as the field's end
    // value.
    if (offsetType == 1)
        return static_cast<uint16_t>(std::clamp(std::nearbyint(kVk2ByteMiddle + error / kVk2ByteStepCodes), 0.0, 255.0));
    return static_cast<uint16_t>(std::clamp(std::nearbyint(kVk2WordMiddle + error / kVk2WordStepCodes), 0.0, 65535.0));
}

double Vk2OffsetParts::shiftCodes(int offsetType) const {
    if (offsetType == 1)
        return -(byte - kVk2ByteMiddle) * kVk2ByteStepCodes;
    // The two coarse parts are averaged in floating point, so an odd sum keeps its half: 128 and
    // 129 with fine 16 make 256 * 257 / 2 + 16 = 32912.
    const double word = 256.0 * (coarseLow + coarseHigh) / 2.0 + fine;
    return -(word - kVk2WordMiddle) * kVk2WordStepCodes;
}

std::optional<Vk2EepromVariant> vk2EepromVariantFromName(std::string_view name) {
    for (const auto& [text, variant] : kVk2VariantNames)
        if (text == name)
            return variant;
    return std::nullopt;
}

Vk2Item vk2IdentityItem(const Vk2BoardModel& board, const Vk2EepromContent& content) {
    Vk2Item instrument = itemOf(kVk2InstrumentItem);
    // Stored in units of 2^-24 Hz, which needs the 64-bit field: 50 MHz becomes 838860800000000.
    put(instrument.data, 0, static_cast<uint64_t>(std::nearbyint(content.maxSampleFrequency * 16777216.0)), 8);
    for (int ch = 0; ch < kVk2Channels; ++ch) {
        Vk2Item channel = itemOf(kVk2ChannelItem);
        channel.data = {static_cast<uint8_t>(ch)};
        channel.children.push_back(frontEndItem(board, ch, content));
        const bool network = content.networks && !(content.variant == Vk2EepromVariant::NoNetworkOnOne && ch == 3);
        if (network)
            channel.children.push_back(networkItem(board.networks[ch]));
        instrument.children.push_back(std::move(channel));
    }
    if (content.variant == Vk2EepromVariant::ItemsOutside)
        instrument.sizeOverride = kSizePastParent;
    Vk2Item identity = itemOf(kVk2IdentityItem);
    identity.data.assign(18, 0);
    put(identity.data, 2, content.vendorId, 2);
    put(identity.data, 4, content.serialNumber, 4);
    put(identity.data, 13, content.year, 2);
    put(identity.data, 15, content.month, 2);
    put(identity.data, 17, content.day, 1);
    identity.children.push_back(std::move(instrument));
    return identity;
}

std::vector<uint8_t> vk2EepromImage(const Vk2BoardModel& board, const Vk2EepromContent& content,
                                    std::string_view passphrase) {
    std::vector<uint8_t> image(kVk2EepromSize, 0xFF);
    // Copies without a bounds check, so address plus block size must stay within kVk2EepromSize.
    const auto place = [&image](uint16_t address, const std::vector<uint8_t>& block) {
        std::copy(block.begin(), block.end(), image.begin() + address);
    };
    Vk2Block block;
    if (content.variant != Vk2EepromVariant::NoIdentity)
        block.children.push_back(vk2IdentityItem(board, content));
    switch (content.variant) {
        case Vk2EepromVariant::BadCheckFirst: {
            // Copied before the flag is set, so block itself still yields a good copy for
            // kCopyAddress.
            Vk2Block wrong = block;
            wrong.wrongCheckValue = true;
            place(kVk2Candidates[0], vk2Block(wrong, passphrase));
            place(kCopyAddress, vk2Block(block, passphrase));
            break;
        }
        case Vk2EepromVariant::FlaggedEverywhere: {
            // A bare ten-byte header for each candidate address: a size of 100, the root id and a
            // 1 at byte 8, with no item tree behind it.
            std::vector<uint8_t> header(10, 0);
            put(header, 0, kFlaggedRootSize, 4);
            put(header, 4, kVk2RootId, 4);
            header[8] = 1;
            for (const uint16_t address : kVk2Candidates)
                place(address, header);
            break;
        }
        case Vk2EepromVariant::RootSize4086:
        case Vk2EepromVariant::RootSize4087:
            block.blockSize = content.variant == Vk2EepromVariant::RootSize4086 ? 4086 : 4087;
            place(kVk2Candidates[0], vk2Block(block, passphrase));
            break;
        default:
            place(kVk2Candidates[0], vk2Block(block, passphrase));
    }
    return image;
}

}  // namespace Marlix::Emulator
