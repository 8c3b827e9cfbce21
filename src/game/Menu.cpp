/*
 * Serves the buttons of the main menu. PlayGame starts a timed chain: panel 1 replaces panel 0,
 * six seconds later PlayDelay opens panel 2 and hides the banners, and one second after that
 * PlayDelayAdd brings the top banner back. The steering choice goes both to Prefs and to the
 * driving rig.
 */
#include "game/Menu.h"

#include <string>

#include "core/PreferenceKeys.h"
#include "core/Settings.h"
#include "platform/base/Log.h"
#include "platform/engine/GameObject.h"
#include "platform/sdk/AdsManager.h"
#include "platform/sdk/Application.h"
#include "platform/sdk/AudioListener.h"
#include "platform/sdk/DrivingRig.h"
#include "platform/store/Prefs.h"
#include "platform/ui/Text.h"

namespace citydrive {

namespace {
constexpr double kPlayPauseSeconds = 6.0;
constexpr double kBannerBackSeconds = 1.0;
}  // namespace

void Menu::OnEnable() {
    if (Text* coins = TotalCoins.get()) {
        coins->text = std::to_string(Prefs::GetInt(PreferenceKeys::kNumCoins));
    }
    if (AdsManager* ads = AdsManager::Find()) {
        ads->ShowTopBanner();
    }
}

void Menu::PlayGame() {
    SetPanel(0, false);
    SetPanel(1, true);
    CITYDRIVE_INVOKE(PlayDelay, kPlayPauseSeconds);
}

void Menu::PlayDelay() {
    SetPanel(1, false);
    SetPanel(2, true);
    SetPanel(3, false);
    CITYDRIVE_INVOKE(PlayDelayAdd, kBannerBackSeconds);
    if (AdsManager* ads = AdsManager::Find()) {
        ads->HideBanners();
    }
}

void Menu::PlayDelayAdd() {
    if (AdsManager* ads = AdsManager::Find()) {
        ads->ShowTopBanner();
    }
}

void Menu::Steering() {
    // Gameplay writes the same key with the same values, 0 for the wheel and 1 for touch, so the
    // latest choice wins wherever it was made.
    Prefs::SetInt(PreferenceKeys::kMyControl, 0);
    DrivingRig::SetMobileController(MobileControllerType::SteeringWheel);
}

void Menu::Touch() {
    Prefs::SetInt(PreferenceKeys::kMyControl, 1);
    DrivingRig::SetMobileController(MobileControllerType::TouchScreen);
}

void Menu::SoundOff() { AudioListener::SetVolume(0.f); }

void Menu::SoundOn() { AudioListener::SetVolume(1.f); }

void Menu::MM() { Application::OpenURL(Settings::Get().moreGamesUrl); }

// The application's identifier completes this address, so the configured rateUrl must end exactly
// where the identifier begins.
void Menu::Rate() { Application::OpenURL(Settings::Get().rateUrl + Application::identifier()); }

void Menu::PP() { Application::OpenURL(Settings::Get().privacyUrl); }

void Menu::UTM() { Application::OpenURL(Settings::Get().cryptoAppUrl); }

void Menu::Quit() { Application::Quit(); }

void Menu::SetPanel(std::size_t index, bool active) {
    // The bound is tested before the read: with 3 panels, index 3 ends in the warning below.
    GameObject* panel = index < panels.size() ? panels[index].get() : nullptr;
    if (panel == nullptr) {
        Log().warn("menu: panel {} is not set in the scene", index);
        return;
    }
    panel->SetActive(active);
}

}  // namespace citydrive
