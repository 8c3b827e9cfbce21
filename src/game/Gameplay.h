#pragma once
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/EventHook.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Routine.h"

namespace citydrive {

class AudioSource;
class Rigidbody;
class Text;
class VehicleController;

// The controller of the level scene: sets up the chosen level and vehicle,
// hands the vehicle over after the level's opening, shows the points and
// serves the level's buttons.
class Gameplay : public Component {
  public:
    using ObjectList = std::vector<Handle<GameObject>>;

    EventHook<> steerControlls;
    EventHook<> leftrightControlls;
    Handle<AudioSource> AS;
    Handle<Text> TotalCoins;
    Handle<GameObject> buttion;
    Handle<GameObject> complete;
    Handle<GameObject> levelanim1;
    Handle<GameObject> Rcc;
    Handle<GameObject> pause;
    Handle<GameObject> engine0;
    Handle<GameObject> Panel;
    Handle<GameObject> bgsound;
    Handle<GameObject> fwsoun;
    Handle<GameObject> enginesoun;
    Handle<GameObject> environment;
    Handle<Text> coins;
    // Says that progress cannot be saved; shown while the store fails.
    Handle<GameObject> saveProblem;
    ObjectList parking;
    ObjectList Walk;
    ObjectList Player;
    ObjectList levels;
    ObjectList start_Position;
    ObjectList pickpos;
    ObjectList setting;
    ObjectList traffic;
    ObjectList arrow;
    ObjectList parking1;
    ObjectList Walk1;
    ObjectList drop1;
    ObjectList box;
    ObjectList anim;
    ObjectList control;
    ObjectList Passenger;
    ObjectList cam;
    ObjectList fire;
    ObjectList finalcam;
    ObjectList Uts_Traffic;
    float coigeter = 0;
    float coinseter = 0;

    void OnEnable() override;
    void OnDisable() override;
    void Start() override;
    void FixedUpdate() override;

    void LevelsOn();
    void UtsTraffics();
    void UtsTrafficsOn();
    Routine Delay();
    Routine level();
    Routine level16();

    void Next();
    void Restart();
    void home();
    void Pause();
    void Resume();
    void engine();
    void engine1();
    void Playhorn();
    void Stophorn();
    void Steering();
    void Touch();

    // The chosen vehicle (`Player[_index]`), its body and its driving
    // component; nullptr when the scene lacks them.
    GameObject* vehicle() const;
    Rigidbody* vehicleBody() const;
    VehicleController* vehicleController() const;
    void SetVehicleDrag(float drag) const;

    // The points display's number format: rounded, at least two digits.
    static std::string FormatPoints(float value);

    // Shows saveProblem when the store cannot save now; true when it can.
    bool CheckSaving();

  private:
    // The level begins only once the store can save: a level whose points
    // could not be kept must not be played.
    void BeginLevel();
    void WaitForSaving();
    void EnableDriving();
    void FinishOpening(const Handle<GameObject>& animation);

    // The points last shown, rounded, and their text: formatted again only
    // when the rounded value changes.
    long shownPoints_ = 0;
    std::string shownText_;
};

}  // namespace citydrive
