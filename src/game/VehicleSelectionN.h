#pragma once
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"

namespace citydrive {

class GameObject;
class Text;

// The vehicle selection: pages through the vehicles (wrapping around), buys
// a locked one with the backend's coin balance and picks the one to drive.
class VehicleSelectionN : public Component {
  public:
    // The vehicle shown and chosen; the level scene uses it.
    static int _index;

    // 0 not-enough-coins panel, 1 vehicle-bought panel.
    std::vector<Handle<GameObject>> Panel;
    std::vector<Handle<GameObject>> Vehicle;
    std::vector<Handle<GameObject>> Spec;
    std::vector<int> VehiclePrice;
    Handle<GameObject> buyButton;
    Handle<GameObject> selectButton;
    Handle<GameObject> lockimg;
    Handle<GameObject> mode;
    Handle<GameObject> Garage1;
    Handle<Text> totalCoins;
    Handle<Text> price;

    void Start() override;

    void Left();
    void Right();
    void Buy();
    void Ok();
    void SelectVehicle();
    void Back();

  private:
    void SetVehicle();
    void DisableAllVehicles();
    int VehicleCount() const { return static_cast<int>(Vehicle.size()); }
};

}  // namespace citydrive
