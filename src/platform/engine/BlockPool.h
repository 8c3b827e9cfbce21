#pragma once
#include <cstddef>
#include <new>

namespace citydrive {

// Fixed-size blocks for scene objects and components, which a level start
// makes and a level's end frees by the thousand: a freed block goes on a
// list of its size and the next of that size takes it, where the general
// allocator would sort each one back into its bins. Blocks are never handed
// back to the system; the pool grows to the largest scene loaded at once.
// Each thread keeps its own lists, so a block freed on another thread is
// reused there. Under the address sanitizer every block comes from the
// general allocator, so that a use after free is still caught.
namespace block_pool {

// The largest block kept; larger requests go to the general allocator.
inline constexpr std::size_t kLargestBlock = 1024;
inline constexpr std::size_t kBlockAlignment = 16;

void* Take(std::size_t bytes);
void Give(void* block, std::size_t bytes) noexcept;

}  // namespace block_pool

// An allocator over the block pool, for std::allocate_shared (the control
// block with the object in it) and for the short lists of an object.
template <class T>
struct PoolAllocator {
    using value_type = T;

    PoolAllocator() = default;
    template <class U>
    PoolAllocator(const PoolAllocator<U>& /*other*/) noexcept {}

    T* allocate(std::size_t n) {
        if (Pooled(n)) {
            return static_cast<T*>(block_pool::Take(n * sizeof(T)));
        }
        return static_cast<T*>(::operator new (n * sizeof(T), std::align_val_t{alignof(T)}));
    }
    void deallocate(T* p, std::size_t n) noexcept {
        if (Pooled(n)) {
            block_pool::Give(p, n * sizeof(T));
            return;
        }
        ::operator delete (p, std::align_val_t{alignof(T)});
    }

    template <class U>
    bool operator==(const PoolAllocator<U>& /*other*/) const noexcept {
        return true;
    }

  private:
    static constexpr bool Pooled(std::size_t n) {
        return n >= 1 && alignof(T) <= block_pool::kBlockAlignment &&
               sizeof(T) <= block_pool::kLargestBlock && n <= block_pool::kLargestBlock / sizeof(T);
    }
};

}  // namespace citydrive
