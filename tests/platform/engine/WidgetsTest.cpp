/*
 * Checks the rules by which buttons, password fields and sliders answer input. Each test adds one
 * widget to a new object, listens to its event and compares the events with the state the widget
 * shows.
 */
#include <gtest/gtest.h>

#include "platform/engine/GameObject.h"
#include "platform/ui/Button.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Slider.h"
#include "support/PlatformFixture.h"

namespace citydrive {
namespace {

class WidgetsTest : public testing::PlatformFixture {};

TEST_F(WidgetsTest, ButtonReactsOnlyWhenShownAndInteractable) {
    GameObject& panel = GameObject::Create("Panel");
    auto& button = GameObject::Create("PlayButton", &panel).AddComponent<Button>();
    int clicks = 0;
    button.onClick.AddListener([&] { ++clicks; });
    EXPECT_TRUE(button.Click());
    button.interactable = false;
    EXPECT_FALSE(button.Click());
    button.interactable = true;
    // The button itself stays active and interactable; hiding its parent is enough to make Click
    // fail.
    panel.SetActive(false);
    EXPECT_FALSE(button.Click());
    EXPECT_EQ(clicks, 1);
}

TEST_F(WidgetsTest, PasswordFieldMasksOneCharacterPerCodePoint) {
    auto& field = GameObject::Create("Password").AddComponent<InputField>();
    std::string ended;
    field.onEndEdit.AddListener([&](const std::string& t) { ended = t; });
    field.contentType = InputField::ContentType::Password;
    // Typing also ends the edit, so the listener gets the plain text. The letter with the umlaut
    // takes two bytes in UTF-8, so masking by bytes would show nine asterisks, not eight.
    field.Type("pässw0rd");
    EXPECT_EQ(field.text, "pässw0rd");
    EXPECT_EQ(field.shownText(), "********");
    EXPECT_EQ(ended, "pässw0rd");
    field.contentType = InputField::ContentType::Standard;
    EXPECT_EQ(field.shownText(), "********") << "the view changes at the next label update";
    field.ForceLabelUpdate();
    EXPECT_EQ(field.shownText(), "pässw0rd");
}

TEST_F(WidgetsTest, SliderClampsAndReportsOnlyChanges) {
    auto& slider = GameObject::Create("Volume").AddComponent<Slider>();
    int reports = 0;
    slider.onValueChanged.AddListener([&](float) { ++reports; });
    slider.SetValue(2.0f);
    // The 2.0 before was clamped to 1.0, so this sets the same value and reports nothing.
    slider.SetValue(1.0f);
    EXPECT_FLOAT_EQ(slider.value(), 1.0f);
    EXPECT_EQ(reports, 1);
}

}  // namespace
}  // namespace citydrive
