/*
 * Reacts to the player entering a checkpoint: removes its parts, turns on the effect and adds to
 * the shared score.
 */
#include "game/Chakpoint.h"

#include "backend/ServerCallbacksHandler.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Time.h"
#include "platform/physics/Collider.h"

namespace citydrive {

void Chakpoint::Start() { Time::SetTimeScale(1); }

void Chakpoint::OnTriggerEnter(Collider& other) {
    if (!other.gameObject().CompareTag("Player")) {
        return;
    }
    Destroy(outer.get());
    Destroy(inner.get());
    if (GameObject* effect = ectiveeffect.get()) {
        effect->SetActive(true);
    }
    Destroy(triger.get());
    // Equals LevelTable::kPointsPerCheckpoint, from which MaxPoints is computed; change both
    // together.
    ServerCallbacksHandler::gameScore += 100;
}

}  // namespace citydrive
