#pragma once
// A list of objects of one type that only grows at its end, held in chunks that double in size:
// an object never moves while others are added, a long list costs a few pieces of memory rather
// than one allocation per object, and an index finds its object in constant time. Chunks come
// from the chunk pool, so many short lists share large blocks. The first chunk holds what the
// caller expects the list to hold (Reserve), rounded up to three significant bits: less than a
// quarter more, and few enough chunk sizes for the pool to share.
#include <bit>
#include <cstddef>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/document/chunkpool.h"

template <typename T>
class TChunkedArray {
    static_assert(std::is_nothrow_destructible_v<T>);
    static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);

  public:
    TChunkedArray() = default;
    TChunkedArray(const TChunkedArray& other) {
        Reserve(other.size_);
        for (std::size_t i = 0; i < other.size_; ++i)
            Append(other[i]);
    }
    TChunkedArray& operator=(const TChunkedArray& other) {
        if (this != &other) {
            TChunkedArray copy(other);
            swap(copy);
        }
        return *this;
    }
    TChunkedArray(TChunkedArray&& other) noexcept { swap(other); }
    TChunkedArray& operator=(TChunkedArray&& other) noexcept {
        TChunkedArray taken(std::move(other));
        swap(taken);
        return *this;
    }
    ~TChunkedArray() { Clear(); }

    std::size_t Size() const { return size_; }
    bool Empty() const { return size_ == 0; }
    // index must be below Size().
    T& operator[](std::size_t index) { return *slot(index); }
    const T& operator[](std::size_t index) const { return *slot(index); }
    T& Back() { return *slot(size_ - 1); }
    const T& Back() const { return *slot(size_ - 1); }

    // Sizes the first chunk for count objects; only before the first object is added.
    void Reserve(std::size_t count) {
        if (first_ || count == 0)
            return;
        const auto bits = static_cast<std::size_t>(std::bit_width(count - 1));
        const std::size_t step = std::size_t{1} << (bits > 3 ? bits - 3 : 0);
        // A count too large to round stays as it is, for the first chunk to refuse.
        firstCount_ = count > kMostObjects - step ? count : (count - 1) / step * step + step;
        moreShift_ = static_cast<std::size_t>(std::bit_width(firstCount_));
    }

    template <typename... Args>
    T& Append(Args&&... args) {
        if (size_ == capacity())
            addChunk();
        T* room = slot(size_);
        ::new (static_cast<void*>(room)) T(std::forward<Args>(args)...);
        ++size_;
        return *room;
    }

    // Destroys every object and gives the memory back; the first chunk has its default size again.
    void Clear() noexcept {
        for (std::size_t i = size_; i > 0; --i)
            slot(i - 1)->~T();
        if (first_)
            GivePoolChunk(first_, chunkBytes(0));
        for (std::size_t k = 0; k < more_.size(); ++k)
            GivePoolChunk(more_[k], chunkBytes(k + 1));
        first_ = nullptr;
        std::vector<T*>().swap(more_);
        firstCount_ = kDefaultFirstCount;
        moreShift_ = kDefaultMoreShift;
        size_ = 0;
    }

    void swap(TChunkedArray& other) noexcept {
        std::swap(first_, other.first_);
        more_.swap(other.more_);
        std::swap(firstCount_, other.firstCount_);
        std::swap(moreShift_, other.moreShift_);
        std::swap(size_, other.size_);
    }

  private:
    static constexpr std::size_t kDefaultFirstCount = 16;
    static constexpr std::size_t kDefaultMoreShift = 5;
    static constexpr std::size_t kMostObjects = std::numeric_limits<std::size_t>::max() / sizeof(T);

    // The first chunk holds firstCount_ objects; chunk k after it holds 2^(moreShift_ + k) and
    // starts (2^k − 1) · 2^moreShift_ objects after the first chunk's end.
    T* slot(std::size_t index) const {
        if (index < firstCount_)
            return first_ + index;
        const std::size_t later = index - firstCount_;
        const auto k = static_cast<std::size_t>(std::bit_width((later >> moreShift_) + 1)) - 1;
        return more_[k] + (later - (((std::size_t{1} << k) - 1) << moreShift_));
    }

    std::size_t capacity() const {
        return first_ ? firstCount_ + (((std::size_t{1} << more_.size()) - 1) << moreShift_) : 0;
    }
    // Chunk 0 is the first, chunk k + 1 the k-th after it.
    std::size_t chunkBytes(std::size_t chunk) const {
        return chunk == 0 ? sizeof(T) * firstCount_ : sizeof(T) << (moreShift_ + chunk - 1);
    }

    void addChunk() {
        const std::size_t k = first_ ? more_.size() + 1 : 0;
        const bool fits = k == 0 ? firstCount_ <= kMostObjects
                                 : moreShift_ + k - 1 < static_cast<std::size_t>(std::numeric_limits<std::size_t>::digits) &&
                                       std::size_t{1} << (moreShift_ + k - 1) <= kMostObjects;
        if (!fits)
            throw std::bad_array_new_length();
        const std::size_t bytes = chunkBytes(k);
        T* chunk = static_cast<T*>(TakePoolChunk(bytes));
        if (k == 0) {
            first_ = chunk;
            return;
        }
        try {
            more_.push_back(chunk);
        } catch (...) {
            GivePoolChunk(chunk, bytes);
            throw;
        }
    }

    T* first_ = nullptr;
    std::vector<T*> more_;
    std::size_t firstCount_ = kDefaultFirstCount;
    std::size_t moreShift_ = kDefaultMoreShift;
    std::size_t size_ = 0;
};
