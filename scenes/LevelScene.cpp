/*
 * Builds all the objects of a level start in code and gives `Gameplay` the handles it works with.
 * Helpers make one branch of the object tree each, and the lists they fill are read by index:
 * level, vehicle, passenger or traffic group. Two results feed later steps, so they must be in the
 * controller first: the pick-up poses, which place the people, and the driving rig, which every
 * vehicle is given. The canvas is built last, and its buttons reach the controller through
 * handles, not references.
 */
#include "scenes/LevelScene.h"

#include <fmt/compile.h>
#include <fmt/format.h>

#include <functional>
#include <string>
#include <utility>

#include "backend/ServerCallbacksHandler.h"
#include "game/Chakpoint.h"
#include "game/Gameplay.h"
#include "game/LevelSelection.h"
#include "game/PassengerTable.h"
#include "game/Player.h"
#include "platform/engine/GameObject.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/sdk/Animator.h"
#include "platform/sdk/AudioSource.h"
#include "platform/sdk/DrivingRig.h"
#include "platform/sdk/TrafficGroup.h"
#include "platform/sdk/TrafficWheel.h"
#include "platform/sdk/VehicleController.h"
#include "platform/sdk/WaypointMover.h"
#include "scenes/CityMap.h"
#include "scenes/LevelData.h"
#include "scenes/LevelHud.h"
#include "scenes/LoadingAdsWiring.h"
#include "scenes/SceneKit.h"
#include "scenes/ScreenLayout.h"
#include "scenes/layout/LevelLayout.h"

