/*
 * Builds a chunk tree in memory whose values can each be worked out from range, mode and channel,
 * so a reader that mixes up an index returns a recognisably wrong number. The constructor fills
 * the whole tree: identity first, then the scope container, then one container per channel. Tests
 * can change or add chunks afterwards through the public pointers and the two static writers.
 */
#pragma once
// A VK7 oscilloscope calibration tree written by hand, for tests that must know every value.
// Fine-gain words 0xC0DE0000 + 0x100 × range + 0x10 × mode + channel, offset codes
// 1000 × mode + 10 × range + channel, temperature coefficients (k + 1) × 1e-5 + channel × 1e-6.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/iffchunk.h"

namespace Marlix::Testing {

class ScopeTree {
  public:
    ScopeTree() {
        std::vector<uint8_t> identity(34);
        for (std::size_t i = 0; i < identity.size(); ++i)
            identity[i] = static_cast<uint8_t>(i + 1);
        raw(*root, "EIDT", identity);
        scope = root->addContainer(kRiffTag, chunkId("ESCP"));
        raw(*scope, "EFSG", {40, 41, 42, 43});
        for (uint32_t c = 0; c < 2; ++c) {
            channel[c] = scope->addContainer(kRiffTag, chunkId("ECHN"));
            values(*channel[c], "NUM ", std::vector<uint32_t>{c});
            if (c == 0) {
                // Only channel 0 carries this chunk, with the words of both channels interleaved.
                // Range 2 of channel 1 is word 5, 0xC0DE0201.
                std::vector<uint32_t> both;
                for (uint32_t range = 0; range < 9; ++range)
                    both.insert(both.end(), {gainWord(range, 0, 0), gainWord(range, 0, 1)});
                values(*channel[c], "EBGS", both);
            }
            std::vector<uint32_t> mode1;
            std::vector<uint16_t> mode3;
            std::vector<uint16_t> offsets;
            for (uint32_t range = 0; range < 9; ++range) {
                mode1.push_back(gainWord(range, 1, c));
                // The cast keeps the low half: 0xC0DE0231 becomes 0x0231.
                mode3.push_back(static_cast<uint16_t>(gainWord(range, 3, c)));
            }
            // Modes run outermost, so a code sits at 9 × mode + range. The last one of channel 1
            // is 3081.
            for (uint32_t mode = 0; mode < 4; ++mode)
                for (uint32_t range = 0; range < 9; ++range)
                    offsets.push_back(static_cast<uint16_t>(1000 * mode + 10 * range + c));
            values(*channel[c], "EBGD", mode1);
            raw(*channel[c], "EBGQ", std::vector<uint8_t>(18, static_cast<uint8_t>(0x50 + c)));
            values(*channel[c], "BGQP", mode3);
            values(*channel[c], "EOFF", offsets);
            std::vector<double> coefficients;
            for (int k = 0; k < 4; ++k)
                coefficients.push_back((k + 1) * 1e-5 + c * 1e-6);
            values(*channel[c], "EETC", coefficients);
        }
    }

    static uint32_t gainWord(uint32_t range, uint32_t mode, uint32_t c) {
        return 0xC0DE0000u + 0x100 * range + 0x10 * mode + c;
    }

    // The array type admits only four-character ids, hence the padded "NUM ".
    static void raw(IffChunk& parent, const char (&id)[5], const std::vector<uint8_t>& bytes) {
        parent.setChunkData(chunkId(id), bytes.data(), static_cast<uint32_t>(bytes.size()));
    }
    // Copies the elements in the host's byte order, so T must be trivially copyable.
    template <typename T>
    static void values(IffChunk& parent, const char (&id)[5], const std::vector<T>& list) {
        std::vector<uint8_t> bytes(list.size() * sizeof(T));
        std::memcpy(bytes.data(), list.data(), bytes.size());
        raw(parent, id, bytes);
    }

    // Owns the tree; the pointers below are not freed here.
    std::unique_ptr<IffChunk> root = std::make_unique<IffChunk>(kRiffTag, chunkId("EINS"));
    IffChunk* scope = nullptr;
    IffChunk* channel[2]{};
};

}  // namespace Marlix::Testing
