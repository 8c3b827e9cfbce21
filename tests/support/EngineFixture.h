#pragma once
#include <gtest/gtest.h>

#include <memory>

#include "platform/engine/Engine.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/StaticReset.h"

namespace citydrive::testing {

// A fresh engine on the simulated clock (1/60 s frames) and a fresh process
// state: every static value of the game back at its start value.
class EngineFixture : public ::testing::Test {
protected:
    EngineFixture() {
        StaticReset::RunAll();
        SceneManager::ClearRegistry();
        engine = std::make_unique<Engine>();
    }
    ~EngineFixture() override {
        engine.reset();
        SceneManager::ClearRegistry();
        StaticReset::RunAll();
    }

    std::unique_ptr<Engine> engine;
};

}  // namespace citydrive::testing
