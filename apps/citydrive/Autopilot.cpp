/*
 * Drives the game one engine frame at a time and reports what happens to a transcript. PlayLevels
 * runs PlayLevel once per level and moves on through the panel's Next button. Inside PlayLevel,
 * each pass writes the controls through Steer, runs one frame, then compares the game's state with
 * what it last saw to detect checkpoints, pick-up, drop-off and completion. The level number and
 * the score are static values shared with the game, so a level's points are measured as a
 * difference from its start.
 */
#include "Autopilot.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

#include "GameRunner.h"
#include "Transcript.h"
#include "backend/ServerCallbacksHandler.h"
#include "game/Chakpoint.h"
#include "game/Gameplay.h"
#include "game/LevelSelection.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/sdk/VehicleController.h"
#include "platform/ui/Button.h"
#include "platform/ui/Text.h"

namespace citydrive {

namespace {
// Driving style: brisk on the straight, slow through a sharp turn.
constexpr float kCruiseSpeed = 16;
constexpr float kBendSpeed = 9;
constexpr float kTurnSpeed = 4;
// Heading error in degrees at which the steering input reaches its limit; smaller errors steer in
// proportion.
constexpr float kFullLockAngle = 25;

// An empty handle counts as not shown, so callers treat a missing object like a hidden one.
bool Shown(const Handle<GameObject>& object) {
    const GameObject* target = object.get();
    return target != nullptr && target->activeInHierarchy();
}

// Signed shortest turn in degrees. fmod keeps the sign of its first argument, so both corrections
// are needed: from 350 to 10 gives -340, then 20; from 10 to 350 gives 340, then -20.
float AngleBetween(float from, float to) {
    float diff = std::fmod(to - from, 360.0f);
    if (diff > 180) {
        diff -= 360;
    }
    if (diff < -180) {
        diff += 360;
    }
    return diff;
}

// The checkpoint components below each child of the level's root, found
// again only when the level, the components or the hierarchy changed, so
// that a frame's route reads no component search.
struct CourseChecks {
    const GameObject* level = nullptr;
    std::uint64_t version = 0;
    std::vector<std::vector<const Chakpoint*>> below;  // by child

