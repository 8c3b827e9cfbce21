/*
 * Looks at real screens the way a player would: a test loads a scene, lets it run for a moment,
 * draws it, and then reads back the view's items or walks the scene's objects. One group of tests
 * checks that the controls fit the window, do not overlap and answer at their own middle. The
 * other checks that captions and placeholders come from the scene, and that a popup takes over
 * from the menu behind it. Items describe the last drawing, so a test draws again after a change
 * before it looks anything up.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ViewFixture.h"
#include "game/Gameplay.h"
#include "game/LevelSelection.h"
#include "game/VehicleSelectionN.h"
#include "platform/engine/GameObject.h"
#include "platform/ui/Button.h"
#include "platform/ui/InputField.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "scenes/BuildScenes.h"
#include "view/UiLayout.h"

namespace citydrive {
namespace {

using view::UiItem;

// The cases fix the rules by example: "Button" or "Field" is dropped even before a number, so
// "LevelButton12" gives "Level 12", and words split at capitals. A name that is nothing but
// "Button" is kept, since dropping it would leave no label.
TEST(ReadableNameTest, AControlsNameBecomesItsLabel) {
    struct Case {
        const char* name;
        const char* label;
    } const cases[] = {
        {"PlayButton", "Play"},
        {"LevelButton12", "Level 12"},
        {"FirstRunEmailButton", "First Run Email"},
        {"LoginPasswordField", "Login Password"},
        {"EngineOn", "Engine On"},
        {"Next", "Next"},
        {"Button", "Button"},
        {"sound_off", "sound off"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(view::UiLayout::Readable(c.name), c.label) << c.name;
    }
}

// Items of other kinds are left out of the checks below, so a caption lying on its button does not
// count as an overlap.
bool IsControl(const UiItem& item) {
    return item.kind == UiItem::Kind::Button || item.kind == UiItem::Kind::Field ||
           item.kind == UiItem::Kind::Slider;
}

// What a person needs of every screen: each control in sight, or brought
// into sight by the wheel, and none lying over another, so each can be
// pressed.
class ReachableLayoutTest : public testing::ViewFixture {
  protected:
    // Touching the edge still counts as inside: a control at x 700 that is 100 wide ends at 800
    // and passes.
    static bool Inside(const SDL_FRect& r) {
        return r.x >= 0 && r.y >= 0 && r.x + r.w <= kWidth && r.y + r.h <= kHeight;
    }
    // Overlaps are judged on the screen as first drawn, then each control is scrolled to if needed
    // and hit at its middle. The screen must be at its top on entry, because every distance is
    // taken from that first drawing.
    void ExpectEveryControlReachable(const std::string& screen) {
        Draw();
        // A copy, so the names and rectangles stay as they were while the loop scrolls and draws
        // again.
        const std::vector<UiItem> items = view->ui();
        int controls = 0;
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (!IsControl(items[i])) {
                continue;
            }
            ++controls;
            const SDL_FRect& r = items[i].rect;
            // Starting after i compares each pair once and never a control with itself.
            for (std::size_t j = i + 1; j < items.size(); ++j) {
                if (IsControl(items[j])) {
                    EXPECT_FALSE(SDL_HasIntersectionF(&r, &items[j].rect))
                        << screen << ": " << items[i].name << " and " << items[j].name
                        << " overlap";
                }
            }
            if (!Inside(r)) {
                // Aims the control's top a third of the way down the window: one at y 600 asks for
                // a scroll of 450 and should land at 150.
                view->Scroll(r.y - kHeight / 3.0f);
                Draw();
            }
            const UiItem* shown = Drawn(items[i].name);
            // A failed ASSERT leaves only this helper; the calling test goes on to its next step.
            ASSERT_NE(shown, nullptr) << screen << ": " << items[i].name;
            EXPECT_TRUE(Inside(shown->rect)) << screen << ": " << items[i].name << " out of reach";
            // The addresses are compared, so the hit test must return this very item. A control or
            // veil lying over its middle fails here.
            EXPECT_EQ(view->ControlAt(shown->rect.x + shown->rect.w / 2,
                                      shown->rect.y + shown->rect.h / 2),
                      shown)
                << screen << ": " << items[i].name;
            // Far more than a screen's length, to end at the top again, where the rectangles in
            // the copy were measured.
            view->Scroll(-100000);
        }
        // Without this, a screen that drew no controls would pass every check above.
        EXPECT_GT(controls, 0) << screen;
    }
};

// The screens are visited in one session, each opened by a click on the one before, so the order
// of the steps matters.
TEST_F(ReachableLayoutTest, TheMenuAndItsScreens) {
    scenes::RegisterBuildScenes();
    engine->LoadNow(scenes::kMainMenuScene);
    RunFor(0.5);
    ExpectEveryControlReachable("main menu");
    ASSERT_TRUE(ClickDrawn("FirstRunEmailButton"));
    RunFor(0.5);
    ExpectEveryControlReachable("e-mail login");
    // The form is a card of its own beside the menu's controls.
    const UiItem* login = Drawn("EmailLoginScreen");
    ASSERT_NE(login, nullptr);
    EXPECT_TRUE(login->box);
    const SDL_FRect play = Drawn("PlayButton")->rect;
    EXPECT_GT(login->rect.x, play.x + play.w);
    ASSERT_TRUE(ClickDrawn("LoginSignUpButton"));
    RunFor(0.5);
    ExpectEveryControlReachable("registration");
    ASSERT_TRUE(ClickDrawn("GarageButton"));
    RunFor(0.5);
    ExpectEveryControlReachable("garage");
}

TEST_F(ReachableLayoutTest, TheLevelsPanels) {
    LoadLevel(3);
    RunFor(1.2);
    ExpectEveryControlReachable("driving");
    ASSERT_TRUE(ClickDrawn("PauseButton"));
    ExpectEveryControlReachable("paused");
    ASSERT_TRUE(ClickDrawn("Resume"));
    // The panel is switched on directly, so this check does not depend on driving the level to its
    // end.
    game->complete->SetActive(true);
    RunFor(0.1);
    ExpectEveryControlReachable("level complete");
}

// Every control a scene builds carries the words a player reads, so the
// view never has to make any up from an object's name.
class PlayerWordsTest : public testing::ViewFixture {
  protected:
    // Takes the first non-empty text among the direct children; text nested deeper is not found
    // and gives an empty caption.
    static std::string CaptionOf(const GameObject& button) {
        for (int i = 0; i < button.transform().childCount(); ++i) {
            const Text* t = button.transform().GetChild(i).gameObject().GetComponent<Text>();
            if (t != nullptr && !t->text.empty()) {
                return t->text;
            }
        }
        return "";
    }
    // Every button and field of the loaded scenes, shown or not.
    void ExpectWordsOnEveryControl(const std::string& scene) {
        int controls = 0;
        for (Scene* loaded : engine->loadedScenes()) {
            for (const auto& root : loaded->roots()) {
                // Walk does not ask whether an object is active, which is how hidden panels get
                // checked too.
                Walk(*root, [&](GameObject& o) {
                    if (o.GetComponent<Button>() != nullptr) {
                        ++controls;
                        const std::string caption = CaptionOf(o);
                        EXPECT_FALSE(caption.empty()) << scene << ": " << o.name();
                        // A caption containing "Button" would mean an object's name had been used
                        // as its words.
                        EXPECT_EQ(caption.find("Button"), std::string::npos) << o.name();
                    }
                    // A field that is not interactable takes no typing, so it is neither counted
                    // nor required to have a placeholder.
                    if (const InputField* field = o.GetComponent<InputField>();
                        field != nullptr && field->interactable) {
                        ++controls;
                        EXPECT_FALSE(field->placeholder.empty()) << scene << ": " << o.name();
                    }
                });
            }
        }
        EXPECT_GT(controls, 0) << scene;
    }
};

TEST_F(PlayerWordsTest, EveryButtonHasACaptionAndEveryFieldAPlaceholder) {
    scenes::RegisterBuildScenes();
    for (const int scene : {scenes::kMainMenuScene, scenes::kSelectionModeScene}) {
        engine->LoadNow(scene);
        RunFor(0.1);
        ExpectWordsOnEveryControl("scene " + std::to_string(scene));
    }
    LoadLevel(3);
    RunFor(0.1);
    ExpectWordsOnEveryControl("level");
}

TEST_F(PlayerWordsTest, TheViewDrawsTheScenesWordsAndNoObjectName) {
    scenes::RegisterBuildScenes();
    engine->LoadNow(scenes::kMainMenuScene);
    RunFor(0.5);
    Draw();
    ASSERT_NE(Drawn("MenuLeaderboardButton"), nullptr);
    EXPECT_EQ(Drawn("MenuLeaderboardButton")->text, "Leaderboard");
    EXPECT_EQ(Drawn("FirstRunEmailButton")->text, "Log in with e-mail");
    ASSERT_TRUE(ClickDrawn("FirstRunEmailButton"));
    RunFor(0.5);
    Draw();
    EXPECT_EQ(Drawn("LoginPasswordField")->placeholder, "Password");

    // A button the scene gives no words stays without: none are invented.
    GameObject& bare = GameObject::Create("BareSquareButton", GameObject::Find("MainMenuPanel"));
    // No Text child is added, so the drawn text must stay empty and not become something like
    // "Bare Square".
    bare.AddComponent<RectTransform>();
    bare.AddComponent<Button>();
    Draw();
    ASSERT_NE(Drawn("BareSquareButton"), nullptr);
    EXPECT_EQ(Drawn("BareSquareButton")->text, "");
}

TEST_F(PlayerWordsTest, APopupOpensInFrontOfTheDimmedMenuWithItsTitleAndEscapeClosesIt) {
    scenes::RegisterBuildScenes();
    engine->LoadNow(scenes::kMainMenuScene);
    RunFor(0.5);
    Draw();
    // Position and colour are kept by value, to compare with the same spot once the popup is open.
    const SDL_FRect play = Drawn("PlayButton")->rect;
    const SDL_FPoint playMiddle{play.x + play.w / 2, play.y + play.h / 2};
    const SDL_Color playColour = PixelAt({play.x + 3, play.y + 3});

    // Below the minimum, the cash-out button opens the progress popup.
    ASSERT_TRUE(ClickDrawn("CashOutButton"));
    RunFor(0.5);
    Draw();
    const UiItem* popup = Drawn("WithdrawPopUpPanel");
    ASSERT_NE(popup, nullptr);
    EXPECT_NEAR(popup->rect.x + popup->rect.w / 2, kWidth / 2.0f, 1.0f) << "centred";
    const UiItem* title = Drawn("WithdrawPopUpPanelTitle");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text, "Cash out");
    EXPECT_NEAR(title->rect.y, popup->rect.y + 10, 1.0f) << "at the popup's top";
    const SDL_FRect close = Drawn("WithdrawPopUpCloseButton")->rect;
    EXPECT_NEAR(close.x + close.w, popup->rect.x + popup->rect.w - 10, 1.0f) << "top right";
    EXPECT_EQ(Drawn("PlayButton")->rect.y, play.y) << "the menu beneath keeps its places";
    EXPECT_EQ(view->ControlAt(playMiddle.x, playMiddle.y), nullptr) << "beneath the veil";
    // Near needs all three channels close, so one channel moving by more than 12 is enough to
    // count as dimmed.
    EXPECT_FALSE(Near(PixelAt({play.x + 3, play.y + 3}), playColour, 12)) << "dimmed";

    // Tab goes round the popup's own controls only.
    for (int i = 0; i < 3; ++i) {
        // The close button is the popup's only stop, so each of the three presses must come round
        // to it and never reach the menu.
        Key(SDLK_TAB, true);
        Key(SDLK_TAB, false);
        ASSERT_NE(view->focus(), nullptr);
        EXPECT_EQ(view->focus()->name(), "WithdrawPopUpCloseButton");
    }

    Key(SDLK_ESCAPE, true);
    Key(SDLK_ESCAPE, false);
    RunFor(0.1);
    Draw();
    // The closed popup may be gone or merely inactive; either is accepted.
    EXPECT_FALSE(GameObject::Find("WithdrawPopUpPanel") != nullptr &&
                 GameObject::Find("WithdrawPopUpPanel")->activeInHierarchy());
    EXPECT_EQ(Drawn("WithdrawPopUpPanel"), nullptr);
    EXPECT_EQ(view->ControlAt(playMiddle.x, playMiddle.y), Drawn("PlayButton"));
}

}  // namespace
}  // namespace citydrive
