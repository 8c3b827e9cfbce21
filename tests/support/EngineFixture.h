#pragma once
#include <gtest/gtest.h>

#include <memory>

#include "core/GameServices.h"
#include "platform/PlatformServices.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/StaticReset.h"
#include "platform/ui/ScreenDriver.h"

namespace citydrive::testing {

// A fresh engine on the simulated clock (1/60 s frames) with the platform's
// services, and a fresh process state: every static value of the game back at its start value.
class EngineFixture : public ::testing::Test {
  protected:
    EngineFixture() {
        StaticReset::RunAll();
        ConnectGameServices();
        SceneManager::ClearRegistry();
        engine = std::make_unique<Engine>();
        ConnectPlatformServices(*engine);
        screens = std::make_unique<ScreenDriver>(*engine);
    }
    ~EngineFixture() override {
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
