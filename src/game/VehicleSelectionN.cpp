/*
 * Runs the selection screen from two pieces of state: the static _index and the ownership flags
 * kept in Prefs. Left and Right move the index, Buy sets a flag, and each of them ends in
 * SetVehicle, which redraws the price, buttons, coins and models for the current index. Being
 * static, _index does not depend on this component's lifetime, so the choice is still there after
 * a scene change.
 */
#include "game/VehicleSelectionN.h"

#include <string>

#include "backend/ServerCallbacksHandler.h"
#include "core/PreferenceKeys.h"
#include "game/VehicleScreen.h"
#include "platform/base/Log.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/StaticReset.h"
#include "platform/engine/Time.h"
#include "platform/sdk/Screen.h"
#include "platform/store/Prefs.h"
#include "platform/ui/Guarded.h"
#include "platform/ui/Text.h"

namespace citydrive {

int VehicleSelectionN::_index = 0;

namespace {
const StaticReset resetVehicleSelectionN{[] { VehicleSelectionN::_index = 0; }};
}  // namespace

using vehicle_screen::IsOwned;
using vehicle_screen::PriceOf;

void VehicleSelectionN::Start() {
    Time::SetTimeScale(1.f);
    _index = 0;
    Screen::sleepTimeout = Screen::kNeverSleep;
    // Vehicle 0 is marked as owned before SetVehicle reads the flags, so the first page offers
    // select instead of buy.
    Prefs::SetInt(PreferenceKeys::Vehicle(0), 1);
    SetText(totalCoins, std::to_string(Prefs::GetInt(PreferenceKeys::kNumCoins)));
    SetVehicle();
}

void VehicleSelectionN::SetVehicle() {
    if (IsOwned(_index)) {
        SetText(price, "0");
        SetActive(buyButton, false);
        SetActive(lockimg, false);
        SetActive(selectButton, true);
    } else {
        // An index with no price yields INT_MAX, which is shown here and makes Buy refuse any
        // smaller balance.
        SetText(price, std::to_string(PriceOf(VehiclePrice, _index)));
        SetActive(buyButton, true);
        SetActive(lockimg, true);
        SetActive(selectButton, false);
    }
    SetText(totalCoins, std::to_string(Prefs::GetInt(PreferenceKeys::kNumCoins)));
    // The index shown before is not remembered, so everything is switched off before the current
    // entry is switched on.
    DisableAllVehicles();
    SetActive(Vehicle, _index, true);
    SetActive(Spec, _index, true);
}

void VehicleSelectionN::DisableAllVehicles() {
    for (int i = 0; i < VehicleCount(); ++i) {
        SetActive(Vehicle, i, false);
        SetActive(Spec, i, false);
    }
}

void VehicleSelectionN::Left() {
    // With 3 vehicles, Left goes from 0 to 2 and Right from 2 to 0.
    _index = _index <= 0 ? VehicleCount() - 1 : _index - 1;
    SetVehicle();
}

void VehicleSelectionN::Right() {
    _index = _index < VehicleCount() - 1 ? _index + 1 : 0;
    SetVehicle();
}

void VehicleSelectionN::Buy() {
    // An owned vehicle is not paid for twice; the page is only redrawn.
    if (IsOwned(_index)) {
        SetVehicle();
        return;
    }
    const int cost = PriceOf(VehiclePrice, _index);
    // A balance equal to the price is enough: 500 coins buy a vehicle that costs 500.
    if (Prefs::GetInt(PreferenceKeys::kNumCoins) < cost) {
        SetActive(Panel, 0, true);
        SetVehicle();
        return;
    }
    Prefs::SetInt(PreferenceKeys::Vehicle(_index), 1);
    SetActive(Panel, 1, true);
    // The balance is left alone: it changes when the backend's total is read
    // again, which includes this purchase.
    if (ServerCallbacksHandler* reporter = ServerCallbacksHandler::server.get()) {
        // The price is handed over as a negative amount, -500 for a cost of 500, before the post.
        reporter->SetGameServerPoints(-cost);
        reporter->PostMyNewScoreToServer();
    } else {
        Log().error("vehicle purchase not reported: no score reporter in the loaded scenes");
    }
    SetVehicle();
}

void VehicleSelectionN::Ok() {
    SetActive(Panel, 0, false);
    SetActive(Panel, 1, false);
}

void VehicleSelectionN::SelectVehicle() {
    SetActive(mode, true);
    SetActive(Garage1, false);
}

void VehicleSelectionN::Back() { SceneManager::LoadScene("Mainmenu"); }

}  // namespace citydrive
