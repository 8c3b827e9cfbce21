/*
 * Assembles a headless game from engine, services, frame pacing and scenes in the constructor, so
 * that Launch can open the start scene at once and RunUntil can step it through the screen driver.
 */
#include "GameRunner.h"

#include "core/GameServices.h"
#include "platform/PlatformServices.h"
#include "platform/engine/SceneManager.h"
#include "platform/http/FramePacing.h"
#include "scenes/BuildScenes.h"

namespace citydrive {

GameRunner::GameRunner(std::unique_ptr<Clock> clock)
    : engine_(std::make_unique<Engine>(std::move(clock))), driver_(*engine_, NetworkIdle) {
    ConnectGameServices();
    ConnectPlatformServices(*engine_);
    PaceFramesByNetwork(*engine_);
    scenes::RegisterBuildScenes();
}

// Ends the engine while driver_ still exists; default member destruction would take driver_ first.
GameRunner::~GameRunner() { engine_.reset(); }

void GameRunner::Launch() { engine_->LoadNow(scenes::kStartScene); }

bool GameRunner::RunUntil(const std::function<bool()>& condition, double maxSeconds) {
    return driver_.RunUntil(condition, maxSeconds);
}

}  // namespace citydrive
