/*
 * Writes time-stamped lines and counts them; without a current engine the stamp is 0.00.
 */
#include "Transcript.h"

#include <fmt/format.h>

#include "platform/engine/Engine.h"

namespace citydrive {

void Transcript::Line(std::string_view text) {
    const double now = Engine::TryCurrent() != nullptr ? Engine::Current().unscaledTime() : 0.0;
    out_ << fmt::format("[{:8.2f}s] {}\n", now, text);
    out_.flush();
    ++lines_;
}

void Transcript::FollowScenes(Engine& engine) {
    // The listener keeps `this`, so the transcript must outlive the engine's scene loading.
    engine.sceneLoaded().AddListener([this](Scene& scene) {
        Line(fmt::format("scene \"{}\" (build index {}) loaded", scene.name(), scene.buildIndex()));
    });
}

}  // namespace citydrive
