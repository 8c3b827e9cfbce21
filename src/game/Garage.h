#pragma once
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"

namespace citydrive {

class GameObject;
class Text;

// A self-contained garage: pages through the vehicles (stopping at the
// ends) and buys them from its own local balance; it reports nothing.
class Garage : public Component {
  public:
    // The vehicle shown here; nothing outside the garage reads it.
    static int _index;

    // 0 not-enough-coins panel, 1 vehicle-bought panel, 2 shown after selecting.
    std::vector<Handle<GameObject>> Panel;
    std::vector<Handle<GameObject>> Vehicle;
    std::vector<int> VehiclePrice;
    Handle<GameObject> buyButton;
    Handle<GameObject> selectButton;
    Handle<Text> totalCoins;
    Handle<Text> price;

    void Start() override;

    void Prevoius();
    void Next();
    void Buy();
    void Ok();
    void SelectVehicle();
    void BackButtone();
    void Back();
    void PlayClickSound();

    // Waits 3 seconds, then shows Panel[2].
    Routine DelayMenu();

  private:
    void SetVehicle();
    void DisableAllVehicles();
    int VehicleCount() const { return static_cast<int>(Vehicle.size()); }
};

}  // namespace citydrive
