/*
 * Loads a level or the main menu, runs the game for a while, draws a picture, and checks both what
 * the view lists as drawn and the pixels it left. After a change to the scene the tests call
 * Draw() again before they read the view, since the lists and the picture tell of the last
 * drawing. The first tests cover the vehicle, the traffic, the city and the camera, the later ones
 * the toast and the alert that the account handler shows over the menu.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>

#include "ViewFixture.h"
#include "account/UserLoginHandler.h"
#include "game/Gameplay.h"
#include "game/LevelSelection.h"
#include "game/VehicleSelectionN.h"
#include "platform/engine/GameObject.h"
#include "platform/sdk/TrafficWheel.h"
#include "scenes/BuildScenes.h"

namespace citydrive {
namespace {

using view::WorldItem;

constexpr SDL_Color kVehicleRed{224, 40, 40, 255};
constexpr SDL_Color kTrafficBlue{70, 130, 222, 255};
constexpr SDL_Color kWhite{255, 255, 255, 255};

class SceneViewTest : public testing::ViewFixture {
  protected:
    // Counts the entries of one kind in the view's world list, so the answer is that of the last
    // Draw(). With no object given the whole kind counts; with one, only entries for that very
    // object do.
    int CountDrawn(WorldItem::Kind kind, const GameObject* object = nullptr) const {
        return static_cast<int>(
            std::count_if(view->world().begin(), view->world().end(), [&](const WorldItem& w) {
                return w.kind == kind && (object == nullptr || w.object.get() == object);
            }));
    }
};

struct Turn {
    float heading;
    const char* name;
};
// GoogleTest prints the case beside its test and in failure messages.
void PrintTo(const Turn& c, std::ostream* os) { *os << c.name; }

class VehicleHeadingTest : public SceneViewTest, public ::testing::WithParamInterface<Turn> {};

// Far from the city, so nothing but ground lies round the vehicle.
TEST_P(VehicleHeadingTest, TheVehicleIsDrawnAtItsTransformAndTurnedToItsHeading) {
    LoadLevel(3);
    RunFor(1.2);
    GameObject& vehicle = *game->vehicle();
    const Vector3 at{5000, 0, -4000};
    vehicle.transform().SetPosition(at);
    vehicle.transform().SetEulerAngles({0, GetParam().heading, 0});
    Draw();

    ASSERT_EQ(CountDrawn(WorldItem::Kind::Vehicle, &vehicle), 1);
    const SDL_FPoint centre = view->ToScreen(at);
    EXPECT_TRUE(Near(PixelAt(centre), kVehicleRed)) << "the body at the vehicle's place";
    const Vector3 ahead = HeadingToDirection(GetParam().heading);
    // A quarter turn from the heading, so ahead runs along the body and side across it: for north,
    // 0, the side is 90, east.
    const Vector3 side = HeadingToDirection(GetParam().heading + 90);
    // 1.8 m from the centre: still the body along its length, ground across it.
    EXPECT_TRUE(Near(PixelAt(view->ToScreen(at + ahead * 1.8f)), kVehicleRed)) << "the front";
    EXPECT_TRUE(Near(PixelAt(view->ToScreen(at - ahead * 1.8f)), kVehicleRed)) << "the back";
    // The same 1.8 m sideways has to miss the body. This catches a vehicle drawn without its turn:
    // at heading 90 an unturned body would lie under the side points and not under the front and
    // back ones.
    EXPECT_FALSE(Near(PixelAt(view->ToScreen(at + side * 1.8f)), kVehicleRed)) << "beside it";
    EXPECT_FALSE(Near(PixelAt(view->ToScreen(at - side * 1.8f)), kVehicleRed)) << "beside it";
    // The windscreen is at the front, not at the back.
    EXPECT_FALSE(Near(PixelAt(view->ToScreen(at + ahead * 1.1f)), kVehicleRed));
    // The length and width checks look alike for a vehicle turned by 180 degrees. The windscreen
    // settles which end is the front: 1.1 m ahead is not body colour, 1.1 m behind is.
    EXPECT_TRUE(Near(PixelAt(view->ToScreen(at - ahead * 1.1f)), kVehicleRed));
}

INSTANTIATE_TEST_SUITE_P(Headings, VehicleHeadingTest,
                         ::testing::Values(Turn{0, "north"}, Turn{90, "east"}, Turn{180, "south"},
                                           Turn{270, "west"}, Turn{45, "northeast"}),
                         [](const ::testing::TestParamInfo<Turn>& info) {
                             // Becomes the last part of the test's name, where GoogleTest accepts
                             // only letters, digits and underscores.
                             return std::string(info.param.name);
                         });

TEST_F(SceneViewTest, AnInactiveObjectIsNotDrawn) {
    LoadLevel(3);
    RunFor(3.5);  // the level's traffic is on
    GameObject& vehicle = *game->vehicle();
    TrafficWheel* wheel = engine->FindObjectOfType<TrafficWheel>();
    ASSERT_NE(wheel, nullptr);
    GameObject& car = wheel->gameObject();
    // Parked beside the vehicle, in sight, and held there.
    const Vector3 parked = vehicle.transform().position() + Vector3{0, 0, 12};
    car.transform().SetPosition(parked);
    car.transform().SetEulerAngles({0, 90, 0});
    // Only the component is disabled, so the car stays where it was put while its object remains
    // active and drawn.
    wheel->SetEnabled(false);
    GameObject* pickUp = game->parking[3].get();
    Draw();
    // These have to hold first: had the objects not been drawn while active, the zero counts
    // further down would prove nothing.
    ASSERT_EQ(CountDrawn(WorldItem::Kind::TrafficCar, &car), 1);
    ASSERT_TRUE(Near(PixelAt(view->ToScreen(parked)), kTrafficBlue));
    ASSERT_EQ(CountDrawn(WorldItem::Kind::PickUp, pickUp), 1);
    ASSERT_EQ(CountDrawn(WorldItem::Kind::Vehicle), 1);
    // Taken from the level rather than written as a number; switching one checkpoint off below
    // must lower it by exactly one.
    const int checkpoints = CountDrawn(WorldItem::Kind::Checkpoint);
    ASSERT_GT(checkpoints, 0);

    car.SetActive(false);
    pickUp->SetActive(false);
    vehicle.SetActive(false);
    game->levels[3]->transform().Find("Checkpoint 3-0")->gameObject().SetActive(false);
    Draw();
    EXPECT_EQ(CountDrawn(WorldItem::Kind::TrafficCar, &car), 0);
    // The picture is checked beside the list, at the spot where the car's blue was found before.
    EXPECT_FALSE(Near(PixelAt(view->ToScreen(parked)), kTrafficBlue));
    EXPECT_EQ(CountDrawn(WorldItem::Kind::PickUp, pickUp), 0);
    EXPECT_EQ(CountDrawn(WorldItem::Kind::Vehicle), 0);
    EXPECT_EQ(CountDrawn(WorldItem::Kind::Checkpoint), checkpoints - 1);
}

TEST_F(SceneViewTest, TheCityLiesUnderTheRouteAndTheTrafficDrivesInIt) {
    LoadLevel(3);
    RunFor(20);
    Draw();
    EXPECT_GT(CountDrawn(WorldItem::Kind::Street), 0);
    EXPECT_GT(CountDrawn(WorldItem::Kind::Block), 0);
    EXPECT_GT(CountDrawn(WorldItem::Kind::TrafficCar), 0);
    EXPECT_GT(CountDrawn(WorldItem::Kind::Walker), 0);
    EXPECT_GT(CountDrawn(WorldItem::Kind::Checkpoint), 0);
    // The camera follows the vehicle: it stands in the middle of the picture.
    const SDL_FPoint vehicle = view->ToScreen(game->vehicle()->transform().position());
    EXPECT_NEAR(vehicle.x, kWidth / 2.0, 1);
    EXPECT_NEAR(vehicle.y, kHeight / 2.0, 1);
}

TEST_F(SceneViewTest, ACutSceneCameraHoldsTheViewWhileTheVehicleMoves) {
    LoadLevel(3);
    RunFor(1.2);
    GameObject& vehicle = *game->vehicle();
    Draw();
    const Vector3 before = vehicle.transform().position();
    game->cam[0]->SetActive(true);
    // 20 to the side while the cut-scene camera is on. A view that still followed the vehicle
    // would move the old place away from the middle.
    vehicle.transform().SetPosition(before + Vector3{20, 0, 0});
    Draw();
    EXPECT_TRUE(view->cameraHeld());
    const SDL_FPoint held = view->ToScreen(before);
    EXPECT_NEAR(held.x, kWidth / 2.0, 1) << "the view stays where the cut-scene began";
    game->cam[0]->SetActive(false);
    Draw();
    // With the cut-scene camera off, a single Draw() is enough to centre the view on the vehicle
    // at its new place.
    EXPECT_NEAR(view->ToScreen(vehicle.transform().position()).x, kWidth / 2.0, 1);
}

class ToastViewTest : public testing::ViewFixture {};
using AlertViewTest = ToastViewTest;

TEST_F(ToastViewTest, TheToastsTextIsDrawnWhileItShowsAndGoneAfter) {
    scenes::RegisterBuildScenes();
    engine->LoadNow(scenes::kMainMenuScene);
    RunFor(0.1);
    UserLoginHandler* account = UserLoginHandler::Instance.get();
    ASSERT_NE(account, nullptr);
    account->toaster.ToastMessage("Login Successful");
    RunFor(1.0);
    Draw();
    const view::UiItem* text = Drawn("ToastText");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text, "Login Successful");
    EXPECT_TRUE(text->toast);
    EXPECT_TRUE(HoldsColour(text->rect, kWhite)) << "the letters are on the picture";
    // Copied by value, because text points into the view's list and is not to be used after the
    // next Draw().
    const SDL_FRect where = text->rect;

    RunFor(2.0);  // the toast's animation ends it at 2.5 s
    Draw();
    EXPECT_EQ(Drawn("ToastText"), nullptr);
    EXPECT_EQ(Drawn("Toast"), nullptr);
    // A menu control in the same place may have white letters of its own, which would be taken for
    // the toast's. The colour is therefore checked only when no drawn item overlaps the old
    // rectangle.
    bool anyControlThere = false;
    for (const view::UiItem& item : view->ui()) {
        anyControlThere = anyControlThere || SDL_HasIntersectionF(&item.rect, &where);
    }
    if (!anyControlThere) {
        EXPECT_FALSE(HoldsColour(where, kWhite)) << "nothing is left where the toast was";
    }
}

TEST_F(ToastViewTest, TheToastFadesInAndOutOverItsAnimation) {
    scenes::RegisterBuildScenes();
    engine->LoadNow(scenes::kMainMenuScene);
    RunFor(0.1);
    UserLoginHandler::Instance.get()->toaster.ToastMessage("Hello");
    // One toast is sampled three times: after one frame, about 1 s in, and about 2.3 s in, shortly
    // before its end at 2.5 s. The middle sample has to be fully opaque and the other two fainter.
    Frame();
    Draw();
    const float opening = Drawn("ToastText")->alpha;
    RunFor(1.0);
    Draw();
    const float middle = Drawn("ToastText")->alpha;
    RunFor(1.3);
    Draw();
    const float closing = Drawn("ToastText")->alpha;
    EXPECT_LT(opening, middle);
    EXPECT_FLOAT_EQ(middle, 1.0f);
    EXPECT_LT(closing, middle);
}

TEST_F(AlertViewTest, TheAlertShowsItsMessageFirstAndItsCloseButtonWorksWithTheMouse) {
    scenes::RegisterBuildScenes();
    engine->LoadNow(scenes::kMainMenuScene);
    RunFor(0.5);
    UserLoginHandler::Instance.get()->toaster.InvokeAlertPanelWithMessage("Check your e-mail");
    Frame();
    Draw();
    const view::UiItem* alert = Drawn("AlertPanel");
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(alert->newest);
    // In front: over the veil, after every other panel but its own.
    const std::vector<view::UiItem>& items = view->ui();
    // The alert's index, from the distance between two pointers into the same vector. The list
    // runs from back to front, so the items before it lie behind and those after it in front.
    const auto at = static_cast<std::size_t>(alert - items.data());
    // Guards the at - 1 below, which would wrap round for an unsigned zero.
    ASSERT_GT(at, 0U);
    EXPECT_TRUE(items[at - 1].dim);
    for (std::size_t i = at + 1; i < items.size(); ++i) {
        EXPECT_TRUE(items[i].name.starts_with("Alert") || items[i].toast) << items[i].name;
    }
    ASSERT_NE(Drawn("AlertText"), nullptr);
    EXPECT_EQ(Drawn("AlertText")->text, "Check your e-mail");
    EXPECT_TRUE(HoldsColour(Drawn("AlertText")->rect, kWhite));
    // The button is pressed where it was drawn; the frame after it lets the game close the panel
    // before the next picture is checked.
    ASSERT_TRUE(ClickDrawn("AlertCloseButton"));
    Frame();
    Draw();
    EXPECT_EQ(Drawn("AlertPanel"), nullptr);
    EXPECT_EQ(GameObject::Find("AlertPanel"), nullptr);
}

}  // namespace
}  // namespace citydrive
