/*
 * Checks the account panel reached from the logged-in view: the name, points and Google mark it
 * shows, its buttons, and the sound toggle of the menu's controller. The shown values come from
 * the stored preferences and GameConfig, are read as the panel opens and give way to placeholders
 * once it is closed. Each test calls OpenMenu first, because that sets the account pointer the
 * later steps use.
 */
#include "account/AccountFixture.h"
#include "account/AccountInfoPopUp.h"
#include "core/PreferenceKeys.h"
#include "core/Settings.h"
#include "platform/sdk/Application.h"
#include "platform/sdk/AudioListener.h"
#include "platform/store/Prefs.h"

namespace citydrive {
namespace {

using Keys = PreferenceKeys;

class AccountPanelTest : public testing::AccountFixture {
  protected:
    // Needs OpenMenu before it. LoginWithEmailClicked reaches the logged-in view without a backend
    // call, so a test decides by its own preferences what the panel finds.
    void OpenPanel() {
        account->LoginWithEmailClicked();  // shows the logged-in view
        Click("OpenAccountPanelButton");
        ASSERT_TRUE(IsShown("AccountPanel"));
    }
};

TEST_F(AccountPanelTest, BeforeAnyLoginThePanelShowsAnEmptyNameAndZeroPoints) {
    OpenMenu();
    OpenPanel();
    EXPECT_EQ(TextOf("AccountPanelUserName"), "");
    EXPECT_EQ(TextOf("AccountPanelUserCash"), "0 Orbix points");
    EXPECT_FALSE(IsShown("AccountPanelGoogleMark"));
}

TEST_F(AccountPanelTest, ThePanelReadsItsValuesOnlyWhenItOpens) {
    OpenMenu();
    Prefs::SetString(Keys::kPlayerEmail, "ann@example.com");
    Prefs::SetInt(Keys::kNumCoins, 51234);
    GameConfig::isGoogleSignedIn = true;
    OpenPanel();
    EXPECT_EQ(TextOf("AccountPanelUserName"), "ann@example.com");
    EXPECT_EQ(TextOf("AccountPanelUserCash"), "51234 Orbix points");
    EXPECT_TRUE(IsShown("AccountPanelGoogleMark"));

    Click("AccountPanelLogoutButton");
    EXPECT_EQ(Toast(), "Logout Successfully");
    EXPECT_EQ(TextOf("AccountPanelUserName"), "ann@example.com");
    EXPECT_EQ(TextOf("AccountPanelUserCash"), "51234 Orbix points");

    Click("AccountPanelCloseButton");
    // TextOf would give "<hidden>" for a closed panel, so the component is looked up and its
    // fields are read directly.
    auto* popUp = FindObjectOfType<AccountInfoPopUp>(true);
    EXPECT_EQ(popUp->userName->text, AccountInfoPopUp::kPlaceholderEmail);
    EXPECT_EQ(popUp->userCash->text, "login to view");
    EXPECT_FALSE(popUp->google->activeSelf());
}

TEST_F(AccountPanelTest, ThePanelLoginOpensTheEmailLogin) {
    OpenMenu();
    OpenPanel();
    Click("AccountPanelLoginButton");
    EXPECT_TRUE(IsShown("EmailLoginScreen"));
    EXPECT_FALSE(IsShown("AccountPanel"));
}

TEST_F(AccountPanelTest, SoundToggleReportsTheStateAndTheSceneSwitchesIt) {
    OpenMenu();
    int on = 0;
    int off = 0;
    account->SounOnEvent.AddListener([&] { ++on; });
    account->SounOffEvent.AddListener([&] { ++off; });
    // Starting at 0.3 shows that the toggle does not restore the earlier volume: it goes from 0.3
    // to 0, then from 0 to full 1.0.
    AudioListener::SetVolume(0.3f);
    account->SoundToggle();
    EXPECT_EQ(off, 1);
    EXPECT_EQ(AudioListener::volume(), 0.0f);
    account->SoundToggle();
    EXPECT_EQ(on, 1);
    EXPECT_EQ(AudioListener::volume(), 1.0f);
}

TEST_F(AccountPanelTest, TheLinksOpenTheAddressesSetOnTheControls) {
    OpenMenu();
    OpenPanel();
    Click("AccountPanelPrivacyButton");
    Click("AccountPanelCryptoAppButton");
    EXPECT_EQ(Application::openedUrls(),
              (std::vector<std::string>{Settings::Get().privacyUrl, Settings::Get().cryptoAppUrl}));
}

}  // namespace
}  // namespace citydrive
