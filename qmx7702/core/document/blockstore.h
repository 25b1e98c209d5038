#pragma once
// Room for many objects of one size, in blocks that grow with their number: a long list then
// touches fresh memory in large pieces, on huge pages where the system grants them, rather than
// taking a page fault for every few objects as one allocation each would. Objects never move;
// the room of a released one is used again. The store outlives every object made in it.
#include <cstddef>
#include <limits>
#include <memory>
#include <new>
#include <utility>
#include <vector>

// A block of bytes; blocks of kHugeBlockBytes and more start on a huge page and are advised to
// use them.
constexpr std::size_t kHugeBlockBytes = std::size_t{2} << 20;
void* AllocateStoreBlock(std::size_t bytes);
void FreeStoreBlock(void* block, std::size_t bytes) noexcept;

// For a vector that may grow long: its arrays from huge-page-sized up lie on huge pages, as the
// stores' large blocks do, instead of taking a page fault for every few entries.
template <typename T>
struct TStoreBlockAllocator {
    using value_type = T;

    TStoreBlockAllocator() = default;
    template <typename U>
    TStoreBlockAllocator(const TStoreBlockAllocator<U>&) noexcept {}

    T* allocate(std::size_t count) {
        if (count > std::numeric_limits<std::size_t>::max() / sizeof(T))
            throw std::bad_array_new_length();
        return static_cast<T*>(AllocateStoreBlock(count * sizeof(T)));
    }
    void deallocate(T* block, std::size_t count) noexcept { FreeStoreBlock(block, count * sizeof(T)); }

    friend bool operator==(const TStoreBlockAllocator&, const TStoreBlockAllocator&) = default;
};

// Slots of slotBytes bytes (rounded up to a pointer's size), aligned as operator new aligns.
class TSlotStore {
  public:
    explicit TSlotStore(std::size_t slotBytes);
    TSlotStore(const TSlotStore&) = delete;
    TSlotStore& operator=(const TSlotStore&) = delete;
    ~TSlotStore();

    void* Take();
    void GiveBack(void* slot) noexcept;

  private:
    // As many slots as all blocks so far, up to a huge block's worth.
    void addBlock();

    struct TBlock {
        std::byte* Start;
        std::size_t Slots;
        std::size_t Bytes;
    };

    std::size_t slotBytes_;
    std::size_t mostSlots_;
    std::vector<TBlock> blocks_;
    std::size_t slotCount_ = 0;
    std::size_t used_ = 0;  // slots of the last block handed out
    void* free_ = nullptr;  // each free slot starts with the next one's address
};

template <typename T>
class TBlockStore {
    static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);

  public:
    struct Release {
        TBlockStore* Store = nullptr;
        void operator()(T* object) const noexcept { Store->destroy(object); }
    };
    using Pointer = std::unique_ptr<T, Release>;

    TBlockStore() = default;
    TBlockStore(const TBlockStore&) = delete;
    TBlockStore& operator=(const TBlockStore&) = delete;

    template <typename... Args>
    Pointer Make(Args&&... args) {
        void* room = slots_.Take();
        try {
            return Pointer(::new (room) T(std::forward<Args>(args)...), Release{this});
        } catch (...) {
            slots_.GiveBack(room);
            throw;
        }
    }

  private:
    void destroy(T* object) noexcept {
        object->~T();
        slots_.GiveBack(object);
    }

    TSlotStore slots_{sizeof(T)};
};
