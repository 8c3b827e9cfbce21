#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "platform/engine/BlockPool.h"

namespace citydrive {
namespace {

// Blocks taken at once never share memory and hold what is written in them,
// whatever their size, the pooled sizes and the ones beyond them alike.
TEST(BlockPoolTest, LiveBlocksAreAlignedAndApart) {
    for (const std::size_t bytes : {std::size_t{1}, std::size_t{16}, std::size_t{17},
                                    std::size_t{200}, block_pool::kLargestBlock}) {
        std::vector<std::byte*> blocks;
        for (int i = 0; i < 5000; ++i) {
            auto* block = static_cast<std::byte*>(block_pool::Take(bytes));
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % block_pool::kBlockAlignment, 0u);
            std::memset(block, i & 0xff, bytes);
            blocks.push_back(block);
        }
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            EXPECT_EQ(blocks[i][0], static_cast<std::byte>(i & 0xff)) << bytes << " bytes";
            EXPECT_EQ(blocks[i][bytes - 1], static_cast<std::byte>(i & 0xff)) << bytes << " bytes";
        }
        EXPECT_EQ(std::set<std::byte*>(blocks.begin(), blocks.end()).size(), blocks.size());
        for (std::byte* block : blocks) {
            block_pool::Give(block, bytes);
        }
    }
}

struct alignas(64) Wide {
    std::byte bytes[64];
};
struct Big {
    std::byte bytes[block_pool::kLargestBlock + 1];
};

// Shared objects made through the pool's allocator live and die as with
// make_shared, those the pool does not keep (too wide an alignment, too
// large) included.
TEST(BlockPoolTest, SharedObjectsOfEveryKindLiveThroughTheAllocator) {
    auto counted = std::allocate_shared<int>(PoolAllocator<int>{}, 7);
    std::weak_ptr<int> watch = counted;
    auto wide = std::allocate_shared<Wide>(PoolAllocator<Wide>{});
    auto big = std::allocate_shared<Big>(PoolAllocator<Big>{});
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(wide.get()) % alignof(Wide), 0u);
    std::memset(big->bytes, 1, sizeof(big->bytes));
    EXPECT_EQ(*counted, 7);
    counted.reset();
    EXPECT_TRUE(watch.expired());
}

}  // namespace
}  // namespace citydrive
