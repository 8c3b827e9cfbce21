#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "platform/PlatformServices.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/StaticReset.h"
#include "platform/ui/ScreenDriver.h"

namespace citydrive::testing {

// A fresh engine on the simulated clock (1/60 s frames) with the platform's
// services, and a fresh process state: every static value back at its start
// value. `connectServices` runs once the statics are reset, before the engine
// exists: a layer above hands in its services there.
class PlatformFixture : public ::testing::Test {
  protected:
    PlatformFixture() : PlatformFixture([] {}) {}
    explicit PlatformFixture(const std::function<void()>& connectServices) {
        StaticReset::RunAll();
        connectServices();
        SceneManager::ClearRegistry();
        engine = std::make_unique<Engine>();
        ConnectPlatformServices(*engine);
        screens = std::make_unique<ScreenDriver>(*engine, NetworkIdle);
    }
    ~PlatformFixture() override {
        screens.reset();
        engine.reset();
        SceneManager::ClearRegistry();
        StaticReset::RunAll();
    }

    std::unique_ptr<Engine> engine;
    // Presses, types and waits on the screens as a player would.
    std::unique_ptr<ScreenDriver> screens;
};

}  // namespace citydrive::testing