namespace citydrive::scenes {

namespace {
constexpr int kVehicleCount = 5;
// The walker and drop-off numbers of the passenger table index lists of this size, so each must
// stay below 130; negative ones are skipped.
constexpr int kPassengerCount = 130;
constexpr int kPassengerKinds = 16;
// One figure for each level but level 1, so this changes together with the number of levels and
// the index shift in `MakePeople`.
constexpr int kWalkCount = 49;
constexpr int kBoxCount = 7;
constexpr int kAnimCount = 9;
// Two arrows for each of three levels; both arrow tables in `MakeLevels` take their length from
// here.
constexpr int kArrowCount = 6;
constexpr int kCarsPerGroup = 3;
constexpr int kPedestriansPerGroup = 2;

using ObjectList = Gameplay::ObjectList;

// The active state is set before the caller adds components, so an object made with `active` false
// receives them while it is inactive.
GameObject& Make(std::string name, GameObject* parent, bool active = true) {
    GameObject& object = GameObject::Create(std::move(name), parent);
    object.SetActive(active);
    return object;
}

// Only the heading is applied, as a turn about the vertical axis. `MakePassengers` reads the angle
// back to find the sides of a pick-up.
GameObject& PoseObject(std::string name, GameObject* parent, const LevelData::Pose& pose) {
    GameObject& object = Make(std::move(name), parent);
    object.transform().SetPosition(pose.position);
    object.transform().SetEulerAngles({0, pose.heading, 0});
    return object;
}

// The traffic cars are the only objects here that pass `trigger` as false and so are solid;
// checkpoints, markers, cut-scene boxes and vehicle bodies are driven through or only detect a
// touch.
BoxCollider& Volume(GameObject& object, const Vector3& size, bool trigger) {
    auto& box = object.AddComponent<BoxCollider>();
    box.size = size;
    box.isTrigger = trigger;
    return box;
}

// A checkpoint: marker rings, an effect shown when passed and the trigger
// object that carries the pass.
void MakeCheckpoint(std::string name, GameObject& level, const Vector3& at) {
    GameObject& root = Make(std::move(name), &level);
    root.transform().SetPosition(at);
    GameObject& outer = Make("outer", &root);
    GameObject& inner = Make("inner", &root);
    GameObject& effect = Make("effect", &root, false);
    GameObject& trigger = Make("trigger", &root);
    Volume(trigger, {10, 4, 4}, true);
    // The component sits on the trigger object and holds a handle to that object too, beside those
    // to its siblings, so a pass can switch each of the four without a search by name.
    auto& checkpoint = trigger.AddComponent<Chakpoint>();
    checkpoint.outer = outer.handle();
    checkpoint.inner = inner.handle();
    checkpoint.ectiveeffect = effect.handle();
    checkpoint.triger = trigger.handle();
}

// The tag is what tells the two kinds of marker apart, as volume and ring are the same: `1level`
// is a pick-up, `2level` a drop-off.
GameObject& Marker(std::string name, GameObject& level, const LevelData::Pose& pose,
                   const char* tag) {
    GameObject& marker = PoseObject(std::move(name), &level, pose);
    marker.SetTag(tag);
    Volume(marker, {8, 4, 6}, true);
    Make("ring", &marker);
    return marker;
}

// Carries the lists from `MakeLevels` to the controller. The first six gain one entry a level,
// empty handles included, so that index L means level L in each. Boxes and arrows are filled by
// index instead, so they start at full length with empty handles.
struct LevelLists {
    ObjectList levels, start_Position, pickpos, drop1, parking, parking1;
    ObjectList box = ObjectList(kBoxCount);
    ObjectList arrow = ObjectList(kArrowCount);
};

// Level roots in route order: checkpoints to the pick-up, the pick-up marker,
// checkpoints on, the drop-off marker. The autopilot reads them in this order.
// Only the level being played gets its course: the others' roots stay empty
// and inactive, as nothing reaches into a level but its own play, and a
// level start then builds one course instead of fifty. Their poses are
// built all the same, since passengers stand by them.
LevelLists MakeLevels(GameObject& poses, int played) {
    LevelLists lists;
    GameObject& levelsRoot = Make("Levels", nullptr);
    for (int L = 0; L < LevelData::kLevelCount; ++L) {
        const LevelData::Layout& layout = LevelData::LayoutOf(L);
        // The played level's root starts inactive like the others; building its course does not
        // yet show it.
        GameObject& level = Make(fmt::format(FMT_COMPILE("Level {}"), L), &levelsRoot, false);
        lists.levels.push_back(level.handle());
        lists.start_Position.push_back(
            PoseObject(fmt::format(FMT_COMPILE("Start {}"), L), &poses, layout.start).handle());
        lists.pickpos.push_back(
            PoseObject(fmt::format(FMT_COMPILE("PickPose {}"), L), &poses, layout.pickup).handle());
        // Without a drop-off the pick-up pose is used, so `drop1` still has a real object for
        // every level.
        const LevelData::Pose drop = layout.dropoff.value_or(layout.pickup);
        lists.drop1.push_back(
            PoseObject(fmt::format(FMT_COMPILE("DropPose {}"), L), &poses, drop).handle());
        // Empty handles keep both marker lists in step with the level number. With level 3 played,
        // entries 0 to 2 are empty, entry 3 is the real marker, and those from 4 on are empty
        // again. A reader of these lists has to expect an empty handle for a level that is not
        // played.
        if (L != played) {
            lists.parking.emplace_back();
            lists.parking1.emplace_back();
            continue;
        }

        for (int i = 0; i < static_cast<int>(layout.checkpoints.size()); ++i) {
            // The pick-up is made just before the checkpoint of this index, which puts it in route
            // order among the root's children. With three checkpoints and a value of 2 the order
            // is checkpoint 0, checkpoint 1, pick-up, checkpoint 2, drop-off.
            if (i == layout.checkpointsBeforePickup) {
                lists.parking.push_back(
                    Marker(fmt::format(FMT_COMPILE("PickUp {}"), L), level, layout.pickup, "1level")
                        .handle());
            }
            MakeCheckpoint(fmt::format(FMT_COMPILE("Checkpoint {}-{}"), L, i), level,
                           layout.checkpoints[static_cast<std::size_t>(i)]);
        }
        // The list still has L entries only when the loop made no pick-up, as when it follows the
        // last checkpoint: with three checkpoints and a value of 3, `i` stops at 2. Without this
        // step the list would be one short, and the entries of all later levels would move down by
        // one.
        if (static_cast<int>(lists.parking.size()) == L) {
            lists.parking.push_back(
                Marker(fmt::format(FMT_COMPILE("PickUp {}"), L), level, layout.pickup, "1level")
                    .handle());
        }
        if (layout.dropoff) {
            lists.parking1.push_back(
                Marker(fmt::format(FMT_COMPILE("DropOff {}"), L), level, *layout.dropoff, "2level")
                    .handle());
        } else {
            // Level 0 ends at its pick-up: a marker without a trigger.
            lists.parking1.push_back(
                Make(fmt::format(FMT_COMPILE("DropOff {}"), L), &level, false).handle());
        }
        // The layout's box number is the slot in the list, so it must lie between 0 and 6. A
        // layout with a cut scene must also give its position, which is read without a check.
        if (layout.cutScene) {
            GameObject& box =
                Make(fmt::format(FMT_COMPILE("CutSceneBox {}"), layout.cutScene->box), &level);
            box.SetTag(layout.cutScene->tag);
            box.transform().SetPosition(*layout.cutScenePosition);
            Volume(box, {10, 4, 4}, true);
            lists.box[static_cast<std::size_t>(layout.cutScene->box)] = box.handle();
        }
    }
    // Slots the played level did not fill get an inactive object without tag or volume, so that no
    // entry of the list stays empty.
    for (int b = 0; b < kBoxCount; ++b) {
        if (!lists.box[static_cast<std::size_t>(b)]) {
            lists.box[static_cast<std::size_t>(b)] =
                Make(fmt::format(FMT_COMPILE("CutSceneBox {}"), b), &levelsRoot, false).handle();
        }
    }
    // Direction arrows of levels 10, 11 and 39: one shown until the pick-up
    // switches it for the other.
    const int arrowLevels[kArrowCount] = {10, 10, 11, 11, 39, 39};
    // Read in pairs: arrow 0 starts shown on level 10, arrow 3 on level 11 and arrow 5 on level
    // 39. Which one of a pair starts shown therefore differs between the levels.
    const bool arrowShown[kArrowCount] = {true, false, false, true, false, true};
    for (int a = 0; a < kArrowCount; ++a) {
        // The arrows are made under these three roots whichever level is played, so the list is
        // complete at every start.
        GameObject& level = *lists.levels[static_cast<std::size_t>(arrowLevels[a])].get();
        lists.arrow[static_cast<std::size_t>(a)] =
            Make(fmt::format(FMT_COMPILE("Arrow {}"), a), &level, arrowShown[a]).handle();
    }
    return lists;
}

// A vehicle with the child layout the trigger handling expects: seated
// models, alighting models, its parts, and the door animator at child 11,
// four levels down.
GameObject& MakeVehicle(int v, GameObject& parent, const Handle<GameObject>& rig) {
    // Each vehicle starts inactive and with its controller disabled; choosing the one to drive is
    // not done here.
    GameObject& vehicle = Make(fmt::format(FMT_COMPILE("Vehicle {}"), v), &parent, false);
    auto& body = vehicle.AddComponent<Rigidbody>();
    body.mass = 1200;
    auto& controller = vehicle.AddComponent<VehicleController>();
    controller.rig = rig;
    controller.SetEnabled(false);
    vehicle.AddComponent<Player>();

    // The order of the children counts: seated models are child 0, alighting models 1, the body 2,
    // the eight parts 3 to 10 and `Doors` 11. A child added before `Doors` would move it, and a
    // lookup by index would then reach the wrong object.
    GameObject& seated = Make("SeatedPassengers", &vehicle);
    GameObject& alighting = Make("AlightingPassengers", &vehicle);
    // The kind is the child index in both groups, so kind 5 is child 5 of the seated and of the
    // alighting models.
    for (int k = 0; k < kPassengerKinds; ++k) {
        Make(fmt::format(FMT_COMPILE("Seated {}"), k), &seated, false);
        Make(fmt::format(FMT_COMPILE("Alighting {}"), k), &alighting, false);
    }
    GameObject& shell = Make("Body", &vehicle);
    // The tag and the trigger volume are on this child, while `Player` is on the vehicle above it,
    // so code that starts from the tagged object has to go up one level to find it.
    shell.SetTag("Player");
    Volume(shell, {2, 1.5f, 4.2f}, true);
    for (const char* part : {"WheelFL", "WheelFR", "WheelRL", "WheelRR", "Headlights", "Taillights",
                             "Exhaust", "Interior"}) {
        Make(part, &vehicle);
    }
    GameObject* at = &Make("Doors", &vehicle);
    for (const char* part : {"DoorFrame", "DoorHinge", "DoorPanel", "DoorLeaf"}) {
        // Each part becomes the parent of the next, so after the loop `at` is `DoorLeaf`, and the
        // animator goes there.
        at = &Make(part, at);
    }
    at->AddComponent<Animator>();
    return vehicle;
}

// Makes the people in number order, so that passenger n is entry n whatever part it plays. The
// first pass notes a level for each number, the second places the person. Someone listed both as a
// walker and at a drop-off stands by the pick-up but starts hidden; someone listed as neither is
// given no position here.
ObjectList MakePassengers(GameObject& parent, const ObjectList& pickpos) {
    // Where each entry stands: walkers beside their level's pick-up, the
    // characters of a drop-off beside the first drop-off that shows them.
    std::vector<int> walksAt(kPassengerCount, -1);
    std::vector<int> shownAt(kPassengerCount, -1);
    const auto rows = PassengerTable::Rows();
    for (int L = 0; L < static_cast<int>(rows.size()); ++L) {
        for (int n : rows[static_cast<std::size_t>(L)].walkers) {
            // Rows run upwards from level 0, and the test for -1 keeps the first hit: a number
            // listed for levels 4 and 9 stays with level 4.
            if (n >= 0 && walksAt[static_cast<std::size_t>(n)] < 0) {
                walksAt[static_cast<std::size_t>(n)] = L;
            }
        }
        for (int n : rows[static_cast<std::size_t>(L)].dropShown) {
            if (n >= 0 && shownAt[static_cast<std::size_t>(n)] < 0) {
                shownAt[static_cast<std::size_t>(n)] = L;
            }
        }
    }
    ObjectList passengers;
    for (int n = 0; n < kPassengerCount; ++n) {
        const int walks = walksAt[static_cast<std::size_t>(n)];
        const int shown = shownAt[static_cast<std::size_t>(n)];
        GameObject& person = Make(fmt::format(FMT_COMPILE("Passenger {}"), n), &parent, shown < 0);
        person.AddComponent<Animator>();
        // Even and odd numbers take opposite sides, so passengers 6 and 7 of one pick-up do not
        // stand in the same spot.
        const float side = n % 2 == 0 ? 4.0f : -4.0f;
        if (walks >= 0) {
            const Transform& pose = pickpos[static_cast<std::size_t>(walks)]->transform();
            const Vector3 target = pose.position();
            // A quarter turn from the pick-up's heading gives the direction across it.
            const Vector3 across = HeadingToDirection(pose.eulerAngles().y + 90);
            person.transform().SetPosition(target + across * side);
            auto& mover = person.AddComponent<WaypointMover>();
            // An even passenger starts at 4 times `across`, passes 1.6 times it and ends on the
            // pick-up point itself. The mover is then disabled, so that the walk does not begin
            // with the scene.
            mover.waypoints = {target + across * (side * 0.4f), target};
            mover.SetEnabled(false);
        } else if (shown >= 0) {
            const LevelData::Layout& layout = LevelData::LayoutOf(shown);
            // The same fallback as for `drop1`: characters of a level without a drop-off stand
            // beside its pick-up.
            const LevelData::Pose drop = layout.dropoff.value_or(layout.pickup);
            person.transform().SetPosition(drop.position +
                                           HeadingToDirection(drop.heading + 90) * side);
        }
        passengers.push_back(person.handle());
    }
    return passengers;
}

// Builds every group at each start, whichever level is played, and a group's number is its index
// in the list. The handles kept in a group let it reach its cars and walkers without searching its
// children.
ObjectList MakeTraffic(GameObject& parent) {
    ObjectList groups;
    for (int g = 0; g < LevelData::kTrafficGroupCount; ++g) {
        // The extra groups wait inactive until a level switches them on.
        GameObject& root =
            Make(fmt::format(FMT_COMPILE("Traffic {}"), g), &parent, g < LevelData::kLevelCount);
        auto& group = root.AddComponent<TrafficGroup>();
        // Fifty-three groups at every level start: each list is sized once.
        group.cars.reserve(kCarsPerGroup);
        group.pedestrians.reserve(kPedestriansPerGroup);
        const std::vector<Vector3> lane = LevelData::TrafficLane(g);
        for (int c = 0; c < kCarsPerGroup; ++c) {
            GameObject& car = Make(fmt::format(FMT_COMPILE("Car {}-{}"), g, c), &root);
            car.SetTag("Car");
            // The remainder keeps the index inside a short lane: with two points, cars 0, 1 and 2
            // take points 0, 1 and 0. A lane needs at least one point, since a remainder by zero
            // is undefined.
            const std::size_t from = static_cast<std::size_t>(c) % lane.size();
            car.transform().SetPosition(lane[from]);
            car.AddComponent<Rigidbody>();
            Volume(car, {2, 1.5f, 4}, false);
            auto& wheel = car.AddComponent<TrafficWheel>();
            wheel.lane = lane;
            // The first target is the point after the one the car stands on; `from` itself would
            // be a target already reached.
            wheel.SetNextPoint(from + 1);
            group.cars.push_back(wheel.handle<TrafficWheel>());
        }
        for (int p = 0; p < kPedestriansPerGroup; ++p) {
            GameObject& walker = Make(fmt::format(FMT_COMPILE("Pedestrian {}-{}"), g, p), &root);
            // Walkers keep the same shift off the lane here as in their waypoints below, so they
            // begin on their own path. With a lane of five points the cars start at points 0 to 2
            // and the walkers at 2 and 3.
            walker.transform().SetPosition(lane[static_cast<std::size_t>(p + 2) % lane.size()] +
                                           Vector3{3, 0, 3});
            walker.AddComponent<Animator>().SetBool("Manwalk", true);
            auto& mover = walker.AddComponent<WaypointMover>();
            mover.loop = true;
            mover.waypoints.reserve(lane.size());
            for (const Vector3& point : lane) {
                mover.waypoints.push_back(point + Vector3{3, 0, 3});
            }
            group.pedestrians.push_back(mover.handle<WaypointMover>());
        }
        groups.push_back(root.handle());
    }
    return groups;
}

// One flag sets both: a sound that plays on waking also loops, and one that does not is played
// once for each request.
AudioSource& Sound(const std::string& name, GameObject& parent, bool active, bool playOnAwake) {
    GameObject& object = Make(name, &parent, active);
    auto& source = object.AddComponent<AudioSource>();
    source.playOnAwake = playOnAwake;
    source.loop = playOnAwake;
    return source;
}

// The number in the name is also the index in the list. Entries start hidden unless asked
// otherwise, which only the `Walk` figures do.
ObjectList Entries(const std::string& prefix, int count, GameObject& parent, bool active = false) {
    ObjectList list;
    for (int i = 0; i < count; ++i) {
        list.push_back(
            Make(fmt::format(FMT_COMPILE("{} {}"), prefix, i), &parent, active).handle());
    }
    return list;
}

// Has to run before `MakePeople`, which reads `pickpos` from the controller and not from these
// lists.
void TakeLevels(Gameplay& game, LevelLists lists) {
    game.levels = std::move(lists.levels);
    game.start_Position = std::move(lists.start_Position);
    game.pickpos = std::move(lists.pickpos);
    game.drop1 = std::move(lists.drop1);
    game.parking = std::move(lists.parking);
    game.parking1 = std::move(lists.parking1);
    game.box = std::move(lists.box);
    game.arrow = std::move(lists.arrow);
}

// The vehicles with their cut-scene and finale cameras and fireworks.
void MakeVehicles(Gameplay& game) {
    const Handle<Gameplay> gameHandle = game.handle<Gameplay>();
    GameObject& vehicles = Make("Vehicles", nullptr);
    GameObject& cameras = Make("Cameras", nullptr);
    Make("MainCamera", &cameras);
    // The four lists grow together, so index v finds a vehicle's own cameras and fireworks.
    // `game.Rcc` must be set by now, as each vehicle's controller is given the rig from it.
    for (int v = 0; v < kVehicleCount; ++v) {
        GameObject& vehicle = MakeVehicle(v, vehicles, game.Rcc);
        vehicle.GetComponent<Player>()->game = gameHandle;
        game.Player.push_back(vehicle.handle());
        game.cam.push_back(
            Make(fmt::format(FMT_COMPILE("CutSceneCamera {}"), v), &cameras, false).handle());
        game.finalcam.push_back(
            Make(fmt::format(FMT_COMPILE("FinaleCamera {}"), v), &cameras, false).handle());
        game.fire.push_back(
            Make(fmt::format(FMT_COMPILE("Fireworks {}"), v), &cameras, false).handle());
    }
}

void MakePeople(Gameplay& game) {
    GameObject& people = Make("People", nullptr);
    game.Passenger = MakePassengers(people, game.pickpos);
    game.Walk = Entries("Walk", kWalkCount, people, true);
    // Each `Walk` figure stands at the pick-up of the level that hides it.
    for (int i = 0; i < kWalkCount; ++i) {
        // Level 1 has no figure, so the index steps over it: figure 0 stands at level 0, figure 1
        // at level 2 and figure 48 at level 49.
        const int L = i == 0 ? 0 : i + 1;
        game.Walk[static_cast<std::size_t>(i)]->transform().SetPosition(
            game.pickpos[static_cast<std::size_t>(L)]->transform().position() + Vector3{0, 0, 6});
    }
}

void MakeEffectsAndAudio(Gameplay& game) {
    GameObject& effects = Make("Effects", nullptr);
    game.anim = Entries("CutScene", kAnimCount, effects);
    game.traffic = Entries("RoadTraffic", 2, effects);
    game.environment = Make("Environment", nullptr).handle();

    GameObject& audio = Make("Audio", nullptr);
    game.bgsound = Sound("BackgroundMusic", audio, true, true).gameObject().handle();
    game.fwsoun = Sound("FinaleSound", audio, true, true).gameObject().handle();
    // Set to play on waking, but on an inactive object: switching the object on is what starts the
    // engine sound.
    game.enginesoun = Sound("EngineSound", audio, false, true).gameObject().handle();
    game.AS = Sound("HornSound", audio, true, false).handle<AudioSource>();
}

// A button's action: the controller's operation, if the controller is still there.
std::function<void()> Call(const Handle<Gameplay>& game, void (Gameplay::*operation)()) {
    // Captured by value, because the button keeps this action long after `Call` has returned.
    return [game, operation] {
        if (Gameplay* g = game.get()) {
            (g->*operation)();
        }
    };
}

// The panels of driving: the engine and pause controls, the driving buttons
// and the pause panel.
void MakeDrivingPanels(Gameplay& game, GameObject& canvas) {
    // `MakeCanvas` has to fill `game.engine0` before this call, since the first two buttons go on
    // that panel.
    const Handle<Gameplay> gameHandle = game.handle<Gameplay>();
    // `engine` shows the driving buttons again, so its control cannot sit
    // among them: it lives on the panel shown once driving can begin, with
    // the pause, and stays reachable after the engine is switched off, after
    // an opening and during a cut-scene.
    GameObject& ready = *game.engine0.get();
    MakeButton("EngineOn", &ready, Call(gameHandle, &Gameplay::engine));
    MakeButton("PauseButton", &ready, Call(gameHandle, &Gameplay::Pause));
    GameObject& buttons = Panel("DrivingButtons", &canvas);
    game.buttion = buttons.handle();
    MakeButton("EngineOff", &buttons, Call(gameHandle, &Gameplay::engine1));
    MakeButton("HornOn", &buttons, Call(gameHandle, &Gameplay::Playhorn));
    MakeButton("HornOff", &buttons, Call(gameHandle, &Gameplay::Stophorn));
    MakeButton("SteeringWheel", &buttons, Call(gameHandle, &Gameplay::Steering));
    MakeButton("TouchSteering", &buttons, Call(gameHandle, &Gameplay::Touch));

    GameObject& pausePanel = Panel("PausePanel", &canvas, false);
    game.pause = pausePanel.handle();
    MakeButton("Resume", &pausePanel, Call(gameHandle, &Gameplay::Resume));
    MakeButton("PauseRestart", &pausePanel, Call(gameHandle, &Gameplay::Restart));
    MakeButton("PauseHome", &pausePanel, Call(gameHandle, &Gameplay::home));
}

// The panels of the level's end: the loading panel that reports the score,
// the level-complete panel with the level's points and the save-problem
// notice.
void MakeEndPanels(Gameplay& game, LevelHud& hud, GameObject& canvas) {
    const Handle<Gameplay> gameHandle = game.handle<Gameplay>();
    // The score is reported by the loading panel, so every way out of the
    // finished level passes it first.
    GameObject& loading = Panel("LoadingPanel", &canvas, false);
    // Attached while the panel is still hidden, so the component is in place before the panel
    // first opens.
    AttachLoadingAds(loading);
    const Handle<GameObject> loadingHandle = loading.handle();
    // Works in two steps: the outer call fixes the operation, and the function it returns is what
    // the button keeps. That one opens the loading panel first and runs the operation after it. If
    // the panel is gone the operation still runs, so the player is not held on the finished level.
    auto throughLoading = [loadingHandle, gameHandle](void (Gameplay::*operation)()) {
        return [loadingHandle, next = Call(gameHandle, operation)] {
            if (GameObject* panel = loadingHandle.get()) {
                panel->SetActive(true);
            }
            next();
        };
    };
    GameObject& completePanel = Panel("LevelComplete", &canvas, false);
    game.complete = completePanel.handle();
    MakeButton("Next", &completePanel, throughLoading(&Gameplay::Next));
    MakeButton("Restart", &completePanel, throughLoading(&Gameplay::Restart));
    MakeButton("Home", &completePanel, throughLoading(&Gameplay::home));
    hud.completePoints = Label("LevelCompletePoints", &completePanel).handle<Text>();

    // No button is made on this notice; showing and hiding it is left to whoever holds the
    // controller's handle.
    GameObject& saveProblem = Panel("SaveProblemPanel", &canvas, false);
    game.saveProblem = saveProblem.handle();
    Label("SaveProblemText", &saveProblem,
          "Progress cannot be saved: the device is out of space. The game goes on once it can "
          "save again.");
}

// Children made later stand in front of earlier ones, so the pause and end panels come after the
// texts they have to cover.
void MakeCanvas(Gameplay& game) {
    GameObject& canvas = Panel("LevelCanvas", nullptr);
    auto& hud = canvas.AddComponent<LevelHud>();
    hud.game = game.handle<Gameplay>();
    // First, so that the texts stand on it.
    Panel("HudBar", &canvas);
    hud.level = Label("HudLevelText", &canvas).handle<Text>();
    Label("HudPointsLabel", &canvas, "Points");
    // The field `coins` belongs to the caption Points and `TotalCoins` to the caption Coins;
    // swapping them would put each number beside the wrong word.
    game.coins = Label("Coins", &canvas, "00").handle<Text>();
    Label("HudCoinsLabel", &canvas, "Coins");
    game.TotalCoins = Label("TotalCoins", &canvas, "00").handle<Text>();
    hud.checkpoints = Label("HudCheckpointsText", &canvas).handle<Text>();
    hud.goal = Label("HudGoalText", &canvas).handle<Text>();
    game.engine0 = Panel("EngineReady", &canvas, false).handle();
    game.levelanim1 = Panel("LevelIntro", &canvas, false).handle();
    game.setting = {Panel("SteeringHint", &canvas, false).handle()};
    game.Panel = Panel("CutScenePanel", &canvas, false).handle();
    MakeDrivingPanels(game, canvas);
    MakeEndPanels(game, hud, canvas);
    // The layout works on the children the canvas already has, so it has to follow the last panel
    // made. A new child also needs its place there.
    WarnUnplaced("level", LayOutLevel(canvas));
}
}  // namespace

void BuildLevelScene(Scene& /*scene*/) {
    // Resets the level's points: a second score reporter removes itself.
    Make("ScoreReporter", nullptr).AddComponent<ServerCallbacksHandler>();

    GameObject& controllerObject = Make("GameController", nullptr);
    auto& game = controllerObject.AddComponent<Gameplay>();

    auto& city = Make("City", nullptr).AddComponent<CityMap>();
    city.streets = LevelData::Streets();
    city.blocks = LevelData::Blocks();

    // The level number is read once, here, so it must be chosen before the scene is built. A
    // number outside the range of levels builds no course and leaves every entry of both marker
    // lists empty.
    TakeLevels(game, MakeLevels(Make("Poses", nullptr), LevelSelection::LevelNo));

    GameObject& rig = Make("DrivingRig", nullptr);
    rig.AddComponent<DrivingRig>();
    game.Rcc = rig.handle();

    MakeVehicles(game);
    MakePeople(game);
    game.Uts_Traffic = MakeTraffic(Make("TrafficSystem", nullptr));
    MakeEffectsAndAudio(game);
    MakeCanvas(game);
}

}  // namespace citydrive::scenes
