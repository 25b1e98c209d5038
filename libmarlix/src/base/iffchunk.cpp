/*
 * Decodes a chunk image into a tree, lets callers search and edit it, and writes it back in the
 * same layout. parse starts the recursive parseChunk, which checks sizes against the space left in
 * the enclosing container. A parent owns its children through the vector, while next_ is a plain
 * link to the following sibling that addChild and removeChild must keep in step with it. serialize
 * measures the whole tree before write runs, since write checks no bounds. Pointers returned by
 * the searches remain owned by the tree.
 */
#include "base/iffchunk.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "base/byteorder.h"
#include "base/ownedbytes.h"

namespace Marlix {

namespace {

// Real images nest two or three levels; the bound keeps a hostile image off the stack.
constexpr unsigned kMaxContainerDepth = 32;
constexpr std::uint32_t kChunkHeaderLength = 8;
constexpr std::uint32_t kContainerHeaderLength = 12;

// Tags and sizes are little-endian words.
std::uint32_t readWord(const std::uint8_t* at) {
    return readLE32({at, 4});
}

void writeWord(std::uint8_t* at, std::uint32_t value) {
    writeLE32({at, 4}, value);
}

// Header, data and pad byte together: 5 data bytes take 8 + 5 + 1 = 14, and 6 take 14 as well.
std::uint64_t paddedLength(std::uint64_t size) {
    return kChunkHeaderLength + size + (size & 1);
}

[[noreturn]] void throwInvalidSize() {
    throw std::runtime_error("Invalid size.");
}

// Lengths are 64-bit so that a size field near 4 GiB cannot wrap past a bound.
std::unique_ptr<IffChunk> parseChunk(const std::uint8_t* buffer, std::uint64_t length, unsigned depth) {
    if (length < kChunkHeaderLength) {
        throwInvalidSize();
    }
    const std::uint32_t tag = readWord(buffer);
    const std::uint64_t size = readWord(buffer + 4);
    // The pad byte is not demanded here, so an outermost chunk of odd size may end exactly with
    // the buffer. For a child, the loop below checks it.
    if (size + kChunkHeaderLength > length) {
        throwInvalidSize();
    }
    if (tag != kRiffTag) {
        return std::make_unique<IffChunk>(tag, buffer + kChunkHeaderLength, static_cast<std::uint32_t>(size));
    }
    // The size includes the form id, so 4 is an empty container and less would put the id read
    // below out of bounds.
    if (size < 4 || depth >= kMaxContainerDepth) {
        throwInvalidSize();
    }
    auto container = std::make_unique<IffChunk>(kRiffTag, readWord(buffer + kChunkHeaderLength));
    // With a size of 18 the end is 26, which leaves 14 bytes after the form id: one child with 5
    // data bytes and its pad.
    const std::uint64_t end = kChunkHeaderLength + size;
    std::uint64_t position = kContainerHeaderLength;
    while (position < end) {
        // Throws when less than a header is left, so the child's size word can be read again below
        // without leaving the container.
        auto child = parseChunk(buffer + position, end - position, depth + 1);
        // A child and its pad byte must lie inside the container.
        position += paddedLength(readWord(buffer + position + 4));
        if (position > end) {
            throwInvalidSize();
        }
        container->addChild(std::move(child));
    }
    return container;
}

}  // namespace

IffChunk::IffChunk(std::uint32_t id, const std::uint8_t* bytes, std::uint32_t length) : id_(id) {
    setData(bytes, length);
}

// A non-zero type_ is what makes a chunk a container; the data constructor leaves it 0.
IffChunk::IffChunk(std::uint32_t type, std::uint32_t id) : id_(id), type_(type) {}

IffChunk::~IffChunk() = default;

std::unique_ptr<IffChunk> IffChunk::parse(const std::uint8_t* buffer, std::uint32_t length) {
    if (buffer == nullptr) {
        throwInvalidSize();
    }
    return parseChunk(buffer, length, 0);
}

// A container needs no pad of its own: its header is 12 bytes and its children have even lengths.
// The 64-bit sum keeps a large tree from wrapping below the capacity check.
std::uint64_t IffChunk::serializedLength() const {
    if (!isContainer()) {
        return paddedLength(data_.count());
    }
    std::uint64_t total = kContainerHeaderLength;
    for (const auto& child : children_) {
        total += child->serializedLength();
    }
    return total;
}

std::uint32_t IffChunk::serializedSize() const {
    // Larger trees cannot be written anyway; the saturated size makes serialize refuse them.
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(serializedLength(), UINT32_MAX));
}

