/*
 * Runs the level scene from its start to the way out. Start polls until scores can be saved, then
 * BeginLevel places the vehicle and schedules three delayed calls: LevelsOn hands over the
 * driving, at once or after an opening coroutine, while UtsTraffics hides the traffic groups and
 * UtsTrafficsOn then shows those of the level. The level index is a static of LevelSelection, so
 * it outlives the scene reloads done by Next and Restart. FixedUpdate eases the displayed points
 * towards the game score, apart from that chain.
 */
#include "game/Gameplay.h"

#include <fmt/compile.h>
#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "backend/LevelInPlay.h"
#include "backend/ScoreOutbox.h"
#include "backend/ServerCallbacksHandler.h"
#include "core/PreferenceKeys.h"
#include "core/SceneIndices.h"
#include "game/LevelSelection.h"
#include "game/SceneRefs.h"
#include "game/VehicleSelectionN.h"
#include "platform/base/Log.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/Time.h"
#include "platform/physics/Rigidbody.h"
#include "platform/sdk/AdsManager.h"
#include "platform/sdk/AudioSource.h"
#include "platform/sdk/DrivingRig.h"
#include "platform/sdk/VehicleController.h"
#include "platform/store/Prefs.h"
#include "platform/ui/Text.h"

namespace citydrive {

namespace {
constexpr int kLevelCount = 50;
constexpr float kDragFree = 0;
constexpr float kDragStopped = 8;
constexpr double kSavingRetrySeconds = 1.0;

bool PlayableLevel(int level) { return level >= 0 && level < kLevelCount; }
}  // namespace

GameObject* Gameplay::vehicle() const {
    return SceneRefs::At(Player, VehicleSelectionN::_index, "Player");
}

Rigidbody* Gameplay::vehicleBody() const {
    GameObject* v = vehicle();
    return v != nullptr ? v->GetComponent<Rigidbody>() : nullptr;
}

VehicleController* Gameplay::vehicleController() const {
    GameObject* v = vehicle();
    return v != nullptr ? v->GetComponent<VehicleController>() : nullptr;
}

void Gameplay::SetVehicleDrag(float drag) const {
    if (Rigidbody* body = vehicleBody()) {
        body->drag = drag;
    }
}

// Marks the level as being played. LoadingAds reports points only while this value is set, and
// OnDisable clears it again.
void Gameplay::OnEnable() { LevelInPlay::level = LevelSelection::LevelNo; }

void Gameplay::OnDisable() { LevelInPlay::level.reset(); }

void Gameplay::Start() { WaitForSaving(); }

bool Gameplay::CheckSaving() {
    const bool saving = ScoreOutbox::CanSave();
    SceneRefs::SetActive(saveProblem, !saving, "saveProblem");
    return saving;
}

// Calls itself again every second until CheckSaving succeeds. Until then the saveProblem object
// stays up and nothing of BeginLevel has run.
void Gameplay::WaitForSaving() {
    if (!CheckSaving()) {
        CITYDRIVE_INVOKE(WaitForSaving, kSavingRetrySeconds);
        return;
    }
    BeginLevel();
}

void Gameplay::BeginLevel() {
    SceneRefs::SetActive(Rcc, false, "Rcc");
    SceneRefs::SetActive(fwsoun, false, "fwsoun");
    SceneRefs::SetActive(bgsound, true, "bgsound");

    const int L = LevelSelection::LevelNo;
    SceneRefs::SetActive(levels, L, true, "levels");
    if (GameObject* v = vehicle()) {
        v->SetActive(true);
        // Without a start pose for this level the vehicle is still switched on, but stays where
        // the scene placed it.
        if (GameObject* pose = SceneRefs::At(start_Position, L, "start_Position")) {
            v->transform().SetPosition(pose->transform().position());
            v->transform().SetEulerAngles(pose->transform().eulerAngles());
        }
    }

    CITYDRIVE_INVOKE(LevelsOn, 1.0);
    // The order of these two delays matters: all groups are hidden after 1 second and the level's
    // own are shown after 3. The other way round, the level would lose its traffic again.
    CITYDRIVE_INVOKE(UtsTraffics, 1.0);
    CITYDRIVE_INVOKE(UtsTrafficsOn, 3.0);
    if (AdsManager* ads = AdsManager::Find()) {
        ads->HideBanners();
    }
}

void Gameplay::EnableDriving() {
    SceneRefs::SetActive(Rcc, true, "Rcc");
    SceneRefs::SetActive(engine0, true, "engine0");
    if (VehicleController* controller = vehicleController()) {
        controller->SetEnabled(true);
    }
}

void Gameplay::LevelsOn() {
    CancelInvoke("LevelsOn");
    const int L = LevelSelection::LevelNo;
    // Levels 0, 8 and 15 hold the vehicle back for an opening of 7, 7 and 5 seconds. Other levels
    // from 0 to 49 hand it over at once; an index outside that range enables nothing.
    switch (L) {
        case 0:
            StartCoroutine(Delay());
            break;
        case 1:
            SceneRefs::SetActive(setting, 0, true, "setting");
            EnableDriving();
            break;
        case 8:
            SceneRefs::SetActive(anim, 3, true, "anim");
            SceneRefs::SetActive(buttion, false, "buttion");
            StartCoroutine(level());
            break;
        case 15:
            SceneRefs::SetActive(anim, 8, true, "anim");
            SceneRefs::SetActive(buttion, false, "buttion");
            StartCoroutine(level16());
            break;
        case 16:
            EnableDriving();
            SceneRefs::SetActive(Uts_Traffic, 16, false, "Uts_Traffic");
            break;
        default:
            if (PlayableLevel(L)) {
                EnableDriving();
            }
            break;
    }
}

// Ends an opening: does what EnableDriving does and hides the animation as well. It leaves buttion
// hidden; engine() is one place that shows it again.
void Gameplay::FinishOpening(const Handle<GameObject>& animation) {
    SceneRefs::SetActive(Rcc, true, "Rcc");
    if (VehicleController* controller = vehicleController()) {
        controller->SetEnabled(true);
    }
    SceneRefs::SetActive(animation, false, "opening animation");
    SceneRefs::SetActive(engine0, true, "engine0");
}

Routine Gameplay::Delay() {
    SceneRefs::SetActive(engine0, false, "engine0");
    SceneRefs::SetActive(levelanim1, true, "levelanim1");
    SceneRefs::SetActive(buttion, false, "buttion");
    co_await WaitForSeconds{7};
    FinishOpening(levelanim1);
}

Routine Gameplay::level() {
    co_await WaitForSeconds{7};
    // An anim list with fewer than four entries yields an empty handle here instead of a read past
    // its end.
    FinishOpening(anim.size() > 3 ? anim[3] : Handle<GameObject>{});
}

Routine Gameplay::level16() {
    co_await WaitForSeconds{5};
    FinishOpening(anim.size() > 8 ? anim[8] : Handle<GameObject>{});
}

void Gameplay::UtsTraffics() {
    for (int i = 0; i < kLevelCount; ++i) {
        SceneRefs::SetActive(Uts_Traffic, i, false, "Uts_Traffic");
    }
}

void Gameplay::UtsTrafficsOn() {
    const int L = LevelSelection::LevelNo;
    // The level's own group comes on first and the switch then corrects the result: level 33 ends
    // with groups 33 and 37 shown, level 16 with its group hidden again.
    SceneRefs::SetActive(Uts_Traffic, L, true, "Uts_Traffic");
    // Levels that share a group of another part of the city.
    switch (L) {
        case 16:
            SceneRefs::SetActive(Uts_Traffic, 16, false, "Uts_Traffic");
            break;
        case 33:
            SceneRefs::SetActive(Uts_Traffic, 37, true, "Uts_Traffic");
            break;
        case 44:
            SceneRefs::SetActive(Uts_Traffic, 45, true, "Uts_Traffic");
            break;
        case 46:
            SceneRefs::SetActive(Uts_Traffic, 50, true, "Uts_Traffic");
            break;
        case 47:
            SceneRefs::SetActive(Uts_Traffic, 51, true, "Uts_Traffic");
            break;
        case 49:
            SceneRefs::SetActive(Uts_Traffic, 52, true, "Uts_Traffic");
            break;
        default:
            break;
    }
}

// The sign is written apart from the padded number because the width of 2 would otherwise count
// the minus: -5 becomes "-05" and 7 becomes "07".
std::string Gameplay::FormatPoints(float value) {
    const long rounded = std::lround(value);
    // Formats compiled once: the points are shown again every fixed step.
    return rounded < 0 ? fmt::format(FMT_COMPILE("-{:02d}"), -rounded)
                       : fmt::format(FMT_COMPILE("{:02d}"), rounded);
}

void Gameplay::FixedUpdate() {
    // Moves the shown value a fraction of the remaining distance at each step. With a step of 0.02
    // s the factor is 0.04, so a display at 0 with a target of 100 goes to 4, then to 7.84. The
    // clamp keeps a step longer than half a second from overshooting the target.
    const float factor = std::clamp(2.0f * Time::deltaTime(), 0.0f, 1.0f);
    coinseter = coinseter + (coigeter - coinseter) * factor;
    // The target is refreshed after the easing, so a new score starts to move the display one step
    // later.
    coigeter = static_cast<float>(ServerCallbacksHandler::gameScore);
    if (const long rounded = std::lround(coinseter);
        shownText_.empty() || rounded != shownPoints_) {
        shownPoints_ = rounded;
        shownText_ = FormatPoints(coinseter);
    }
    for (const Handle<Text>* shown : {&coins, &TotalCoins}) {
        // Comparing with the text on screen avoids needless writes, yet restores the points if
        // something else has changed that text.
        if (Text* text = shown->get(); text != nullptr && text->text != shownText_) {
            text->text = shownText_;
        }
    }
}

void Gameplay::Next() {
    // With 50 entries, level 48 moves on to 49, and level 49 leads to the selection scene. The
    // size is cast before the subtraction, so an empty list gives -1 and not a huge unsigned
    // number.
    if (LevelSelection::LevelNo < static_cast<int>(levels.size()) - 1) {
        LevelSelection::LevelNo = LevelSelection::LevelNo + 1;
        SceneManager::LoadScene(SceneManager::GetActiveScene().buildIndex());
    } else {
        SceneManager::LoadScene("SelectionMode");
    }
    if (AdsManager* ads = AdsManager::Find()) {
        ads->HideTopBanner();
    }
}

void Gameplay::Restart() {
    // LevelNo is left alone, so the reloaded scene sets up the same level.
    SceneManager::LoadScene(SceneManager::GetActiveScene().buildIndex());
    if (AdsManager* ads = AdsManager::Find()) {
        ads->HideTopBanner();
    }
}

void Gameplay::home() { SceneManager::LoadScene(kMainMenuScene); }

// Holds the vehicle by drag and leaves the time scale as it is; Resume sets the drag back to 0.
void Gameplay::Pause() {
    SetVehicleDrag(kDragStopped);
    SceneRefs::SetActive(pause, true, "pause");
}

void Gameplay::Resume() {
    SetVehicleDrag(kDragFree);
    SceneRefs::SetActive(pause, false, "pause");
    if (AdsManager* ads = AdsManager::Find()) {
        ads->HideTopBanner();
    }
}

void Gameplay::engine() {
    SceneRefs::SetActive(enginesoun, true, "enginesoun");
    SceneRefs::SetActive(buttion, true, "buttion");
    SetVehicleDrag(kDragFree);
}

// Reverses engine(): the buttons and the engine sound go off, and the drag rises from 0 to 8.
void Gameplay::engine1() {
    SceneRefs::SetActive(buttion, false, "buttion");
    SceneRefs::SetActive(enginesoun, false, "enginesoun");
    SetVehicleDrag(kDragStopped);
}

void Gameplay::Playhorn() {
    if (AudioSource* horn = AS.get()) {
        horn->Play();
    }
}

void Gameplay::Stophorn() {
    if (AudioSource* horn = AS.get()) {
        horn->Stop();
    }
}

// Stores 0 for the wheel, where Touch stores 1, and switches the rig before the hook runs, so its
// listeners find the new controller type already set.
void Gameplay::Steering() {
    Prefs::SetInt(PreferenceKeys::kMyControl, 0);
    DrivingRig::SetMobileController(MobileControllerType::SteeringWheel);
    steerControlls.Invoke();
}

void Gameplay::Touch() {
    Prefs::SetInt(PreferenceKeys::kMyControl, 1);
    DrivingRig::SetMobileController(MobileControllerType::TouchScreen);
    leftrightControlls.Invoke();
}

}  // namespace citydrive
