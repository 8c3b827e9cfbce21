/*
 * Plays a level's story as the vehicle touches trigger objects. TriggerSequence turns the tag of
 * the touched object into a list of timed steps, and PlayStory runs them in order against the
 * Gameplay controller. The last step of a pick-up starts Pick, which gives the vehicle back; that
 * of a drop-off starts Complete, which ends the level. Apart from the story, OnTriggerStay freezes
 * traffic cars in contact and OnTriggerExit lets them go after a delay.
 */
#include "game/Player.h"

#include <array>
#include <string_view>
#include <utility>
#include <vector>

#include "backend/ServerCallbacksHandler.h"
#include "core/PreferenceKeys.h"
#include "game/Gameplay.h"
#include "game/LevelSelection.h"
#include "game/PassengerTable.h"
#include "game/SceneRefs.h"
#include "game/VehicleSelectionN.h"
#include "platform/base/Log.h"
#include "platform/engine/GameObject.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/sdk/Animator.h"
#include "platform/sdk/TrafficWheel.h"
#include "platform/sdk/WaypointMover.h"
#include "platform/store/Prefs.h"

namespace citydrive {

namespace {
constexpr float kDragFree = 0;
constexpr float kDragCutScene = 5;
// The strongest hold, used while passengers get in or out; a cut-scene makes do with 5.
constexpr float kDragHeld = 30;

// The cut-scene triggers: which `box` is switched off, which `anim` plays
// and for how long the vehicle is held.
struct CutScene {
    std::string_view tag;
    int box;
    int anim;
    double seconds;
};
// The box and anim numbers are not parallel: "animation3" switches off box 3 but plays anim 4.
// Anim 3 and anim 8 do not appear here; Gameplay plays them as the openings of levels 8 and 15.
constexpr std::array<CutScene, 6> kCutScenes{{
    {"animation", 0, 0, 5},
    {"animation2", 2, 2, 6},
    {"animation3", 3, 4, 7},
    {"animation4", 4, 5, 7},
    {"animation5", 5, 6, 7},
    {"animation6", 6, 7, 7},
}};

// Child 11, then four times child 0, of the vehicle's root.
Animator* DoorAnimator(GameObject& vehicle) {
    Transform* at = &vehicle.transform();
    const std::array<int, 5> path{11, 0, 0, 0, 0};
    for (int index : path) {
        // Checked at each level of the path before going down. A vehicle with 11 children has
        // indices 0 to 10, so it fails at the first step and the caller gets nullptr.
        if (index >= at->childCount()) {
            Log().warn("vehicle {} lacks its door animator", vehicle.name());
            return nullptr;
        }
        at = &at->GetChild(index);
    }
    return at->gameObject().GetComponent<Animator>();
}

// Child k of the vehicle's child `group` (0 seated, 1 alighting models).
void SetModel(GameObject& vehicle, int group, int k, bool active) {
    Transform& root = vehicle.transform();
    // The group is tested first because the last test reads that child. A negative k, such as
    // PassengerTable::kNone, also ends in the warning.
    if (group >= root.childCount() || k < 0 || k >= root.GetChild(group).childCount()) {
        Log().warn("vehicle {} lacks passenger model {}/{}", vehicle.name(), group, k);
        return;
    }
    root.GetChild(group).GetChild(k).gameObject().SetActive(active);
}

void StartWalk(const Gameplay& game, int n) {
    GameObject* walker = SceneRefs::At(game.Passenger, n, "Passenger");
    if (walker == nullptr) {
        return;
    }
    // The mover and the animator are looked up separately, so a walker that has only one of them
    // still gets that one started.
    if (auto* mover = walker->GetComponent<WaypointMover>()) {
        mover->SetEnabled(true);
    }
    if (auto* animator = walker->GetComponent<Animator>()) {
        animator->SetBool("Manwalk", true);
    }
}

// The level is done and its points are signed and on disk in one commit,
// before the panel shows: nothing is left for the panel's buttons to lose.
void CompleteLevel(Gameplay& game, int L) {
    // The level's flag is written before KeepLevelScore runs, so it is already in place when the
    // points are kept.
    Prefs::SetInt(PreferenceKeys::Level(L), 1);
    if (ServerCallbacksHandler::KeepLevelScore()) {
        // The points are kept, but the store may still refuse the next save, so the warning is
        // brought up to date. In the other branch it is shown without asking.
        game.CheckSaving();
    } else {
        SceneRefs::SetActive(game.saveProblem, true, "saveProblem");
    }
}

void TakePose(GameObject& vehicle, const Gameplay::ObjectList& poses, int L,
              std::string_view listName) {
    // Without a pose for this level the vehicle stays where it stopped.
    if (GameObject* pose = SceneRefs::At(poses, L, listName)) {
        vehicle.transform().SetPosition(pose->transform().position());
        vehicle.transform().SetEulerAngles(pose->transform().eulerAngles());
    }
}

using Steps = std::vector<Player::StoryStep>;

void Drag(GameObject& vehicle, float value) {
    if (auto* body = vehicle.GetComponent<Rigidbody>()) {
        body->drag = value;
    }
}

void Door(GameObject& vehicle, bool open) {
    if (Animator* animator = DoorAnimator(vehicle)) {
        animator->SetBool("DoorOpener", open);
    }
}

// Holds the vehicle while the cut-scene plays, then lets it go.
void AddCutScene(Player& player, Steps& steps, const CutScene& cut) {
    // The steps run after this function has returned, so each takes its own copy of the cut-scene.
    // For "animation2" the hold begins at once and the second step ends it 6 seconds later.
    steps.push_back({0, [&player, cut](Gameplay& g) {
                         SceneRefs::SetActive(g.box, cut.box, false, "box");
                         Drag(player.gameObject(), kDragCutScene);
                         SceneRefs::SetActive(g.buttion, false, "buttion");
                         SceneRefs::SetActive(g.anim, cut.anim, true, "anim");
                         SceneRefs::SetActive(g.Rcc, false, "Rcc");
                     }});
    steps.push_back({cut.seconds, [&player, cut](Gameplay& g) {
                         Drag(player.gameObject(), kDragFree);
                         SceneRefs::SetActive(g.buttion, true, "buttion");
                         SceneRefs::SetActive(g.anim, cut.anim, false, "anim");
                         SceneRefs::SetActive(g.Rcc, true, "Rcc");
                     }});
}

// Level 0 ends at its pick-up: the passengers get in and the fireworks go off.
void AddFirstLevelFinale(Player& player, Steps& steps, const PassengerTable::Row& row) {
    // Read once and copied into the steps, so the cameras and fireworks switched on and off belong
    // to the same vehicle throughout.
    const int v = VehicleSelectionN::_index;
    // The row is held by reference and read seconds later, so the table's rows must stay in place
    // while the story runs.
    steps.push_back({0, [&row](Gameplay& g) {
                         SceneRefs::SetActive(g.bgsound, false, "bgsound");
                         SceneRefs::SetActive(g.fwsoun, true, "fwsoun");
                         SceneRefs::SetActive(g.buttion, false, "buttion");
                         StartWalk(g, row.walkers[0]);
                         StartWalk(g, row.walkers[1]);
                     }});
    // Waits count from the previous step. From the touch, the panel shows at 2 s, the passengers
    // are seated at 3 s, the door closes at 5 s, the final camera and fireworks start at 7 s and
    // the level completes at 12 s. The steps that AddPickUp appends follow from there.
    steps.push_back({2, [](Gameplay& g) { SceneRefs::SetActive(g.Panel, true, "Panel"); }});
    steps.push_back({1, [&player, &row](Gameplay& g) {
                         SetModel(player.gameObject(), 0, row.seatedModel, true);
                         SceneRefs::SetActive(g.Walk, row.walkHidden, false, "Walk");
                     }});
    steps.push_back({2, [&player](Gameplay& g) {
                         SceneRefs::SetActive(g.Panel, true, "Panel");
                         Door(player.gameObject(), false);
                     }});
    steps.push_back({2, [v](Gameplay& g) {
                         SceneRefs::SetActive(g.cam, v, false, "cam");
                         SceneRefs::SetActive(g.Panel, false, "Panel");
                         SceneRefs::SetActive(g.finalcam, v, true, "finalcam");
                         SceneRefs::SetActive(g.Rcc, false, "Rcc");
                         SceneRefs::SetActive(g.fire, v, true, "fire");
                     }});
    steps.push_back({5, [v](Gameplay& g) {
                         CompleteLevel(g, 0);
                         SceneRefs::SetActive(g.fire, v, false, "fire");
                         SceneRefs::SetActive(g.Rcc, false, "Rcc");
                         SceneRefs::SetActive(g.cam, v, false, "cam");
                         SceneRefs::SetActive(g.complete, true, "complete");
                     }});
}

// The pick-up: the vehicle parks, the passengers walk up and get in (on
// level 0 this is also the finale), then the drive goes on.
void AddPickUp(Player& player, Steps& steps) {
    const int L = LevelSelection::LevelNo;
    const int v = VehicleSelectionN::_index;
    const PassengerTable::Row* row = PassengerTable::Find(L);
    steps.push_back({0, [&player, L, v](Gameplay& g) {
                         // The vehicle is put on its exact pose before the strong drag is set, so
                         // it is held at the pick-up point and not where it touched the trigger.
                         TakePose(player.gameObject(), g.pickpos, L, "pickpos");
                         Door(player.gameObject(), true);
                         SceneRefs::SetActive(g.cam, v, true, "cam");
                         SceneRefs::SetActive(g.Rcc, false, "Rcc");
                         SceneRefs::SetActive(g.parking, L, false, "parking");
                         Drag(player.gameObject(), kDragHeld);
                         SceneRefs::SetActive(g.buttion, true, "buttion");
                     }});
    // Has to come between the parking step and the common ones, since steps run in the order in
    // which they are added.
    if (L == 0 && row != nullptr) {
        AddFirstLevelFinale(player, steps, *row);
    }
    steps.push_back({0, [&player, L, v, row](Gameplay& g) {
                         // Level 0 has already moved its passengers in the finale, and level 1
                         // moves none at its pick-up. From level 2 on the row says who walks and
                         // which arrows and traffic change.
                         if (L >= 2 && row != nullptr) {
                             StartWalk(g, row->walkers[0]);
                             StartWalk(g, row->walkers[1]);
                             for (const PassengerTable::Change& change : row->pickupChanges) {
                                 const bool arrows = change.list == PassengerTable::ListName::arrow;
                                 SceneRefs::SetActive(arrows ? g.arrow : g.traffic, change.index,
                                                      change.show, arrows ? "arrow" : "traffic");
                             }
                         }
                         SceneRefs::SetActive(g.cam, v, true, "cam");
                         Drag(player.gameObject(), kDragHeld);
                         SceneRefs::SetActive(g.buttion, false, "buttion");
                     }});
    steps.push_back({2, [](Gameplay& g) {
                         SceneRefs::SetActive(g.Panel, true, "Panel");
                         SceneRefs::SetActive(g.Rcc, false, "Rcc");
                     }});
    steps.push_back({1, [&player, L, row](Gameplay& g) {
                         if (L >= 2 && row != nullptr) {
                             SceneRefs::SetActive(g.Walk, row->walkHidden, false, "Walk");
                             SetModel(player.gameObject(), 0, row->seatedModel, true);
                         }
                         // Pick waits one more second by itself. On levels after 0 the waits are
                         // 0, 0, 2 and 1, so the vehicle is free 4 seconds after the touch.
                         player.StartCoroutine(player.Pick());
                     }});
}

// The drop-off: the vehicle parks, the passengers get out, and the level
// completes.
void AddDropOff(Player& player, Steps& steps) {
    const int L = LevelSelection::LevelNo;
    const int v = VehicleSelectionN::_index;
    const PassengerTable::Row* row = PassengerTable::Find(L);
    steps.push_back({0, [&player, L, v](Gameplay& g) {
                         TakePose(player.gameObject(), g.drop1, L, "drop1");
                         SceneRefs::SetActive(g.Rcc, false, "Rcc");
                         Door(player.gameObject(), true);
                         SceneRefs::SetActive(g.Panel, true, "Panel");
                         SceneRefs::SetActive(g.parking1, L, false, "parking1");
                         SceneRefs::SetActive(g.cam, v, true, "cam");
                         Drag(player.gameObject(), kDragHeld);
                     }});
    steps.push_back(
        {1, [&player, L, row](Gameplay& g) {
             // Level 0 ends at its pick-up and is left out here; level 1 is included, unlike at
             // the pick-up.
             if (L >= 1 && row != nullptr) {
                 // The same model number is used in both groups: the seated figure in group 0
                 // disappears as its alighting twin in group 1 appears.
                 SetModel(player.gameObject(), 0, row->dropModel, false);
                 SetModel(player.gameObject(), 1, row->dropModel, true);
                 SceneRefs::SetActive(g.Passenger, row->dropShown[0], true, "Passenger");
                 SceneRefs::SetActive(g.Passenger, row->dropShown[1], true, "Passenger");
             }
             // Complete waits 1, 1 and 5 seconds, so the level is recorded 8 seconds after the
             // vehicle touched the drop-off.
             player.StartCoroutine(player.Complete());
         }});
}

}  // namespace

void Player::OnTriggerEnter(Collider& other) {
    StartCoroutine(TriggerSequence(other.gameObject().handle()));
}

void Player::OnTriggerStay(Collider& other) {
    if (!other.gameObject().CompareTag("Car")) {
        return;
    }
    if (Rigidbody* body = other.attachedRigidbody()) {
        // A kinematic body no longer answers to forces or collisions, and without its TrafficWheel
        // the car does not drive on by itself. TrafficRelease undoes both.
        body->isKinematic = true;
        if (auto* wheel = body->gameObject().GetComponent<TrafficWheel>()) {
            wheel->SetEnabled(false);
        }
    }
}

void Player::OnTriggerExit(Collider& other) {
    StartCoroutine(TrafficRelease(other.gameObject().handle()));
}

// The handle is taken by value so that the coroutine owns a copy. A reference to the caller's
// temporary would dangle once the wait begins.
Routine Player::TrafficRelease(Handle<GameObject> other) {
    if (GameObject* car = other.get(); car == nullptr || !car->CompareTag("Car")) {
        co_return;
    }
    co_await WaitForSeconds{3};
    // The car is looked up again because it may have been destroyed during the 3 seconds; a
    // pointer kept from before the wait could be stale.
    GameObject* car = other.get();
    if (car == nullptr) {
        co_return;
    }
    if (auto* body = car->GetComponentInParent<Rigidbody>()) {
        body->isKinematic = false;
        if (auto* wheel = body->gameObject().GetComponent<TrafficWheel>()) {
            wheel->SetEnabled(true);
        }
    }
}

// Taking the steps by value keeps them and their captures alive in the coroutine across the waits.
Routine Player::PlayStory(std::vector<StoryStep> steps) {
    for (const StoryStep& step : steps) {
        // A step with no wait runs straight after the one before it, without giving up control in
        // between.
        if (step.wait > 0) {
            co_await WaitForSeconds{step.wait};
        }
        // A wait may outlast the controller (a scene load); then stop quietly.
        Gameplay* g = game.get();
        if (g == nullptr) {
            co_return;
        }
        step.act(*g);
    }
}

// Not a coroutine itself: it reads the tag and builds the whole list at once, then returns the
// routine of PlayStory. The reference to the handle is therefore not needed after the first wait.
// If the object or the controller is gone, the list stays empty and the routine ends without doing
// anything.
Routine Player::TriggerSequence(const Handle<GameObject>& other) {
    Steps steps;
    const GameObject* touched = other.get();
    if (touched != nullptr && game.get() != nullptr) {
        const std::string& tag = touched->tag();
        for (const CutScene& cut : kCutScenes) {
            // The whole tag is compared, so "animation2" does not also match "animation", and at
            // most one row applies.
            if (tag == cut.tag) {
                AddCutScene(*this, steps, cut);
            }
        }
        if (tag == "1level") {
            AddPickUp(*this, steps);
        }
        if (tag == "2level") {
            AddDropOff(*this, steps);
        }
    }
    return PlayStory(std::move(steps));
}

// Undoes the hold of the pick-up after a last second: door, panel and camera go back, the drag
// falls from 30 to 0 and the driving controls return.
Routine Player::Pick() {
    co_await WaitForSeconds{1};
    Gameplay* g = game.get();
    if (g == nullptr) {
        co_return;
    }
    Door(gameObject(), false);
    SceneRefs::SetActive(g->Panel, false, "Panel");
    SceneRefs::SetActive(g->cam, VehicleSelectionN::_index, false, "cam");
    SceneRefs::SetActive(g->buttion, true, "buttion");
    Drag(gameObject(), kDragFree);
    SceneRefs::SetActive(g->Rcc, true, "Rcc");
}

Routine Player::Complete() {
    // Kept over all the waits, so the camera switched off at the end is that of the vehicle that
    // arrived.
    const int v = VehicleSelectionN::_index;
    Gameplay* g = game.get();
    if (g == nullptr) {
        co_return;
    }
    SceneRefs::SetActive(g->buttion, false, "buttion");
    SceneRefs::SetActive(g->bgsound, false, "bgsound");
    SceneRefs::SetActive(g->fwsoun, true, "fwsoun");
    co_await WaitForSeconds{1};
    // The controller is fetched anew after each wait, because a scene change meanwhile would leave
    // the old pointer dangling.
    if ((g = game.get()) == nullptr) {
        co_return;
    }
    Door(gameObject(), false);
    co_await WaitForSeconds{1};
    if ((g = game.get()) == nullptr) {
        co_return;
    }
    SceneRefs::SetActive(g->cam, v, false, "cam");
    SceneRefs::SetActive(g->finalcam, v, true, "finalcam");
    SceneRefs::SetActive(g->Rcc, false, "Rcc");
    SceneRefs::SetActive(g->fire, v, true, "fire");
    co_await WaitForSeconds{5};
    if ((g = game.get()) == nullptr) {
        co_return;
    }
    CompleteLevel(*g, LevelSelection::LevelNo);
    SceneRefs::SetActive(g->Rcc, false, "Rcc");
    SceneRefs::SetActive(g->cam, v, false, "cam");
    SceneRefs::SetActive(g->complete, true, "complete");
    SceneRefs::SetActive(g->fire, v, false, "fire");
}

}  // namespace citydrive