std::uint32_t IffChunk::serialize(const IffChunk* chunk, std::uint8_t* buffer, std::uint32_t capacity) {
    if (chunk == nullptr) {
        return 0;
    }
    // Checked for the whole tree first, so that a failure leaves the buffer as it was.
    if (buffer == nullptr || chunk->serializedLength() > capacity) {
        throw std::runtime_error("Buffer to small.");
    }
    return chunk->write(buffer);
}

// Returns the bytes written, which tells the parent where the next child starts. The caller must
// have checked the room for the whole subtree.
std::uint32_t IffChunk::write(std::uint8_t* out) const {
    if (!isContainer()) {
        const std::uint32_t size = data_.count();
        writeWord(out, id_);
        writeWord(out + 4, size);
        // memcpy needs valid pointers even for a length of 0, which an empty buffer may not
        // provide.
        if (size > 0) {
            std::memcpy(out + kChunkHeaderLength, data_.data(), size);
        }
        if (size & 1) {
            out[kChunkHeaderLength + size] = 0;
        }
        return static_cast<std::uint32_t>(paddedLength(size));
    }
    writeWord(out, kRiffTag);
    writeWord(out + kChunkHeaderLength, id_);
    std::uint32_t position = kContainerHeaderLength;
    for (const auto& child : children_) {
        position += child->write(out + position);
    }
    // The size is known only after the children are written. Two children of 14 bytes end at 40,
    // so the word becomes 32: the form id and 28 bytes of children.
    writeWord(out + 4, position - kChunkHeaderLength);
    return position;
}

IffChunk* IffChunk::child(std::uint32_t index) const {
    return index < children_.size() ? children_[index].get() : nullptr;
}

IffChunk* IffChunk::findChunk(std::uint32_t id) const {
    if (id == 0) {
        return nullptr;
    }
    for (const auto& chunk : children_) {
        // Without the type test, a container whose form id equals the wanted id would be returned
        // as a data chunk.
        if (chunk->id_ == id && chunk->type_ == 0) {
            return chunk.get();
        }
    }
    return nullptr;
}

IffChunk* IffChunk::findContainer(std::uint32_t type, std::uint32_t id) const {
    if (type == 0 || id == 0) {
        return nullptr;
    }
    for (const auto& chunk : children_) {
        if (chunk->id_ == id && chunk->type_ == type) {
            return chunk.get();
        }
    }
    return nullptr;
}

IffChunk* IffChunk::getChunk(std::uint32_t id) const {
    IffChunk* chunk = findChunk(id);
    if (chunk == nullptr) {
        throw EChunkMissing(id, 0);
    }
    return chunk;
}

IffChunk* IffChunk::getContainer(std::uint32_t type, std::uint32_t id) const {
    IffChunk* chunk = findContainer(type, id);
    if (chunk == nullptr) {
        throw EChunkMissing(id, type);
    }
    return chunk;
}

IffChunk* IffChunk::findNext(std::uint32_t id) const {
    if (id == 0) {
        return nullptr;
    }
    // Follows the sibling links and needs no parent. A chunk that was removed from its tree has no
    // successor, so the search finds nothing.
    for (IffChunk* chunk = next_; chunk != nullptr; chunk = chunk->next_) {
        if (chunk->id_ == id) {
            return chunk;
        }
    }
    return nullptr;
}

