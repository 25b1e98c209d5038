/*
 * Pulls identity data out of the root container of a chunk tree. readIdentityVK7 checks the root
 * before it looks up anything, insists on the record and takes the name suffix from
 * readNameSuffixVK7. The suffix and version readers work on a root they do not check, and report
 * an absent chunk as an empty result instead of throwing.
 */
#include "models/vk7/identityvk7.h"

#include <cstring>
#include <stdexcept>

#include "models/vk7/calibrationchunksvk7.h"

namespace Marlix {

using namespace CalibrationChunksVK7;

namespace {
constexpr std::uint32_t kIdentityMinSize = 34;
}

IdentityVK7 readIdentityVK7(const IffChunk* root) {
    if (root == nullptr || root->type() != kRiffTag || root->id() != chunkId("EINS"))
        throw std::logic_error("Invalid root");
    const IffChunk& record = required(*root, "EIDT");
    if (record.size() < kIdentityMinSize)
        throw std::length_error("Invalid size");
    IdentityVK7 identity;
    identity.record.assign(record.data(), record.data() + record.size());
    identity.nameSuffix = readNameSuffixVK7(*root);
    return identity;
}

std::string readNameSuffixVK7(const IffChunk& root) {
    const IffChunk* name = root.findChunk(chunkId("MDLN"));
    if (name == nullptr || name->size() == 0)
        return {};
    const auto* text = reinterpret_cast<const char*>(name->data());
    // The text may fill the chunk without a zero byte, so the search stops at the chunk's size.
    return std::string(text, ::strnlen(text, name->size()));
}

std::optional<std::pair<std::uint16_t, std::uint16_t>> readPcbVersionVK7(const IffChunk& root) {
    const IffChunk* pcb = optionalSized(root, "PCBV", 4);
    if (pcb == nullptr)
        return std::nullopt;
    return std::make_pair(readLittleEndian<std::uint16_t>(pcb->data()),
                          readLittleEndian<std::uint16_t>(pcb->data() + 2));
}

}  // namespace Marlix
