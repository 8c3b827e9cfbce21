/*
 * Drives a vehicle shop. Paging moves _index and buying changes the stored cash and ownership;
 * both then call SetVehicle, which rebuilds the price, the buttons, the balance and the visible
 * model. Cash and purchases go straight to Prefs, so no member has to be kept in step with them.
 */
#include "game/Garage.h"

#include <string>

#include "core/PreferenceKeys.h"
#include "game/VehicleScreen.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/StaticReset.h"
#include "platform/engine/Time.h"
#include "platform/sdk/Screen.h"
#include "platform/store/Prefs.h"
#include "platform/ui/Guarded.h"

namespace citydrive {

int Garage::_index = 0;

namespace {
const StaticReset resetGarage{[] { Garage::_index = 0; }};
constexpr double kDelayMenuSeconds = 3.0;
}  // namespace

using vehicle_screen::IsOwned;
using vehicle_screen::PriceOf;

void Garage::Start() {
    Time::SetTimeScale(1.f);
    Screen::targetFrameRate = 0;
    _index = 0;
    // Written at every start, so vehicle 0 counts as bought before SetVehicle first asks.
    Prefs::SetInt(PreferenceKeys::Vehicle(0), 1);
    SetVehicle();
}

void Garage::SetVehicle() {
    if (IsOwned(_index)) {
        SetText(price, " ");
        SetActive(buyButton, false);
        SetActive(selectButton, true);
    } else {
        SetText(price, std::to_string(PriceOf(VehiclePrice, _index)));
        SetActive(buyButton, true);
        SetActive(selectButton, false);
    }
    SetText(totalCoins, std::to_string(Prefs::GetInt(PreferenceKeys::kTotalCash)));
    // Every model is hidden first, because _index has already moved on and no longer tells which
    // one was visible.
    DisableAllVehicles();
    SetActive(Vehicle, _index, true);
}

void Garage::DisableAllVehicles() {
    for (int i = 0; i < VehicleCount(); ++i) {
        SetActive(Vehicle, i, false);
    }
}

void Garage::Prevoius() {
    if (_index > 0) {
        --_index;
    }
    SetVehicle();
}

void Garage::Next() {
    // With 5 vehicles the index stops at 4. With none the limit is -1 and the index stays at 0.
    if (_index < VehicleCount() - 1) {
        ++_index;
    }
    SetVehicle();
}

void Garage::Buy() {
    if (!IsOwned(_index)) {
        const int cost = PriceOf(VehiclePrice, _index);
        const int cash = Prefs::GetInt(PreferenceKeys::kTotalCash);
        // Cash equal to the cost is enough: 500 for a price of 500 buys the vehicle and leaves 0.
        if (cash < cost) {
            SetActive(Panel, 0, true);
        } else {
            Prefs::SetInt(PreferenceKeys::kTotalCash, cash - cost);
            Prefs::SetInt(PreferenceKeys::Vehicle(_index), 1);
            SetActive(Panel, 1, true);
        }
    }
    SetVehicle();
}

void Garage::Ok() {
    SetActive(Panel, 0, false);
    SetActive(Panel, 1, false);
}

void Garage::SelectVehicle() { SetActive(Panel, 2, true); }

void Garage::BackButtone() { SceneManager::LoadScene("MainMenu"); }

void Garage::Back() { SceneManager::LoadScene("Main Menu"); }

void Garage::PlayClickSound() {}

Routine Garage::DelayMenu() {
    co_await WaitForSeconds{kDelayMenuSeconds};
    SetActive(Panel, 2, true);
}

}  // namespace citydrive
