#include "game/Player.h"

#include <array>
#include <string_view>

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
constexpr float kDragHeld = 30;

// The cut-scene triggers: which `box` is switched off, which `anim` plays
// and for how long the vehicle is held.
struct CutScene {
    std::string_view tag;
    int box;
    int anim;
    double seconds;
};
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
    Prefs::SetInt(PreferenceKeys::Level(L), 1);
    if (ServerCallbacksHandler::KeepLevelScore()) {
        game.CheckSaving();
    } else {
        SceneRefs::SetActive(game.saveProblem, true, "saveProblem");
    }
}

void TakePose(GameObject& vehicle, const Gameplay::ObjectList& poses, int L,
              std::string_view listName) {
    if (GameObject* pose = SceneRefs::At(poses, L, listName)) {
        vehicle.transform().SetPosition(pose->transform().position());
        vehicle.transform().SetEulerAngles(pose->transform().eulerAngles());
    }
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
        body->isKinematic = true;
        if (auto* wheel = body->gameObject().GetComponent<TrafficWheel>()) {
            wheel->SetEnabled(false);
        }
    }
}

void Player::OnTriggerExit(Collider& other) {
    StartCoroutine(TrafficRelease(other.gameObject().handle()));
}

Routine Player::TrafficRelease(Handle<GameObject> other) {
    if (GameObject* car = other.get(); car == nullptr || !car->CompareTag("Car")) {
        co_return;
    }
    co_await WaitForSeconds{3};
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

Routine Player::TriggerSequence(Handle<GameObject> other) {
    const GameObject* touched = other.get();
    if (touched == nullptr || game.get() == nullptr) {
        co_return;
    }
    // Copied: the touched object may be gone by the time a wait ends.
    const std::string tag = touched->tag();
    const int L = LevelSelection::LevelNo;
    const int v = VehicleSelectionN::_index;
    const PassengerTable::Row* row = PassengerTable::Find(L);
    // Each wait may outlast the controller (a scene load); then stop quietly.
    auto g = [this]() -> Gameplay* { return game.get(); };
    auto vehicleObject = [this]() -> GameObject& { return gameObject(); };
    auto drag = [this](float value) {
        if (auto* body = gameObject().GetComponent<Rigidbody>()) {
            body->drag = value;
        }
    };
    auto door = [&](bool open) {
        if (Animator* animator = DoorAnimator(vehicleObject())) {
            animator->SetBool("DoorOpener", open);
        }
    };

    for (const CutScene& cut : kCutScenes) {
        if (tag != cut.tag) {
            continue;
        }
        SceneRefs::SetActive(g()->box, cut.box, false, "box");
        drag(kDragCutScene);
        SceneRefs::SetActive(g()->buttion, false, "buttion");
        SceneRefs::SetActive(g()->anim, cut.anim, true, "anim");
        SceneRefs::SetActive(g()->Rcc, false, "Rcc");
        co_await WaitForSeconds{cut.seconds};
        if (g() == nullptr) {
            co_return;
        }
        drag(kDragFree);
        SceneRefs::SetActive(g()->buttion, true, "buttion");
        SceneRefs::SetActive(g()->anim, cut.anim, false, "anim");
        SceneRefs::SetActive(g()->Rcc, true, "Rcc");
    }

    if (tag == "1level") {
        TakePose(vehicleObject(), g()->pickpos, L, "pickpos");
        door(true);
        SceneRefs::SetActive(g()->cam, v, true, "cam");
        SceneRefs::SetActive(g()->Rcc, false, "Rcc");
        SceneRefs::SetActive(g()->parking, L, false, "parking");
        drag(kDragHeld);
        SceneRefs::SetActive(g()->buttion, true, "buttion");

        if (L == 0 && row != nullptr) {
            // The pick-up of level 0 is also its finale.
            SceneRefs::SetActive(g()->bgsound, false, "bgsound");
            SceneRefs::SetActive(g()->fwsoun, true, "fwsoun");
            SceneRefs::SetActive(g()->buttion, false, "buttion");
            StartWalk(*g(), row->walkers[0]);
            StartWalk(*g(), row->walkers[1]);
            co_await WaitForSeconds{2};
            if (g() == nullptr) {
                co_return;
            }
            SceneRefs::SetActive(g()->Panel, true, "Panel");
            co_await WaitForSeconds{1};
            if (g() == nullptr) {
                co_return;
            }
            SetModel(vehicleObject(), 0, row->seatedModel, true);
            SceneRefs::SetActive(g()->Walk, row->walkHidden, false, "Walk");
            co_await WaitForSeconds{2};
            if (g() == nullptr) {
                co_return;
            }
            SceneRefs::SetActive(g()->Panel, true, "Panel");
            door(false);
            co_await WaitForSeconds{2};
            if (g() == nullptr) {
                co_return;
            }
            SceneRefs::SetActive(g()->cam, v, false, "cam");
            SceneRefs::SetActive(g()->Panel, false, "Panel");
            SceneRefs::SetActive(g()->finalcam, v, true, "finalcam");
            SceneRefs::SetActive(g()->Rcc, false, "Rcc");
            SceneRefs::SetActive(g()->fire, v, true, "fire");
            co_await WaitForSeconds{5};
            if (g() == nullptr) {
                co_return;
            }
            CompleteLevel(*g(), L);
            SceneRefs::SetActive(g()->fire, v, false, "fire");
            SceneRefs::SetActive(g()->Rcc, false, "Rcc");
            SceneRefs::SetActive(g()->cam, v, false, "cam");
            SceneRefs::SetActive(g()->complete, true, "complete");
        }

        if (L >= 2 && row != nullptr) {
            StartWalk(*g(), row->walkers[0]);
            StartWalk(*g(), row->walkers[1]);
            for (const PassengerTable::Change& change : row->pickupChanges) {
                const bool arrows = change.list == PassengerTable::ListName::arrow;
                SceneRefs::SetActive(arrows ? g()->arrow : g()->traffic, change.index, change.show,
                                     arrows ? "arrow" : "traffic");
            }
        }
        SceneRefs::SetActive(g()->cam, v, true, "cam");
        drag(kDragHeld);
        SceneRefs::SetActive(g()->buttion, false, "buttion");
        co_await WaitForSeconds{2};
        if (g() == nullptr) {
            co_return;
        }
        SceneRefs::SetActive(g()->Panel, true, "Panel");
        SceneRefs::SetActive(g()->Rcc, false, "Rcc");
        co_await WaitForSeconds{1};
        if (g() == nullptr) {
            co_return;
        }
        if (L >= 2 && row != nullptr) {
            SceneRefs::SetActive(g()->Walk, row->walkHidden, false, "Walk");
            SetModel(vehicleObject(), 0, row->seatedModel, true);
        }
        StartCoroutine(Pick());
    }

    if (tag == "2level") {
        TakePose(vehicleObject(), g()->drop1, L, "drop1");
        SceneRefs::SetActive(g()->Rcc, false, "Rcc");
        door(true);
        SceneRefs::SetActive(g()->Panel, true, "Panel");
        SceneRefs::SetActive(g()->parking1, L, false, "parking1");
        SceneRefs::SetActive(g()->cam, v, true, "cam");
        drag(kDragHeld);
        co_await WaitForSeconds{1};
        if (g() == nullptr) {
            co_return;
        }
        if (L >= 1 && row != nullptr) {
            SetModel(vehicleObject(), 0, row->dropModel, false);
            SetModel(vehicleObject(), 1, row->dropModel, true);
            SceneRefs::SetActive(g()->Passenger, row->dropShown[0], true, "Passenger");
            SceneRefs::SetActive(g()->Passenger, row->dropShown[1], true, "Passenger");
        }
        StartCoroutine(Complete());
    }
}

Routine Player::Pick() {
    co_await WaitForSeconds{1};
    Gameplay* g = game.get();
    if (g == nullptr) {
        co_return;
    }
    if (Animator* animator = DoorAnimator(gameObject())) {
        animator->SetBool("DoorOpener", false);
    }
    SceneRefs::SetActive(g->Panel, false, "Panel");
    SceneRefs::SetActive(g->cam, VehicleSelectionN::_index, false, "cam");
    SceneRefs::SetActive(g->buttion, true, "buttion");
    if (auto* body = gameObject().GetComponent<Rigidbody>()) {
        body->drag = kDragFree;
    }
    SceneRefs::SetActive(g->Rcc, true, "Rcc");
}

Routine Player::Complete() {
    const int v = VehicleSelectionN::_index;
    Gameplay* g = game.get();
    if (g == nullptr) {
        co_return;
    }
    SceneRefs::SetActive(g->buttion, false, "buttion");
    SceneRefs::SetActive(g->bgsound, false, "bgsound");
    SceneRefs::SetActive(g->fwsoun, true, "fwsoun");
    co_await WaitForSeconds{1};
    if ((g = game.get()) == nullptr) {
        co_return;
    }
    if (Animator* animator = DoorAnimator(gameObject())) {
        animator->SetBool("DoorOpener", false);
    }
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
