#pragma once
// Tree of tagged chunks in the little-endian RIFF layout that instrument EEPROMs use for their
// calibration data.
//
// Data chunk: id, uint32 size n, n data bytes, one zero pad byte when n is odd.
// Container:  "RIFF", uint32 size (4 + all children with headers and pads), form id, children.
#include <cstdint>
#include <exception>
#include <memory>
#include <vector>

#include "base/buffer.h"

namespace Marlix {

// Four characters as the uint32 that stores them little-endian, so they read in order on disk.
constexpr std::uint32_t chunkId(const char (&text)[5]) {
    return static_cast<std::uint32_t>(static_cast<std::uint8_t>(text[0])) |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(text[1])) << 8 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(text[2])) << 16 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(text[3])) << 24;
}

constexpr std::uint32_t kRiffTag = chunkId("RIFF");

class IffChunk {
  public:
    class EChunkMissing : public std::exception {
      public:
        EChunkMissing(std::uint32_t id, std::uint32_t type) : id_(id), type_(type) {}
        const char* what() const noexcept override { return "IFFChunk::EChunkMissing"; }
        std::uint32_t id() const { return id_; }
        std::uint32_t type() const { return type_; }  // 0 when a data chunk was looked for

      private:
        std::uint32_t id_;
        std::uint32_t type_;
    };

    // A data chunk holding a copy of the bytes (zeros when bytes is null).
    IffChunk(std::uint32_t id, const std::uint8_t* bytes, std::uint32_t length);
    // A container without children; type is kRiffTag.
    IffChunk(std::uint32_t type, std::uint32_t id);
    virtual ~IffChunk();
    IffChunk(const IffChunk&) = delete;
    IffChunk& operator=(const IffChunk&) = delete;

    // Throws std::runtime_error "Invalid size." when a chunk does not fit into the buffer or
    // into what is left of its container. Bytes after the first chunk are ignored.
    static std::unique_ptr<IffChunk> parse(const std::uint8_t* buffer, std::uint32_t length);
    // Throws std::runtime_error "Buffer to small." before writing anything when the chunk does
    // not fit. A null chunk writes nothing.
    static std::uint32_t serialize(const IffChunk* chunk, std::uint8_t* buffer, std::uint32_t capacity);
    std::uint32_t serializedSize() const;

    std::uint32_t id() const { return id_; }
    std::uint32_t type() const { return type_; }
    const std::uint8_t* data() const { return data_.data(); }
    std::uint32_t size() const { return data_.count(); }
    IffChunk* next() const { return next_; }
    std::uint32_t childCount() const { return static_cast<std::uint32_t>(children_.size()); }
    IffChunk* child(std::uint32_t index) const;
    IffChunk* operator[](std::uint32_t index) const { return child(index); }

    // Among the direct children; null when none matches or an argument is 0.
    IffChunk* findChunk(std::uint32_t id) const;
    IffChunk* findContainer(std::uint32_t type, std::uint32_t id) const;
    IffChunk* getChunk(std::uint32_t id) const;                          // throws EChunkMissing
    IffChunk* getContainer(std::uint32_t type, std::uint32_t id) const;  // throws EChunkMissing

    // Along the siblings after this chunk.
    IffChunk* findNext(std::uint32_t id) const;
    IffChunk* findNextContainer(std::uint32_t type, std::uint32_t id) const;

    void addChild(std::unique_ptr<IffChunk> chunk);
    // Hands a direct child back to the caller; null when it is not one.
    std::unique_ptr<IffChunk> removeChild(const IffChunk* chunk);
    void setData(const std::uint8_t* bytes, std::uint32_t length);
    IffChunk* addChunk(std::uint32_t id);
    IffChunk* addContainer(std::uint32_t type, std::uint32_t id);
    IffChunk* getOrAddChunk(std::uint32_t id);
    IffChunk* getOrAddContainer(std::uint32_t type, std::uint32_t id);
    void setChunkData(std::uint32_t id, const std::uint8_t* bytes, std::uint32_t length);
    // A length of 0 removes the data chunk.
    void setOrRemoveChunk(std::uint32_t id, const std::uint8_t* bytes, std::uint32_t length);
    void setChunkByte(std::uint32_t id, std::uint8_t value);
    bool removeChunk(std::uint32_t id);

  private:
    bool isContainer() const { return type_ != 0; }
    std::uint64_t serializedLength() const;
    std::uint32_t write(std::uint8_t* out) const;

    std::uint32_t id_ = 0;
    std::uint32_t type_ = 0;
    Common::Buffer<std::uint8_t> data_;
    IffChunk* next_ = nullptr;
    std::vector<std::unique_ptr<IffChunk>> children_;
};

}  // namespace Marlix
