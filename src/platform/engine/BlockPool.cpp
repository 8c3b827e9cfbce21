/*
 * Hands out blocks in size classes 16 bytes apart, each class with a free list per thread. Take
 * pops the head of a list, and cuts a new chunk when the list is empty; Give pushes the block
 * back. The byte count given back must fall in the same class as the one taken, since a block does
 * not record its size.
 */
#include "platform/engine/BlockPool.h"

#include <array>
#include <memory>
#include <mutex>
#include <vector>

namespace citydrive::block_pool {

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPassThrough = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kPassThrough = true;
#else
constexpr bool kPassThrough = false;
#endif
#else
constexpr bool kPassThrough = false;
#endif

constexpr std::size_t kClassCount = kLargestBlock / kBlockAlignment;
constexpr std::size_t kChunkBytes = std::size_t{64} * 1024;

// The link lies in the free block's own memory, so it overwrites the start of whatever was there.
struct FreeBlock {
    FreeBlock* next;
};

// The chunks blocks are cut from, kept for the life of the process.
std::mutex chunksMutex;
std::vector<std::unique_ptr<std::byte[]>>& Chunks() {
    // Never deleted, so a block given back while statics are destroyed still lies in live memory.
    static auto* chunks = new std::vector<std::unique_ptr<std::byte[]>>();
    return *chunks;
}

thread_local std::array<FreeBlock*, kClassCount> freeLists{};

// 1 to 16 bytes are class 0, 17 is class 1 and 1024 is class 63. Zero would wrap to a huge index,
// so callers must ask for at least one byte.
constexpr std::size_t ClassOf(std::size_t bytes) {
    return (bytes + kBlockAlignment - 1) / kBlockAlignment - 1;
}

// Cuts a new chunk into blocks of the class and puts them on its list.
void Refill(std::size_t sizeClass) {
    const std::size_t blockBytes = (sizeClass + 1) * kBlockAlignment;
    auto chunk = std::make_unique_for_overwrite<std::byte[]>(kChunkBytes);
    std::byte* base = chunk.get();
    {
        // Only the chunk list is shared between threads; the free lists need no lock.
        std::lock_guard lock(chunksMutex);
        Chunks().push_back(std::move(chunk));
    }
    FreeBlock* head = freeLists[sizeClass];
    // Goes from the last block to the first, so that blocks are taken in address order. Blocks of
    // 48 bytes come 1365 to a chunk, with 16 bytes left over.
    for (std::size_t at = kChunkBytes / blockBytes; at-- > 0;) {
        auto* block = reinterpret_cast<FreeBlock*>(base + at * blockBytes);
        block->next = head;
        head = block;
    }
    freeLists[sizeClass] = head;
}

}  // namespace

void* Take(std::size_t bytes) {
    if constexpr (kPassThrough) {
        return ::operator new (bytes, std::align_val_t{kBlockAlignment});
    }
    const std::size_t sizeClass = ClassOf(bytes);
    if (freeLists[sizeClass] == nullptr) {
        Refill(sizeClass);
    }
    FreeBlock* block = freeLists[sizeClass];
    freeLists[sizeClass] = block->next;
    return block;
}

void Give(void* block, std::size_t bytes) noexcept {
    if constexpr (kPassThrough) {
        ::operator delete (block, std::align_val_t{kBlockAlignment});
        return;
    }
    const std::size_t sizeClass = ClassOf(bytes);
    auto* freed = static_cast<FreeBlock*>(block);
    freed->next = freeLists[sizeClass];
    freeLists[sizeClass] = freed;
}

}  // namespace citydrive::block_pool
