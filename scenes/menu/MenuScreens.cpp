/*
 * Builds the main menu's screens under a canvas and wires them to the components that run them.
 * Each builder creates panels, labels and buttons, stores handles to them in its component's
 * fields and binds clicks to its methods, so a click leads through a handle to a live component or
 * to nothing. Lists in the components are filled by position, which makes the order of the pushes
 * matter. BuildMenuScreens makes the top-level panels first, because the menu and the vehicle
 * selection keep handles to panels that are filled later.
 */
#include "scenes/menu/MenuScreens.h"

#include <fmt/format.h>

#include <string>

#include "backend/ServerCallbacksHandler.h"
#include "game/Garage.h"
#include "game/LevelSelection.h"
#include "game/Menu.h"
#include "game/VehicleSelectionN.h"
#include "platform/sdk/AdsManager.h"
#include "scenes/SceneKit.h"

namespace citydrive::scenes {

namespace {

// A click listener that reaches the component through a handle, so a
// control outliving its screen does nothing.
template <class T>
std::function<void()> Bind(T& component, void (T::*operation)()) {
    // The closure keeps this handle and the member pointer by value. Capturing `component` by
    // reference instead would leave a dangling reference once the component is destroyed.
    Handle<T> target = component.template handle<T>();
    return [target, operation] {
        if (T* live = target.get()) {
            (live->*operation)();
        }
    };
}

// A panel with a message and an Ok control.
GameObject& MessagePanel(const std::string& name, GameObject& parent, const std::string& message,
                         std::function<void()> ok) {
    // Built hidden; the component that receives the panel's handle decides when to show it. The Ok
    // click only runs `ok`, so hiding the panel again is up to that operation.
    GameObject& panel = Panel(name, &parent, false);
    Label(name + "Text", &panel, message);
    MakeButton(name + "OkButton", &panel, std::move(ok));
    return panel;
}

// Fills the menu's coin label and puts the main panel first in `menu.panels`. The garage panel
// must exist already, because its button needs a handle to it.
void BuildMainPanel(GameObject& canvas, Menu& menu, GameObject& garagePanel) {
    GameObject& main = Panel("MainMenuPanel", &canvas);
    menu.TotalCoins = Label("MenuCoinsText", &main, "0").handle<Text>();
    MakeButton("PlayButton", &main, Bind(menu, &Menu::PlayGame));
    Handle<GameObject> garage = garagePanel.handle();
    // Opens the garage by activating its panel directly, without a call to Menu. The panel is
    // built inactive, so the first click is also what starts the Garage component on it.
    MakeButton("GarageButton", &main, [garage] {
        if (GameObject* panel = garage.get()) {
            panel->SetActive(true);
        }
    });
    MakeButton("SteeringButton", &main, Bind(menu, &Menu::Steering));
    MakeButton("TouchButton", &main, Bind(menu, &Menu::Touch));
    MakeButton("SoundOffButton", &main, Bind(menu, &Menu::SoundOff));
    MakeButton("SoundOnButton", &main, Bind(menu, &Menu::SoundOn));
    MakeButton("MoreGamesButton", &main, Bind(menu, &Menu::MM));
    MakeButton("RateButton", &main, Bind(menu, &Menu::Rate));
    MakeButton("PrivacyButton", &main, Bind(menu, &Menu::PP));
    MakeButton("OtherAppButton", &main, Bind(menu, &Menu::UTM));
    MakeButton("QuitButton", &main, Bind(menu, &Menu::Quit));
    menu.panels.push_back(main.handle());
}

// Gives the selection its own panel as Garage1 and the level list as mode, so it can reach both
// screens. `levelList` may still be empty here, since only its handle is taken.
void BuildVehicleSelection(VehicleSelectionN& selection, GameObject& panel, GameObject& levelList) {
    selection.Garage1 = panel.handle();
    selection.mode = levelList.handle();
    GameObject& models = Panel("VehicleModels", &panel);
    GameObject& cards = Panel("VehicleSpecs", &panel);
    // Vehicle, Spec and VehiclePrice grow together, so one index means the same vehicle in all
    // three. Only index 0 starts visible, in the models and in the cards alike. Object names count
    // from 0 and the text from 1: v = 2 gives "VehicleSpec2" with the text "Vehicle 3".
    for (int v = 0; v < kMenuVehicleCount; ++v) {
        selection.Vehicle.push_back(
            Panel(fmt::format("VehicleModel{}", v), &models, v == 0).handle());
        GameObject& card = Panel(fmt::format("VehicleSpec{}", v), &cards, v == 0);
        Label(fmt::format("VehicleSpec{}Text", v), &card, fmt::format("Vehicle {}", v + 1));
        selection.Spec.push_back(card.handle());
        selection.VehiclePrice.push_back(kVehiclePrices[static_cast<std::size_t>(v)]);
    }
    selection.lockimg = Picture("VehicleLock", &panel, "lock").gameObject().handle();
    selection.totalCoins = Label("VehicleCoinsText", &panel, "0").handle<Text>();
    selection.price = Label("VehiclePriceText", &panel, "0").handle<Text>();
    MakeButton("VehicleLeftButton", &panel, Bind(selection, &VehicleSelectionN::Left));
    MakeButton("VehicleRightButton", &panel, Bind(selection, &VehicleSelectionN::Right));
    selection.buyButton =
        MakeButton("VehicleBuyButton", &panel, Bind(selection, &VehicleSelectionN::Buy))
            .gameObject()
            .handle();
    selection.selectButton = MakeButton("VehicleSelectButton", &panel,
                                        Bind(selection, &VehicleSelectionN::SelectVehicle))
                                 .gameObject()
                                 .handle();
    MakeButton("VehicleBackButton", &panel, Bind(selection, &VehicleSelectionN::Back));
    // Both messages share this one listener, so Ok does the same whichever of them is open.
    const auto ok = Bind(selection, &VehicleSelectionN::Ok);
    // Positions in Panel: 0 is the message about missing coins, 1 the one about the unlocked
    // vehicle. Swapping the pushes would swap the messages.
    selection.Panel.push_back(
        MessagePanel("NotEnoughCoinsPanel", panel, "Not enough coins", ok).handle());
    selection.Panel.push_back(
        MessagePanel("VehicleBoughtPanel", panel, "Vehicle unlocked", ok).handle());
}

// Makes one button per level. Each carries its level number in its own listener, while LevelButton
// keeps only the buttons that start locked.
void BuildLevelList(LevelSelection& list, GameObject& panel) {
    GameObject& buttons = Panel("LevelButtons", &panel);
    for (int level = 0; level < kLevelCount; ++level) {
        Button& button = MakeButton(fmt::format("LevelButton{}", level), &buttons);
        Handle<LevelSelection> target = list.handle<LevelSelection>();
        // `level` is captured by value, so each button keeps its own number. A reference would
        // point at a loop variable that is gone when the click comes.
        button.onClick.AddListener([target, level] {
            if (LevelSelection* live = target.get()) {
                live->SelectLevel(level);
            }
        });
        // The first level is open from the start. The list holds the others,
        // each at the position of the level before it: completing level i
        // (its key holds 1) opens the button of level i + 1.
        const bool open = level == 0;
        // Level 0 gets a lock too, only hidden, so the children have the same order on every
        // button.
        Picture(fmt::format("LevelLock{}", level), &button.gameObject(), "lock")
            .gameObject()
            .SetActive(!open);
        // After the lock: unlocking hides a level button's first child.
        Caption(button, std::to_string(level + 1));
        button.interactable = open;
        // With level 0 left out, level 3 lands at position 2, and completing level 2 opens it.
        // Pushing level 0 as well would shift every button by one.
        if (level > 0) {
            list.LevelButton.push_back(button.gameObject().handle());
        }
    }
    GameObject& loading = Panel("LevelLoadingPanel", &panel, false);
    Label("LevelLoadingText", &loading, "Loading...");
    list.loading = loading.handle();
}

// Wires the garage much like the vehicle selection, but with its own models and labels and without
// spec cards or a lock picture. Vehicle and VehiclePrice share the index of the price table.
void BuildGarage(Garage& garage, GameObject& panel) {
    GameObject& models = Panel("GarageVehicles", &panel);
    for (int v = 0; v < kMenuVehicleCount; ++v) {
        garage.Vehicle.push_back(
            Panel(fmt::format("GarageVehicle{}", v), &models, v == 0).handle());
        garage.VehiclePrice.push_back(kVehiclePrices[static_cast<std::size_t>(v)]);
    }
    garage.totalCoins = Label("GarageCashText", &panel, "0").handle<Text>();
    garage.price = Label("GaragePriceText", &panel, " ").handle<Text>();
    MakeButton("GaragePreviousButton", &panel, Bind(garage, &Garage::Prevoius));
    MakeButton("GarageNextButton", &panel, Bind(garage, &Garage::Next));
    garage.buyButton =
        MakeButton("GarageBuyButton", &panel, Bind(garage, &Garage::Buy)).gameObject().handle();
    garage.selectButton =
        MakeButton("GarageSelectButton", &panel, Bind(garage, &Garage::SelectVehicle))
            .gameObject()
            .handle();
    MakeButton("GarageBackButton", &panel, Bind(garage, &Garage::BackButtone));
    MakeButton("GarageMainMenuButton", &panel, Bind(garage, &Garage::Back));
    MakeButton("GarageClickSound", &panel, Bind(garage, &Garage::PlayClickSound));
    const auto ok = Bind(garage, &Garage::Ok);
    // Positions in Panel: 0 for missing cash, 1 for a vehicle unlocked, 2 for a vehicle selected.
    // The last is a plain panel with a text and no Ok control.
    garage.Panel.push_back(
        MessagePanel("GarageNotEnoughCashPanel", panel, "Not enough cash", ok).handle());
    garage.Panel.push_back(
        MessagePanel("GarageBoughtPanel", panel, "Vehicle unlocked", ok).handle());
    GameObject& selected = Panel("GarageSelectedPanel", &panel, false);
    Label("GarageSelectedText", &selected, "Vehicle selected");
    garage.Panel.push_back(selected.handle());
}

}  // namespace

// The canvas must outlive this call only as a scene object: what is stored from here on are
// handles, not references.
void BuildMenuScreens(GameObject& canvas) {
    // These two are objects of their own, not children of the canvas, so showing or hiding a menu
    // panel does not touch them.
    GameObject::Create("AdsManager").AddComponent<AdsManager>();
    GameObject::Create("ScoreReporter").AddComponent<ServerCallbacksHandler>();

    // The screens are built inactive so that each starts when it first opens.
    GameObject& garagePanel = Panel("GaragePanel", &canvas, false);
    GameObject& vehiclePanel = Panel("VehicleSelectionPanel", &canvas, false);
    GameObject& levelPanel = Panel("LevelSelectionPanel", &canvas, false);
    GameObject& loadingPanel = Panel("MenuLoadingPanel", &canvas, false);
    Label("MenuLoadingText", &loadingPanel, "Loading...");
    GameObject& titlePanel = Panel("MenuTitlePanel", &canvas);
    Label("MenuTitleText", &titlePanel, "City Drive");

    // Menu sits on the canvas and not on one of its panels, so hiding a panel does not deactivate
    // the component that has to show it again.
    auto& menu = canvas.AddComponent<Menu>();
    BuildMainPanel(canvas, menu, garagePanel);
    // BuildMainPanel has pushed the main panel at position 0, so loading, vehicle selection and
    // title become 1, 2 and 3. Moving that call below these lines would renumber them all. The
    // garage and level panels are not in this list.
    menu.panels.push_back(loadingPanel.handle());
    menu.panels.push_back(vehiclePanel.handle());
    menu.panels.push_back(titlePanel.handle());

    // Each component is added to a panel that is still inactive, and its builder fills the fields
    // before the panel can open. Activating a panel earlier would start its component with empty
    // lists.
    BuildVehicleSelection(vehiclePanel.AddComponent<VehicleSelectionN>(), vehiclePanel, levelPanel);
    BuildLevelList(levelPanel.AddComponent<LevelSelection>(), levelPanel);
    BuildGarage(garagePanel.AddComponent<Garage>(), garagePanel);
}

}  // namespace citydrive::scenes
