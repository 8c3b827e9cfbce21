#include <gtest/gtest.h>

#include "platform/engine/Engine.h"
#include "platform/store/PreferenceStore.h"
#include "platform/store/Prefs.h"
#include "support/PlatformFixture.h"

namespace citydrive {
namespace {

class FrameFlushTest : public testing::PlatformFixture {};

// A component that writes a preference from its update, as game code does.
class Writer : public Component {
  public:
    void Update() override { Prefs::SetInt("num_coins", Prefs::GetInt("num_coins") + 1); }
};

TEST_F(FrameFlushTest, WritesOfAFrameAreFlushedAtItsEnd) {
    PreferenceStore& store = PreferenceStore::OpenInMemory();
    GameObject::Create("Writer").AddComponent<Writer>();
    engine->RunFrame();
    EXPECT_EQ(Prefs::GetInt("num_coins"), 1);
    EXPECT_FALSE(store.HasPendingChanges());
}

}  // namespace
}  // namespace citydrive