    const std::vector<const Chakpoint*>& Below(const GameObject& of, int child) {
        const std::uint64_t now = Engine::Current().structureVersion();
        // Either a different level or a new structure version rebuilds all lists, so a returned
        // reference must not be kept past a later call. Whether a checkpoint is active is not
        // cached; AnyActive asks for that afresh.
        if (&of != level || now != version) {
            level = &of;
            version = now;
            const Transform& root = of.transform();
            below.assign(static_cast<std::size_t>(root.childCount()), {});
            for (int i = 0; i < root.childCount(); ++i) {
                for (const Chakpoint* found :
                     root.GetChild(i).gameObject().GetComponentsInChildren<Chakpoint>(true)) {
                    below[static_cast<std::size_t>(i)].push_back(found);
                }
            }
        }
        // `child` must be an index below the root's child count; NextRoutePoint takes it from its
        // loop over the same root.
        return below[static_cast<std::size_t>(child)];
    }
};

// A checkpoint is still ahead while one of its components stands in an
// active object, which is what a search of the active objects below it finds.
bool AnyActive(const std::vector<const Chakpoint*>& checks) {
    return std::any_of(checks.begin(), checks.end(), [](const Chakpoint* check) {
        return check->gameObject().activeInHierarchy();
    });
}

// The next place of the route the screen shows: the first checkpoint not
// yet passed, or the pick-up or drop-off marker still shown, in the order
// the level lays them out.
const GameObject* NextRoutePoint(const Gameplay& game, CourseChecks& checks) {
    const int L = LevelSelection::LevelNo;
    if (L < 0 || L >= static_cast<int>(game.levels.size())) {
        return nullptr;
    }
    const GameObject* level = game.levels[static_cast<std::size_t>(L)].get();
    if (level == nullptr) {
        return nullptr;
    }
    const Transform& root = level->transform();
    for (int i = 0; i < root.childCount(); ++i) {
        const GameObject& child = root.GetChild(i).gameObject();
        const bool marker = child.CompareTag("1level") || child.CompareTag("2level");
        // A marker is judged by its own active flag, while checkpoints are judged through
        // AnyActive.
        if (marker && child.activeSelf()) {
            return &child;
        }
        // A child with no checkpoint components yields an empty list, for which AnyActive is
        // false, so the search moves on.
        if (child.name().starts_with("Checkpoint") && AnyActive(checks.Below(*level, i))) {
            return &child;
        }
    }
    return nullptr;
}

// One frame's hands on the controls.
void Steer(const Gameplay& game, VehicleController& controller, CourseChecks& checks) {
    // Cleared first, so that an early return leaves no input from the previous frame pressed.
    controller.throttleInput = 0;
    controller.brakeInput = 0;
    controller.steerInput = 0;
    if (!Shown(game.Rcc) || !controller.enabled()) {
        return;
    }
    const GameObject* target = NextRoutePoint(game, checks);
    if (target == nullptr) {
        // Nothing is left on the route, so the car is held with full brake, wheels straight and no
        // throttle.
        controller.brakeInput = 1;
        return;
    }
    const Transform& car = controller.transform();
    const Vector3 to = target->transform().position() - car.position();
    const float diff = AngleBetween(car.eulerAngles().y, DirectionToHeading(to));
    // An error of 10 degrees gives 0.4; 40 would give 1.6 and is clamped to 1.
    controller.steerInput = std::clamp(diff / kFullLockAngle, -1.0f, 1.0f);
    const float bend = std::fabs(diff);
    // Both limits are exclusive: an error of exactly 45 still takes the bend speed, and exactly 15
    // the cruise speed.
    const float wanted = bend > 45 ? kTurnSpeed : (bend > 15 ? kBendSpeed : kCruiseSpeed);
    const float speed = controller.speed();
    controller.throttleInput = speed < wanted ? 1.0f : 0.0f;
    // The margin of 1 leaves a coasting band, so throttle and brake do not alternate around the
    // target: at cruise the car accelerates below 16, coasts from 16 to 17 and brakes above 17.
    controller.brakeInput = speed > wanted + 1 ? 1.0f : 0.0f;
}
}  // namespace

Autopilot::LevelRun Autopilot::PlayLevel(GameRunner& runner, Transcript& transcript,
                                         double maxSeconds) {
    Engine& engine = runner.engine();
    LevelRun run;
    run.level = LevelSelection::LevelNo;
    const double began = engine.unscaledTime();
    Handle<Gameplay> game = Handle<Gameplay>::From(engine.FindObjectOfType<Gameplay>());
    if (!game) {
        transcript.Line("no level is loaded");
        return run;
    }
    transcript.Line(fmt::format("level {} started", run.level));
    const int L = run.level;
    const int scoreAtStart = ServerCallbacksHandler::gameScore;
    int seenScore = scoreAtStart;
    // A level without an entry in the list never counts as gone, but an entry whose object is null
    // does, because Shown is false for it.
    auto markerGone = [&](const Gameplay::ObjectList& list) {
        return L >= 0 && L < static_cast<int>(list.size()) &&
               !Shown(list[static_cast<std::size_t>(L)]);
    };
    const bool hasDropoff = L > 0;

    // The vehicle's controller, looked up again only when the chosen vehicle,
    // the components or the hierarchy changed.
    const GameObject* steered = nullptr;
    std::uint64_t steeredVersion = 0;
    VehicleController* controller = nullptr;
    CourseChecks checks;
    while (engine.unscaledTime() - began < maxSeconds && !engine.QuitRequested()) {
        Gameplay* g = game.get();
        if (g == nullptr) {
            transcript.Line(fmt::format("level {} left before it was complete", L));
            break;
        }
        if (const GameObject* vehicle = g->vehicle();
            vehicle != steered || engine.structureVersion() != steeredVersion) {
            steered = vehicle;
            steeredVersion = engine.structureVersion();
            controller = g->vehicleController();
        }
        if (controller != nullptr) {
            // Inputs are set before the frame runs, so that this frame can act on them.
            Steer(*g, *controller, checks);
        }
        engine.RunFrame();
        // The frame may have ended the level's Gameplay, so the pointer is fetched again; if it is
        // gone, the check at the top of the loop reports it, unless time or a quit request ends
        // the loop first.
        if ((g = game.get()) == nullptr) {
            continue;
        }
        // One frame can add several steps of 100: from 200 to 400 this reports two checkpoints.
        while (ServerCallbacksHandler::gameScore > seenScore) {
            seenScore += 100;
            ++run.checkpoints;
            transcript.Line(fmt::format("checkpoint {} passed", run.checkpoints));
        }
        if (!run.pickedUp && markerGone(g->parking)) {
            run.pickedUp = true;
            transcript.Line("pick-up: passengers board");
        }
        if (hasDropoff && !run.droppedOff && markerGone(g->parking1)) {
            run.droppedOff = true;
            transcript.Line("drop-off: passengers alight");
        }
        // Checked last, so that events of the completing frame are still counted before the loop
        // ends.
        if (Shown(g->complete)) {
            run.completed = true;
            if (const Text* shown = g->coins.get()) {
                run.shownPoints = shown->text;
            }
            break;
        }
    }
    run.gameSeconds = engine.unscaledTime() - began;
    if (run.completed) {
        transcript.Line(fmt::format("level {} complete: {} checkpoints, {} points", L,
                                    run.checkpoints,
                                    ServerCallbacksHandler::gameScore - scoreAtStart));
    } else {
        transcript.Line(fmt::format("level {} not completed", L));
    }
    return run;
}

int Autopilot::panelWallMillis = 0;

std::vector<Autopilot::LevelRun> Autopilot::PlayLevels(GameRunner& runner, Transcript& transcript,
                                                       int count) {
    std::vector<LevelRun> runs;
    Engine& engine = runner.engine();
    for (int i = 0; i < count; ++i) {
        runs.push_back(PlayLevel(runner, transcript));
        // The result of a failed level is kept in the list, and after the last level its panel
        // stays open because Next is not pressed.
        if (!runs.back().completed || i + 1 == count) {
            break;
        }
        // Taken before Next is pressed: the wait below needs this handle to become empty,
        // otherwise the old level's Gameplay could pass for the new one.
        const Handle<Gameplay> finished =
            Handle<Gameplay>::From(engine.FindObjectOfType<Gameplay>());
        const auto looked =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(panelWallMillis);
        while (std::chrono::steady_clock::now() < looked) {
            engine.RunFrame();
        }
        if (!runner.screens().Click("Next", 0)) {
            transcript.Line("the level-complete panel shows no Next");
            break;
        }
        const bool reloaded = runner.RunUntil(
            [&] { return !finished && engine.FindObjectOfType<Gameplay>() != nullptr; }, 30);
        if (!reloaded) {
            transcript.Line("the next level did not load");
            break;
        }
    }
    return runs;
}

}  // namespace citydrive
