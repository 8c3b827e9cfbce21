#include "GameRunner.h"

#include "platform/engine/SceneManager.h"
#include "scenes/BuildScenes.h"

namespace citydrive {

GameRunner::GameRunner(std::unique_ptr<Clock> clock) : engine_(std::make_unique<Engine>(std::move(clock))) {
    scenes::RegisterBuildScenes();
}

GameRunner::~GameRunner() { engine_.reset(); }

void GameRunner::Launch() { engine_->LoadNow(scenes::kStartScene); }

bool GameRunner::RunUntil(const std::function<bool()>& condition, double maxSeconds) {
    return engine_->RunUntil([&] { return engine_->QuitRequested() || condition(); }, maxSeconds) &&
           !engine_->QuitRequested();
}

}  // namespace citydrive
