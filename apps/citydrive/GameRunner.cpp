#include "GameRunner.h"

#include "platform/engine/SceneManager.h"
#include "platform/http/HttpClient.h"
#include "scenes/BuildScenes.h"

namespace citydrive {

namespace {
// At 1/60 s frames, 60 game seconds of waiting are at least 18 wall seconds.
constexpr int kWaitPerFrameMs = 5;
}  // namespace

GameRunner::GameRunner(std::unique_ptr<Clock> clock) : engine_(std::make_unique<Engine>(std::move(clock))) {
    scenes::RegisterBuildScenes();
}

GameRunner::~GameRunner() { engine_.reset(); }

void GameRunner::Launch() { engine_->LoadNow(scenes::kStartScene); }

bool GameRunner::RunUntil(const std::function<bool()>& condition, double maxSeconds) {
    const double until = engine_->unscaledTime() + maxSeconds;
    while (!engine_->QuitRequested() && !condition()) {
        if (engine_->unscaledTime() >= until) {
            return false;
        }
        // A backend answer takes real time; a frame waits a little for it so
        // that a few game seconds stand for at least a few wall seconds.
        HttpClient::Shared().WaitForActivity(kWaitPerFrameMs);
        engine_->RunFrame();
    }
    return !engine_->QuitRequested();
}

}  // namespace citydrive