IffChunk* IffChunk::findNextContainer(std::uint32_t type, std::uint32_t id) const {
    if (type == 0 || id == 0) {
        return nullptr;
    }
    for (IffChunk* chunk = next_; chunk != nullptr; chunk = chunk->next_) {
        if (chunk->id_ == id && chunk->type_ == type) {
            return chunk;
        }
    }
    return nullptr;
}

void IffChunk::addChild(std::unique_ptr<IffChunk> chunk) {
    if (!chunk) {
        return;
    }
    // A chunk taken from elsewhere must not keep pointing into its old sibling chain.
    chunk->next_ = nullptr;
    if (!children_.empty()) {
        // The address has to be taken before the move below empties the pointer.
        children_.back()->next_ = chunk.get();
    }
    children_.push_back(std::move(chunk));
}

std::unique_ptr<IffChunk> IffChunk::removeChild(const IffChunk* chunk) {
    if (chunk == nullptr) {
        return nullptr;
    }
    // Compares addresses, so a different chunk with the same id and bytes is not taken.
    const auto found = std::find_if(children_.begin(), children_.end(),
                                    [chunk](const auto& candidate) { return candidate.get() == chunk; });
    if (found == children_.end()) {
        return nullptr;
    }
    if (found != children_.begin()) {
        (*(found - 1))->next_ = chunk->next_;
    }
    // Ownership moves out before the erase, which would otherwise destroy the chunk.
    std::unique_ptr<IffChunk> removed = std::move(*found);
    children_.erase(found);
    removed->next_ = nullptr;
    return removed;
}

void IffChunk::setData(const std::uint8_t* bytes, std::uint32_t length) {
    Common::assignBytes(data_, bytes, length);
}

IffChunk* IffChunk::addChunk(std::uint32_t id) {
    auto chunk = std::make_unique<IffChunk>(id, nullptr, 0);
    // Stays valid after the move: the vector may relocate its owning pointers, but not the chunks
    // they point to.
    IffChunk* added = chunk.get();
    addChild(std::move(chunk));
    return added;
}

IffChunk* IffChunk::addContainer(std::uint32_t type, std::uint32_t id) {
    auto chunk = std::make_unique<IffChunk>(type, id);
    IffChunk* added = chunk.get();
    addChild(std::move(chunk));
    return added;
}

// Only the first match is reused. addChunk itself does not look for duplicates, so calling it
// directly can create a second chunk with the same id.
IffChunk* IffChunk::getOrAddChunk(std::uint32_t id) {
    IffChunk* chunk = findChunk(id);
    return chunk != nullptr ? chunk : addChunk(id);
}

IffChunk* IffChunk::getOrAddContainer(std::uint32_t type, std::uint32_t id) {
    IffChunk* chunk = findContainer(type, id);
    return chunk != nullptr ? chunk : addContainer(type, id);
}

void IffChunk::setChunkData(std::uint32_t id, const std::uint8_t* bytes, std::uint32_t length) {
    getOrAddChunk(id)->setData(bytes, length);
}

void IffChunk::setOrRemoveChunk(std::uint32_t id, const std::uint8_t* bytes, std::uint32_t length) {
    if (length == 0) {
        removeChunk(id);
    } else {
        setChunkData(id, bytes, length);
    }
}

void IffChunk::setChunkByte(std::uint32_t id, std::uint8_t value) {
    setChunkData(id, &value, 1);
}

bool IffChunk::removeChunk(std::uint32_t id) {
    IffChunk* chunk = findChunk(id);
    // The owner returned by removeChild is a temporary, so the chunk is destroyed here and
    // pointers to it become invalid. Further chunks with the same id stay.
    return chunk != nullptr && removeChild(chunk) != nullptr;
}

}  // namespace Marlix
