/*
 * Follows the show-password control on the login screen through clicks and through a disable and
 * re-enable of the account object. Field types show what the player sees, while isPassView decides
 * what the next click does, and the test shows the two can disagree. The recorded hooks give the
 * order of the switches.
 */
#include "account/AccountFixture.h"

namespace citydrive {
namespace {

using FieldType = InputField::ContentType;

class PasswordViewTest : public testing::AccountFixture {
  protected:
    FieldType LoginPassword() const { return account->loginPasswordInputField->contentType; }
    FieldType Again() const { return account->passInputField->contentType; }
};

TEST_F(PasswordViewTest, TheControlAlternatesAndReEnablingMasksWithoutResettingTheFlag) {
    OpenMenu();
    std::vector<std::string> hooks;
    account->PassStandardView.AddListener([&] { hooks.push_back("plain"); });
    account->PassEncryptView.AddListener([&] { hooks.push_back("masked"); });
    Click("FirstRunEmailButton");
    account->loginPasswordInputField->Type("Secret1!");
    EXPECT_EQ(LoginPassword(), FieldType::Password);
    // A set flag means the next click reveals the text; that click clears it.
    EXPECT_TRUE(account->isPassView);

    Click("LoginShowPasswordButton");
    EXPECT_EQ(LoginPassword(), FieldType::Standard);
    EXPECT_EQ(account->registerPasswordInputField->contentType, FieldType::Standard);
    EXPECT_EQ(Again(), FieldType::Password);  // the extra field is never switched
    EXPECT_EQ(account->loginPasswordInputField->shownText(), "Secret1!");
    EXPECT_EQ(TextOf("LoginShowPasswordLabel"), "Hide");
    EXPECT_FALSE(account->isPassView);

    // The screens enabled again: fields masked, flag left clear.
    account->gameObject().SetActive(false);
    account->gameObject().SetActive(true);
    Settle();
    EXPECT_EQ(LoginPassword(), FieldType::Password);
    EXPECT_FALSE(account->isPassView);

    Click("LoginShowPasswordButton");  // masks: no visible change
    EXPECT_EQ(LoginPassword(), FieldType::Password);
    Click("LoginShowPasswordButton");
    EXPECT_EQ(LoginPassword(), FieldType::Standard);
    // In order: the first click reveals, re-enabling masks, the second click masks again because
    // the flag was still clear, and the third reveals.
    EXPECT_EQ(hooks, (std::vector<std::string>{"plain", "masked", "masked", "plain"}));
}

}  // namespace
}  // namespace citydrive
