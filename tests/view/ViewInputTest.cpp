/*
 * Tests mouse, wheel, keyboard and text input from end to end: SDL events go in, and the widgets'
 * values, the vehicle controller's inputs or the drawn picture are checked. The first tests use a
 * small screen built here with known positions, the next ones a loaded level. The last ones let a
 * simulated driver steer whole levels with key events until the level-complete panel shows. Clicks
 * are aimed at the last drawing, and driving keys reach the vehicle only when a frame runs.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "ViewFixture.h"
#include "backend/ServerCallbacksHandler.h"
#include "game/Chakpoint.h"
#include "game/Gameplay.h"
#include "game/LevelSelection.h"
#include "game/VehicleSelectionN.h"
#include "platform/engine/GameObject.h"
#include "platform/physics/Rigidbody.h"
#include "platform/sdk/VehicleController.h"
#include "platform/ui/Slider.h"
#include "scenes/BuildScenes.h"
#include "scenes/LevelData.h"
#include "scenes/SceneKit.h"
#include "scenes/ScreenLayout.h"

namespace citydrive {
namespace {

// The fill looked for on the second button, which is placed in the Primary style. HoldsColour
// allows 40 per channel, so a red from 12 to 92 still matches.
constexpr SDL_Color kButtonBlue{52, 110, 220, 255};
// The colour of typed letters, searched for with the same allowance.
constexpr SDL_Color kInk{20, 20, 28, 255};

// A screen of our own: two buttons, a field, a password field, a slider.
class ScreenInputTest : public testing::ViewFixture {
  protected:
    // The base fixture is complete by now, so engine and view can be used. The handlers only
    // count, which lets a test tell one press from two.
    ScreenInputTest() {
        GameObject& canvas = scenes::Panel("TestCanvas", nullptr);
        GameObject& panel = scenes::Panel("TestPanel", &canvas);
        scenes::MakeButton("FirstButton", &panel, [this] { ++first; });
        second = &scenes::MakeButton("SecondButton", &panel, [this] { ++pressedSecond; });
        name = &scenes::Field("NameField", &panel);
        secret = &scenes::Field("SecretField", &panel, InputField::ContentType::Password);
        GameObject& sliderObject = GameObject::Create("VolumeSlider", &panel);
        slider = &sliderObject.AddComponent<Slider>();
        slider->minValue = 0;
        slider->maxValue = 10;
        // Where the screen puts them: one below the other.
        using scenes::Pin;
        scenes::Place(panel, Pin::Fill, 0, 0, 0, 0);
        // The first button's reference was not kept, so it is reached through canvas, panel and
        // first child. It must therefore stay the first thing made on the panel.
        scenes::Place(canvas.transform().GetChild(0).GetChild(0).gameObject(), Pin::TopLeft, 40,
                      -40, 240, 44);
        // Rows start 60 apart and these are 44 high, which leaves a gap of 16 between them.
        scenes::Place(second->gameObject(), Pin::TopLeft, 40, -100, 240, 44,
                      scenes::Style::Primary);
        scenes::Place(name->gameObject(), Pin::TopLeft, 40, -160, 400, 44);
        scenes::Place(secret->gameObject(), Pin::TopLeft, 40, -220, 400, 44);
        scenes::Place(sliderObject, Pin::TopLeft, 40, -280, 300, 40);
        // The view observes the new objects in a frame and then draws them, so each test can look
        // up items straight away.
        Frame();
        Draw();
    }
    // When the object is not drawn, the failure is recorded and a point outside the picture is
    // returned, so a following click does not press some other control.
    SDL_FPoint Middle(const std::string& object) {
        const view::UiItem* item = Drawn(object);
        EXPECT_NE(item, nullptr) << object << " is not drawn";
        return item != nullptr
                   ? SDL_FPoint{item->rect.x + item->rect.w / 2, item->rect.y + item->rect.h / 2}
                   : SDL_FPoint{-1, -1};
    }

    int first = 0;
    int pressedSecond = 0;
    Button* second = nullptr;
    InputField* name = nullptr;
    InputField* secret = nullptr;
    Slider* slider = nullptr;
};

TEST_F(ScreenInputTest, AButtonPressedAtItsDrawnRectangleRunsItsHandler) {
    const view::UiItem* drawn = Drawn("SecondButton");
    ASSERT_NE(drawn, nullptr);
    EXPECT_TRUE(HoldsColour(drawn->rect, kButtonBlue))
        << "the button is on the picture where the view says";
    const SDL_FPoint at = Middle("SecondButton");
    // A pointer movement alone sets the hover; the Draw after it brings the mark into the items.
    Mouse(SDL_MOUSEMOTION, at.x, at.y);
    Draw();
    EXPECT_TRUE(Drawn("SecondButton")->hovered) << "the button under the pointer is told apart";
    EXPECT_FALSE(Drawn("FirstButton")->hovered);
    Click(at.x, at.y);
    EXPECT_EQ(pressedSecond, 1);
    EXPECT_EQ(first, 0);

    // Beside every control: nothing runs.
    Click(2, 2);
    // Still the one press from before: the sum would be 2 if the click on empty space had run
    // either handler.
    EXPECT_EQ(pressedSecond + first, 1);
    // Pressed on one button and released on the other: no click, as on a phone.
    const SDL_FPoint other = Middle("FirstButton");
    Mouse(SDL_MOUSEBUTTONDOWN, other.x, other.y);
    Mouse(SDL_MOUSEBUTTONUP, at.x, at.y);
    EXPECT_EQ(pressedSecond + first, 1);
    // A button the scene made not interactable stays still.
    second->interactable = false;
    // Drawn again so that the item shows the button's new state before it is clicked.
    Draw();
    Click(at.x, at.y);
    EXPECT_EQ(pressedSecond, 1);
    EXPECT_FALSE(Drawn("SecondButton")->enabled);
}

TEST_F(ScreenInputTest, TypingIntoTheFocusedFieldChangesItsText) {
    std::string changed;
    // Both listeners write into locals of this test, so the field must not be edited after the
    // body returns.
    name->onValueChanged.AddListener([&](const std::string& text) { changed = text; });
    std::string ended;
    name->onEndEdit.AddListener([&](const std::string& text) { ended = text; });
    Type("ignored");  // no field has the keyboard yet
    EXPECT_EQ(name->text, "");

    const SDL_FPoint at = Middle("NameField");
    Click(at.x, at.y);
    Type("Ann");
    Type("é");
    EXPECT_EQ(name->text, "Anné");
    EXPECT_EQ(changed, "Anné");
    // The é takes two bytes in UTF-8; removing a single byte would leave a broken letter behind.
    Key(SDLK_BACKSPACE, true);
    Key(SDLK_BACKSPACE, false);
    EXPECT_EQ(name->text, "Ann") << "backspace takes a whole letter";
    Draw();
    EXPECT_EQ(Drawn("NameField")->text, "Ann");
    EXPECT_TRUE(Drawn("NameField")->focused);
    EXPECT_TRUE(HoldsColour(Drawn("NameField")->rect, kInk)) << "the letters are on the picture";
    // Return ends the edit, which hands the text to onEndEdit and takes the keyboard away from
    // this field.
    Key(SDLK_RETURN, true);
    EXPECT_EQ(ended, "Ann");
    Type("x");
    EXPECT_EQ(name->text, "Ann") << "after Return the field no longer has the keyboard";
}

TEST_F(ScreenInputTest, TabAndEnterGoFromControlToControlAndEnterPressesAButton) {
    // Builds its own event because Key cannot hold Shift, and draws afterwards so that the focused
    // marks in the items are current.
    auto tab = [this](bool back = false) {
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        event.key.type = SDL_KEYDOWN;
        event.key.keysym.sym = SDLK_TAB;
        event.key.keysym.mod = back ? KMOD_LSHIFT : KMOD_NONE;
        input.Feed(*engine, event);
        Draw();
    };
    // Gives an empty name when nothing has the focus, so a comparison fails instead of reading
    // through null.
    auto focused = [this] { return view->focus() != nullptr ? view->focus()->name() : ""; };
    // In the order the screen shows them; the slider is not a stop.
    tab();
    EXPECT_EQ(focused(), "FirstButton");
    EXPECT_TRUE(Drawn("FirstButton")->focused) << "the focused button is told apart";
    tab();
    EXPECT_EQ(focused(), "SecondButton");
    // Down and up together must count as one press, which the exact count of 1 below checks.
    Key(SDLK_RETURN, true);
    Key(SDLK_RETURN, false);
    EXPECT_EQ(pressedSecond, 1) << "Enter presses the focused button";
    tab();
    EXPECT_EQ(focused(), "NameField");
    Type("Bo");
    EXPECT_EQ(name->text, "Bo");
    Key(SDLK_RETURN, true);
    EXPECT_EQ(focused(), "SecretField") << "Enter in a field goes on to the next";
    Type("x");
    EXPECT_EQ(secret->text, "x");
    tab(true);
    EXPECT_EQ(focused(), "NameField") << "Shift+Tab goes back";
    // From NameField the three steps back are SecondButton, FirstButton and then, past the start,
    // SecretField.
    tab(true);
    tab(true);
    tab(true);
    EXPECT_EQ(focused(), "SecretField") << "round from the first to the last";
    // The first button had the focus twice but was never pressed: focus alone runs no handler.
    EXPECT_EQ(first, 0);
}

TEST_F(ScreenInputTest, APasswordFieldShowsItsMask) {
    const SDL_FPoint at = Middle("SecretField");
    Click(at.x, at.y);
    Type("pässw0rd");
    Draw();
    EXPECT_EQ(secret->text, "pässw0rd");
    // Eight stars for eight letters, although the ä makes the text nine bytes long: the mask
    // counts letters.
    EXPECT_EQ(Drawn("SecretField")->text, "********");
    // Clicking another field moves the keyboard there.
    const SDL_FPoint nameAt = Middle("NameField");
    Click(nameAt.x, nameAt.y);
    Type("Bo");
    EXPECT_EQ(secret->text, "pässw0rd");
    EXPECT_EQ(name->text, "Bo");
}

TEST_F(ScreenInputTest, KeysTypedIntoAFieldDoNotDrive) {
    const SDL_FPoint at = Middle("NameField");
    Click(at.x, at.y);
    // SDL reports a typed letter as a key press and as text. Only the text may reach the field, or
    // it would read "ww".
    Key(SDLK_w, true);
    Type("w");
    EXPECT_EQ(name->text, "w");
}

TEST_F(ScreenInputTest, DraggingASliderMovesItsValue) {
    const view::UiItem* drawn = Drawn("VolumeSlider");
    ASSERT_NE(drawn, nullptr);
    const SDL_FRect r = drawn->rect;
    // The slider runs from 0 to 10, so three quarters along its width is 7.5. The allowance of 0.2
    // equals 6 of its 300 pixels.
    Mouse(SDL_MOUSEBUTTONDOWN, r.x + r.w * 0.75f, r.y + r.h / 2);
    EXPECT_NEAR(slider->value(), 7.5, 0.2);
    Mouse(SDL_MOUSEMOTION, r.x + r.w * 0.25f, r.y + r.h / 2);
    EXPECT_NEAR(slider->value(), 2.5, 0.2);
    // Two widths beyond the right end with the button still held: the drag goes on, but the value
    // is held at the maximum.
    Mouse(SDL_MOUSEMOTION, r.x + r.w * 3, r.y);
    EXPECT_FLOAT_EQ(slider->value(), 10) << "held past its end, the slider stops there";
    Mouse(SDL_MOUSEBUTTONUP, r.x + r.w * 3, r.y);
    // This is the left end, so a drag still going on would pull the value down to 0.
    Mouse(SDL_MOUSEMOTION, r.x, r.y);
    EXPECT_FLOAT_EQ(slider->value(), 10) << "released, the pointer leaves it alone";
    Draw();
    // Fill is the share of the range: 10 out of 0 to 10 gives 1.
    EXPECT_FLOAT_EQ(Drawn("VolumeSlider")->fill, 1.0f);
}

TEST_F(ScreenInputTest, TheWheelScrollsAScreenTallerThanTheWindow) {
    GameObject& list = scenes::Panel("LongList", GameObject::Find("TestPanel"));
    scenes::Place(list, scenes::Pin::TopRight, -40, -40, 400, 600);
    int last = 0;
    for (int i = 0; i < 80; ++i) {
        // The row's number is captured by value and the result by reference, so each row reports
        // itself into the same variable.
        Button& row =
            scenes::MakeButton("Row" + std::to_string(i), &list, [&last, i] { last = i; });
        // Rows are 50 apart, which puts the last one 3950 below the first, far beyond a window 450
        // high.
        scenes::Place(row.gameObject(), scenes::Pin::Band, 0, -50.0f * static_cast<float>(i), 0,
                      44);
    }
    Frame();
    Draw();
    const view::UiItem* bottom = Drawn("Row79");
    ASSERT_NE(bottom, nullptr);
    ASSERT_GT(bottom->rect.y, kHeight) << "the last row starts below the window";
    // Stops as soon as the row's lower edge is in the window. The limit of 100 turns makes a view
    // that does not scroll fail at the check below and not loop for ever.
    for (int turn = 0; turn < 100 && Drawn("Row79")->rect.y + Drawn("Row79")->rect.h > kHeight;
         ++turn) {
        SDL_Event wheel{};
        wheel.type = SDL_MOUSEWHEEL;
        wheel.wheel.y = -1;  // towards the person: further down
        input.Feed(*engine, wheel);
        Draw();
    }
    const SDL_FRect r = Drawn("Row79")->rect;
    ASSERT_LE(r.y + r.h, kHeight);
    Click(r.x + r.w / 2, r.y + r.h / 2);
    EXPECT_EQ(last, 79);
    // Scrolled back past the top, the screen stops at its beginning.
    for (int turn = 0; turn < 200; ++turn) {
        SDL_Event wheel{};
        wheel.type = SDL_MOUSEWHEEL;
        wheel.wheel.y = 1;
        input.Feed(*engine, wheel);
    }
    Draw();
    EXPECT_GE(Drawn("TestPanel")->rect.y, 0);
    EXPECT_LT(Drawn("TestPanel")->rect.y, 40);
}

class LevelInputTest : public testing::ViewFixture {
  protected:
    // An empty handle counts as not shown, and so does an object whose parent is inactive.
    static bool Shown(const Handle<GameObject>& o) {
        return o.get() != nullptr && o->activeInHierarchy();
    }
};

TEST_F(LevelInputTest, TheLevelsButtonsWorkWithTheMouseAndEscapePauses) {
    LoadLevel(3);
    RunFor(1.2);
    ASSERT_TRUE(ClickDrawn("EngineOff"));
    // EngineOff hides this object and EngineOn brings it back, so both directions are checked
    // through it.
    EXPECT_FALSE(Shown(game->buttion));
    ASSERT_TRUE(ClickDrawn("EngineOn")) << "the engine control is still drawn";
    EXPECT_TRUE(Shown(game->buttion));
    ASSERT_TRUE(ClickDrawn("PauseButton"));
    EXPECT_TRUE(Shown(game->pause));
    ASSERT_TRUE(ClickDrawn("Resume"));
    EXPECT_FALSE(Shown(game->pause));

    Key(SDLK_ESCAPE, true);
    Key(SDLK_ESCAPE, false);
    // The same key opens and closes the pause panel. The body's drag goes with it: 8 while paused,
    // 0 after.
    EXPECT_TRUE(Shown(game->pause));
    EXPECT_EQ(game->vehicleBody()->drag, 8);
    Key(SDLK_ESCAPE, true);
    EXPECT_FALSE(Shown(game->pause));
    EXPECT_EQ(game->vehicleBody()->drag, 0);
}

TEST_F(LevelInputTest, ArrowsAndWasdSetTheVehicleControllersInputs) {
    LoadLevel(3);
    RunFor(1.2);
    VehicleController& controller = *game->vehicleController();
    struct Case {
        SDL_Keycode key;
        float throttle, brake, steer;
    } const cases[] = {
        {SDLK_UP, 1, 0, 0},    {SDLK_w, 1, 0, 0},  {SDLK_DOWN, 0, 1, 0},  {SDLK_s, 0, 1, 0},
        {SDLK_LEFT, 0, 0, -1}, {SDLK_a, 0, 0, -1}, {SDLK_RIGHT, 0, 0, 1}, {SDLK_d, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(SDL_GetKeyName(c.key));
        // The controller's inputs are read only after a Frame, because that is where the held keys
        // are applied to the vehicle.
        Key(c.key, true);
        Frame();
        EXPECT_EQ(controller.throttleInput, c.throttle);
        EXPECT_EQ(controller.brakeInput, c.brake);
        EXPECT_EQ(controller.steerInput, c.steer);
        Key(c.key, false);
        Frame();
        // Steering is taken without its sign; otherwise a leftover steer of -1 and a throttle of 1
        // would add up to 0 and pass.
        EXPECT_EQ(
            controller.throttleInput + controller.brakeInput + std::fabs(controller.steerInput), 0);
    }
    Key(SDLK_LEFT, true);
    Key(SDLK_RIGHT, true);
    Frame();
    EXPECT_EQ(controller.steerInput, 0) << "both ways at once cancel out";
}

// A person at the keyboard: looks at where the next place of the route is
// drawn and holds the keys that take the vehicle there. Only key events
// reach the game.
class KeyboardDriver {
  public:
    // The keys for this moment, pressed and released as events.
    template <class KeyFn>
    void Decide(const Gameplay& game, const GameObject* target, KeyFn key) {
        // All four start released, so without a target or a controller the driver lets go of every
        // key.
        bool up = false, down = false, left = false, right = false;
        const VehicleController* controller = game.vehicleController();
        if (target != nullptr && controller != nullptr) {
            const Transform& car = controller->transform();
            const Vector3 to = target->transform().position() - car.position();
            // Brings the turn into the range from -180 to 180, so the car takes the shorter way
            // round. With the target at 10 and the car at 350, 200 remains after adding 540, and
            // the result is 20, a small turn to the right.
            float diff =
                std::fmod(DirectionToHeading(to) - car.eulerAngles().y + 540.0f, 360.0f) - 180.0f;
            // Within 4 degrees of the target neither key is held, which keeps the car from
            // twitching left and right.
            right = diff > 4;
            left = diff < -4;
            // The sharper the turn, the slower the drive: a difference of 60 wants 4, one of 20
            // wants 8, and one of 10 wants 14.
            const float wanted =
                std::fabs(diff) > 45 ? 4.0f : (std::fabs(diff) > 15 ? 8.0f : 14.0f);
            up = controller->speed() < wanted;
            // The gap of 2 keeps throttle and brake apart: when 8 is wanted, it speeds up below 8,
            // brakes above 10 and coasts between.
            down = controller->speed() > wanted + 2;
        }
        Hold(SDLK_UP, up, key);
        Hold(SDLK_DOWN, down, key);
        Hold(SDLK_LEFT, left, key);
        Hold(SDLK_RIGHT, right, key);
    }

  private:
    template <class KeyFn>
    void Hold(SDL_Keycode k, bool held, KeyFn key) {
        // Each key has its own slot. Any key other than the first three falls into the last one,
        // so this works only for the four arrows.
        bool& now = held_[k == SDLK_UP ? 0 : k == SDLK_DOWN ? 1 : k == SDLK_LEFT ? 2 : 3];
        // An event is sent only when the state changes, so a key held over many frames is one
        // press and later one release.
        if (now != held) {
            key(k, held);
            now = held;
        }
    }
    bool held_[4] = {false, false, false, false};
};

// The next place the screen shows on the level's route, in the order the
// level lays them out: a checkpoint still to pass, a marker still shown.
const GameObject* NextOnRoute(const Gameplay& game) {
    // The level number is used directly as the index, so it must be within the list and its object
    // must exist.
    const GameObject* level = game.levels[static_cast<std::size_t>(LevelSelection::LevelNo)].get();
    for (int i = 0; i < level->transform().childCount(); ++i) {
        const GameObject& child = level->transform().GetChild(i).gameObject();
        // Children are searched in order and the first match wins, so the order in which the level
        // holds them is the route.
        if ((child.CompareTag("1level") || child.CompareTag("2level")) && child.activeSelf()) {
            return &child;
        }
        // A checkpoint stays on the route for as long as a Chakpoint is found on it or below it.
        if (child.name().starts_with("Checkpoint") &&
            child.GetComponentInChildren<Chakpoint>() != nullptr) {
            return &child;
        }
    }
    // With nothing left on the route the driver gets null and releases its keys.
    return nullptr;
}

class KeyboardLevelTest : public LevelInputTest, public ::testing::WithParamInterface<int> {};

TEST_P(KeyboardLevelTest, ALevelPlayedWithTheKeyboardAloneReachesItsEnd) {
    LoadLevel(GetParam());
    KeyboardDriver driver;
    auto key = [this](SDL_Keycode k, bool down) { Key(k, down); };
    // The score is static and may carry over from earlier tests, so only the gain since this point
    // is compared.
    const int scoreAtStart = ServerCallbacksHandler::gameScore;
    double firstCheckpointAt = -1;
    const double began = engine->unscaledTime();
    // Gives up after 240 seconds of engine time, so a car that gets stuck fails the check below
    // and does not hang the run.
    while (!Shown(game->complete) && engine->unscaledTime() - began < 240) {
        // Keys are decided before the frame, so they already count in it.
        driver.Decide(*game, NextOnRoute(*game), key);
        Frame();
        // The first rise in score is taken as the first checkpoint; a negative time means none has
        // been reached yet.
        if (firstCheckpointAt < 0 && ServerCallbacksHandler::gameScore > scoreAtStart) {
            firstCheckpointAt = engine->unscaledTime() - began;
        }
    }
    EXPECT_GT(firstCheckpointAt, 0) << "the first checkpoint is reached";
    ASSERT_TRUE(Shown(game->complete)) << "the level-complete panel shows";
    const auto checkpoints = scenes::LevelData::LayoutOf(GetParam()).checkpoints.size();
    // Each checkpoint is worth 100, so five would give 500. An exact match shows that none was
    // missed or counted twice.
    EXPECT_EQ(ServerCallbacksHandler::gameScore - scoreAtStart,
              100 * static_cast<int>(checkpoints));
    Draw();
    EXPECT_NE(Drawn("Next"), nullptr) << "the way on is drawn";
}

INSTANTIATE_TEST_SUITE_P(Levels, KeyboardLevelTest, ::testing::Values(1, 3, 12),
                         [](const ::testing::TestParamInfo<int>& info) {
                             // The level number becomes part of the test's name, as in "level12",
                             // so a failing level can be told from the report.
                             return "level" + std::to_string(info.param);
                         });

}  // namespace
}  // namespace citydrive
