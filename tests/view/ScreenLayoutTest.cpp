/*
 * Checks where user interface elements stand, from single elements placed by a pin, through
 * layouts applied to an object tree, to the controls the view puts on the screen. PlacementTest
 * builds small trees by hand and needs no scene; SceneLayoutTest loads the real scenes and reads
 * back rectangles, texts and colours. To test a panel it loads the menu, lets it run briefly,
 * shows the panel, draws, and looks items up by name or by object. Those item pointers belong to
 * the current drawing, so they are looked up again after the next one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "ViewFixture.h"
#include "core/PreferenceKeys.h"
#include "platform/engine/GameObject.h"
#include "platform/store/Prefs.h"
#include "platform/ui/InputField.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/RowList.h"
#include "platform/ui/Text.h"
#include "scenes/BuildScenes.h"
#include "scenes/ScreenLayout.h"
#include "scenes/StatusTint.h"
#include "scenes/Theme.h"

namespace citydrive {
namespace {

using scenes::Pin;

// Where a placed element stands in its parent, and where it stands once the
// parent is twice as wide and half again as tall: pinned elements keep their
// size and their distance to their corner, stretched ones keep their insets.
class PlacementTest : public testing::EngineFixture {};

TEST_F(PlacementTest, AnElementKeepsItsPlaceToItsAnchorWhenTheParentIsResized) {
    // The expected rectangles are x, y, width, height with y counted upwards from the parent's
    // bottom. TopLeft with y -20 and height 20 gives 200 - 20 - 20 = 160 in the small parent and
    // 300 - 20 - 20 = 260 in the large one. Top centres before it shifts: (200 - 100) / 2 + 10 =
    // 60, then (400 - 100) / 2 + 10 = 160.
    struct Case {
        Pin pin;
        float x, y, w, h;
        UiRect small;
        UiRect large;
    } const cases[] = {
        {Pin::TopLeft, 10, -20, 100, 20, {10, 160, 100, 20}, {10, 260, 100, 20}},
        {Pin::Top, 10, -20, 100, 20, {60, 160, 100, 20}, {160, 260, 100, 20}},
        {Pin::TopRight, -10, -20, 100, 20, {90, 160, 100, 20}, {290, 260, 100, 20}},
        {Pin::Centre, 10, -10, 100, 20, {60, 80, 100, 20}, {160, 130, 100, 20}},
        {Pin::BottomLeft, 10, 20, 100, 20, {10, 20, 100, 20}, {10, 20, 100, 20}},
        {Pin::BottomRight, -10, 20, 100, 20, {90, 20, 100, 20}, {290, 20, 100, 20}},
        // Insets: 10 left, 20 top, 30 right, 40 bottom.
        {Pin::Fill, 10, 20, 30, 40, {10, 40, 160, 140}, {10, 40, 360, 240}},
        // 10 in from both sides, 20 below the top, 20 tall.
        {Pin::Band, 10, -20, 10, 20, {10, 160, 180, 20}, {10, 260, 380, 20}},
    };
    for (const Case& c : cases) {
        auto& object = GameObject::Create("Placed");
        scenes::Place(object, c.pin, c.x, c.y, c.w, c.h);
        const auto& rect = *object.GetComponent<RectTransform>();
        // The element is placed once and resolved against two parents, 200 x 200 and 400 x 300, so
        // the result cannot depend on the size at placing time. A failure prints the pin as its
        // number.
        EXPECT_EQ(rect.RectIn({0, 0, 200, 200}), c.small) << static_cast<int>(c.pin);
        EXPECT_EQ(rect.RectIn({0, 0, 400, 300}), c.large) << static_cast<int>(c.pin);
        EXPECT_TRUE(scenes::IsPlaced(object));
    }
}

// A layout places the first object with a name in the walk from the root,
// a parent before its children and earlier children before later ones,
// and names the ones it did not find, once for each time it asked.
TEST_F(PlacementTest, ALayoutPlacesTheFirstOfANameAndNamesWhatIsMissing) {
    // In walk order the tree reads Root, first, nested, later, label. Three objects share the name
    // Row, one a child of the first and one its sibling, so both kinds of later duplicate are
    // covered.
    GameObject& root = GameObject::Create("Root");
    GameObject& first = GameObject::Create("Row", &root);
    GameObject& nested = GameObject::Create("Row", &first);
    GameObject& later = GameObject::Create("Row", &root);
    GameObject& label = GameObject::Create("Label", &later);
    for (GameObject* object : {&first, &nested, &later, &label}) {
        // Each object has a RectTransform beforehand, so IsPlaced() being false for two of them
        // below shows that having the component is not the same as being placed.
        object->AddComponent<RectTransform>();
    }
    const scenes::Placement placements[] = {
        {"Row", Pin::TopLeft, 1, -2, 30, 40},
        {"Gone", Pin::Centre, 0, 0, 10, 10},
        {"Label", Pin::TopLeft, 5, -5, 20, 10},
        {"Gone", Pin::Centre, 0, 0, 10, 10},
    };
    // "Gone" is asked for twice and comes back twice. The missing names do not stop the walk
    // through the table: "Label", which stands between them, is still placed.
    const std::vector<std::string> missing = scenes::LayOut(root, placements);
    EXPECT_EQ(missing, (std::vector<std::string>{"Gone", "Gone"}));
    EXPECT_TRUE(scenes::IsPlaced(first));
    EXPECT_TRUE(scenes::IsPlaced(label));
    EXPECT_FALSE(scenes::IsPlaced(nested));
    EXPECT_FALSE(scenes::IsPlaced(later));
}

class SceneLayoutTest : public testing::ViewFixture {
  protected:
    // Filled through a reference, because a function that uses ASSERT macros has to return void.
    // Callers wrap OpenMenu() in ASSERT_NO_FATAL_FAILURE, as a failed ASSERT only leaves
    // OpenMenu() itself and the pointers could still be null.
    struct Leaderboard {
        GameObject* popup = nullptr;
        GameObject* container = nullptr;
        GameObject* rowTemplate = nullptr;
    };
    // The main menu loaded, with its leaderboard popup, the popup's list and
    // the list's row template.
    void OpenMenu(Leaderboard& board) {
        scenes::RegisterBuildScenes();
        engine->LoadNow(scenes::kMainMenuScene);
        RunFor(0.2);
        GameObject* canvas = GameObject::Find("MenuCanvas");
        ASSERT_NE(canvas, nullptr);
        // Each line keeps its pointer unless the name matches, so one walk collects all three
        // objects; for a repeated name the last one walked would win.
        Walk(*canvas, [&](GameObject& o) {
            board.popup = o.name() == "LeaderboardPopup" ? &o : board.popup;
            board.container = o.name() == "LeaderboardRows" ? &o : board.container;
            board.rowTemplate = o.name() == "LeaderboardRowTemplate" ? &o : board.rowTemplate;
        });
        ASSERT_NE(board.popup, nullptr);
        ASSERT_NE(board.container, nullptr);
        ASSERT_NE(board.rowTemplate, nullptr);
    }
    // Every UI object of the loaded scenes, shown or not, stands where its
    // scene's layout put it: the view has nothing to invent.
    void ExpectEveryObjectPlaced(const std::string& scene) {
        int objects = 0;
        for (Scene* loaded : engine->loadedScenes()) {
            for (const auto& root : loaded->roots()) {
                // Roots without a RectTransform are not user interface and are passed over with
                // their children.
                if (root->GetComponent<RectTransform>() == nullptr) {
                    continue;
                }
                // Starts at the children: the root itself is not asked for a place.
                for (int i = 0; i < root->transform().childCount(); ++i) {
                    Walk(root->transform().GetChild(i).gameObject(), [&](GameObject& o) {
                        ++objects;
                        EXPECT_TRUE(scenes::IsPlaced(o)) << scene << ": " << o.name();
                    });
                }
            }
        }
        // Without this, a scene with no user interface objects would pass with nothing checked.
        EXPECT_GT(objects, 0) << scene;
    }
};

TEST_F(SceneLayoutTest, EveryUiObjectOfEverySceneHasItsPlace) {
    scenes::RegisterBuildScenes();
    for (const int scene :
         {scenes::kStartScene, scenes::kMainMenuScene, scenes::kSelectionModeScene}) {
        engine->LoadNow(scene);
        ExpectEveryObjectPlaced("scene " + std::to_string(scene));
    }
    LoadLevel(3);
    ExpectEveryObjectPlaced("level");
}

// A wider or smaller window keeps the menu's layout: what is pinned to a
// corner keeps its distance to that corner, in the window's scale.
TEST_F(SceneLayoutTest, AResizedWindowKeepsEachControlByItsCorner) {
    scenes::RegisterBuildScenes();
    engine->LoadNow(scenes::kMainMenuScene);
    RunFor(0.2);
    struct Size {
        int w;
        int h;
    } const sizes[] = {{1280, 720}, {1600, 720}, {640, 360}, {1280, 900}};
    for (const Size& size : sizes) {
        // Lays the same loaded menu out again for each size, so no reload or frame is needed
        // between them.
        view->LayOut(*engine, size.w, size.h);
        // The smaller ratio decides: 1600 x 720 gives min(1.25, 1) = 1, so the extra width becomes
        // empty space, and 640 x 360 gives 0.5, so the 80 from the left becomes 40.
        const float scale = std::min(size.w / 1280.0f, size.h / 720.0f);
        const SDL_FRect play = Drawn("PlayButton")->rect;
        const SDL_FRect more = Drawn("MoreGamesButton")->rect;
        const SDL_FRect card = Drawn("FirstRunScreen")->rect;
        const std::string at = std::to_string(size.w) + "x" + std::to_string(size.h);
        EXPECT_NEAR(play.x, 80 * scale, 0.5f) << at << ": from the left";
        EXPECT_NEAR(play.y, 140 * scale, 0.5f) << at << ": from the top";
        EXPECT_NEAR(play.w, 560 * scale, 0.5f) << at;
        // Measured from the window's right edge to the control's right edge, so the expected gap
        // stays 32 times the scale whatever the width is.
        EXPECT_NEAR(size.w - (more.x + more.w), 32 * scale, 0.5f) << at << ": from the right";
        EXPECT_NEAR(size.h - (more.y + more.h), 24 * scale, 0.5f) << at << ": from the bottom";
        EXPECT_NEAR(size.w - (card.x + card.w), 32 * scale, 0.5f) << at;
    }
}

// The rows of a list stand where the game puts them, one step apart, the
// list's own rectangle showing the first ones and the wheel the rest.
TEST_F(SceneLayoutTest, ListRowsStandAtTheirStepAndScrollInsideTheirList) {
    Leaderboard board;
    ASSERT_NO_FATAL_FAILURE(OpenMenu(board));
    constexpr int kRows = 12;
    std::vector<GameObject*> rows;
    // Steps of 55 downwards, hence the minus sign, in a space where y grows upwards; on the screen
    // y grows downwards, so the differences below are positive.
    const RowList list55(-55);
    for (int i = 0; i < kRows; ++i) {
        GameObject* row = list55.CopyRow(board.rowTemplate->handle(), board.container->handle(), i);
        ASSERT_NE(row, nullptr);
        // Done for each copy, so that the rows are shown whatever state the template is in.
        row->SetActive(true);
        rows.push_back(row);
    }
    board.popup->SetActive(true);
    RunFor(0.1);
    Draw();
    // Finds a row by its object, since a name would not tell the copies of one template apart.
    // Null means the object was not drawn.
    auto drawn = [this](const GameObject* o) -> const view::UiItem* {
        for (const view::UiItem& item : view->ui()) {
            if (item.object.get() == o) {
                return &item;
            }
        }
        return nullptr;
    };
    // The layout is made for a height of 720, so lengths in its units are multiplied by this to
    // get pixels.
    const float scale = kHeight / 720.0f;
    const view::UiItem* first = drawn(rows[0]);
    const view::UiItem* second = drawn(rows[1]);
    const view::UiItem* list = Drawn("LeaderboardRows");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(list, nullptr);
    EXPECT_NEAR(second->rect.y - first->rect.y, 55 * scale, 0.01f);
    // Row 0 stands one step below the list's top, not at it, so row i begins at (i + 1) * 55.
    EXPECT_NEAR(first->rect.y - list->rect.y, 55 * scale, 0.01f);
    const view::UiItem* last = drawn(rows.back());
    ASSERT_NE(last, nullptr);
    // Has to hold before clip is read; the next check then shows that the last of the twelve rows
    // ends below the visible part.
    ASSERT_TRUE(last->clipped);
    EXPECT_GT(last->rect.y + last->rect.h, last->clip.y + last->clip.h) << "past the list's end";
    // Plain numbers are kept from this drawing, to be compared with the positions after the
    // scroll.
    const float before = last->rect.y;
    const float live = Drawn("LeaderboardLiveButton")->rect.y;
    // An amount large enough to bring the last row in, whatever distance a single wheel step
    // covers.
    view->Scroll(100000);
    Draw();
    // Looked up anew, as the earlier pointer belongs to the drawing before the scroll.
    last = drawn(rows.back());
    EXPECT_LE(last->rect.y + last->rect.h, last->clip.y + last->clip.h + 0.01f) << "scrolled in";
    EXPECT_LT(last->rect.y, before);
    // Compared exactly: a control outside the list must not move at all, not even by a fraction of
    // a pixel.
    EXPECT_EQ(Drawn("LeaderboardLiveButton")->rect.y, live) << "what is not in the list stays";
    EXPECT_EQ(Drawn("LeaderboardRowsEmpty"), nullptr) << "a list with rows says nothing of none";
}

// A leaderboard row shows its rank before the cells the game fills by their
// position; the rank follows the rows the list shows, not the copies made.
TEST_F(SceneLayoutTest, ALeaderboardRowShowsItsRankBeforeTheCellsTheGameFills) {
    Leaderboard board;
    ASSERT_NO_FATAL_FAILURE(OpenMenu(board));
    // The template's first child holds the three cells, the score first. The order matters because
    // the game fills them by position, so an element added ahead of them would shift each value by
    // one.
    const GameObject& cells = board.rowTemplate->transform().GetChild(0).gameObject();
    EXPECT_EQ(cells.name(), "LeaderboardRowCells");
    ASSERT_EQ(cells.transform().childCount(), 3);
    EXPECT_EQ(cells.transform().GetChild(0).gameObject().name(), "LeaderboardRowScore");

    std::vector<GameObject*> rows;
    const RowList list55(-55);
    for (int i = 0; i < 4; ++i) {
        rows.push_back(list55.CopyRow(board.rowTemplate->handle(), board.container->handle(), i));
        ASSERT_NE(rows.back(), nullptr);
        rows.back()->SetActive(true);
    }
    board.popup->SetActive(true);
    auto drawn = [this](const GameObject& o) -> const view::UiItem* {
        for (const view::UiItem& item : view->ui()) {
            if (item.object.get() == &o) {
                return &item;
            }
        }
        return nullptr;
    };
    // The rank is looked up by name from the row, outside the group of cells, so it takes none of
    // their positions.
    auto rankOf = [](const GameObject* row) -> const GameObject& {
        return row->transform().Find("LeaderboardRowRank")->gameObject();
    };
    auto rank = [&](const GameObject* row) {
        const view::UiItem* item = drawn(rankOf(row));
        // A rank that is missing becomes a text that matches no number, so the comparison fails
        // with a readable message and no null pointer is followed.
        return item != nullptr ? item->text : std::string("(not drawn)");
    };
    RunFor(0.1);
    Draw();
    EXPECT_EQ(rank(rows[0]), "1");
    EXPECT_EQ(rank(rows[3]), "4");
    // Three texts for three cells: the rank is not found as a Text component, so code that goes
    // through a row's texts by index still meets the score first.
    EXPECT_EQ(rows[0]->GetComponentsInChildren<Text>().size(), 3u) << "the game's texts only";

    // A row gone and a row hidden leave the others ranked among the shown.
    engine->Destroy(*rows[0]);
    rows[2]->SetActive(false);
    RunFor(0.1);
    Draw();
    // Of four rows, 0 is destroyed and 2 is hidden, which leaves 1 and 3 shown. They rank 1 and 2,
    // although they were copied as the second and the fourth. rows[0] must not be used from here
    // on.
    EXPECT_EQ(rank(rows[1]), "1");
    EXPECT_EQ(rank(rows[3]), "2");

    const view::UiItem* rankCell = drawn(rankOf(rows[1]));
    // Child 0 of the row is the group of cells and child 0 of that is the score, as checked on the
    // template above.
    const view::UiItem* scoreCell =
        drawn(rows[1]->transform().GetChild(0).GetChild(0).gameObject());
    ASSERT_NE(rankCell, nullptr);
    ASSERT_NE(scoreCell, nullptr);
    EXPECT_LE(rankCell->rect.x + rankCell->rect.w, scoreCell->rect.x) << "the rank comes first";
    // The same y puts both on one line, though they have different parents.
    EXPECT_EQ(rankCell->rect.y, scoreCell->rect.y);
    const view::UiItem* heading = Drawn("LeaderboardHeadingRank");
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->text, "RANK");
}

// The level list tells completed levels (a tick), open ones and locked ones
// (a padlock, not pressable) apart.
TEST_F(SceneLayoutTest, TheLevelGridTellsCompletedOpenAndLockedLevelsApart) {
    // Stored before the menu is loaded, so that the level tiles are built from these values.
    Prefs::SetInt(PreferenceKeys::Level(0), 1);
    Prefs::SetInt(PreferenceKeys::Level(1), 1);
    scenes::RegisterBuildScenes();
    engine->LoadNow(scenes::kMainMenuScene);
    RunFor(0.2);
    GameObject* levels = nullptr;
    // The lambda keeps the earlier pointer for each other name, so levels holds the panel when the
    // walk ends.
    Walk(*GameObject::Find("MenuCanvas"),
         [&](GameObject& o) { levels = o.name() == "LevelSelectionPanel" ? &o : levels; });
    ASSERT_NE(levels, nullptr);
    levels->SetActive(true);
    RunFor(0.2);
    Draw();
    // Levels 0 and 1 are completed, which opens level 2 and no more. Level 3 is the first locked
    // tile and 49 one far down the grid, so the border between open and locked is tested from both
    // sides.
    struct Tile {
        int level;
        bool tick;
        bool lock;
        bool enabled;
    } const tiles[] = {
        {0, true, false, true},  {1, true, false, true},   {2, false, false, true},
        {3, false, true, false}, {49, false, true, false},
    };
    for (const Tile& t : tiles) {
        const std::string n = std::to_string(t.level);
        ASSERT_NE(Drawn("LevelButton" + n), nullptr) << n;
        EXPECT_EQ(Drawn("LevelButton" + n)->enabled, t.enabled) << n;
        // Tick and padlock are separate items, drawn only where they apply, so being absent is as
        // much a part of the check as being present.
        EXPECT_EQ(Drawn("LevelDone" + n) != nullptr, t.tick) << n;
        EXPECT_EQ(Drawn("LevelLock" + n) != nullptr, t.lock) << n;
    }
    // Ten a row, the rows one under the other.
    EXPECT_EQ(Drawn("LevelButton10")->rect.x, Drawn("LevelButton0")->rect.x);
    // Screen y grows downwards: tile 10 opens the second row under tile 0, while tile 9 still
    // closes the first.
    EXPECT_GT(Drawn("LevelButton10")->rect.y, Drawn("LevelButton0")->rect.y);
    EXPECT_EQ(Drawn("LevelButton9")->rect.y, Drawn("LevelButton0")->rect.y);
    EXPECT_NE(Drawn("LevelButton0")->color, Drawn("LevelButton2")->color) << "completed, tinted";
}

// Each popup's controls stand inside it and apart from each other, so each
// can be pressed.
TEST_F(SceneLayoutTest, EveryPopupsControlsStandApartInsideIt) {
    scenes::RegisterBuildScenes();
    engine->LoadNow(scenes::kMainMenuScene);
    RunFor(0.2);
    GameObject* canvas = GameObject::Find("MenuCanvas");
    ASSERT_NE(canvas, nullptr);
    for (const char* name :
         {"LeaderboardPopup", "ReferralPopup", "WithdrawPopUpPanel", "CashOutPanel",
          "TransactionPopup", "NotificationSettingsPanel", "InboxPanel", "NotificationDetailsPanel",
          "AccountPanel", "AlertPanel"}) {
        GameObject* popup = nullptr;
        // The walk starts at the canvas and also meets popups that are not shown yet; each is then
        // switched on by hand, without the game action that would open it.
        Walk(*canvas, [&](GameObject& o) { popup = o.name() == name ? &o : popup; });
        ASSERT_NE(popup, nullptr) << name;
        popup->SetActive(true);
        Frame();
        Draw();
        const std::vector<view::UiItem>& items = view->ui();
        // Becomes the index after the last veil, which is where the popup in front begins. With
        // veils at 3 and 9 it ends as 10; with no veil it stays 0, and the name check below fails.
        std::size_t front = 0;
        for (std::size_t i = 0; i < items.size(); ++i) {
            front = items[i].dim ? i + 1 : front;
        }
        ASSERT_LT(front, items.size()) << name << " is not in front";
        const SDL_FRect box = items[front].rect;
        EXPECT_EQ(items[front].name, name);
        for (std::size_t i = front; i < items.size(); ++i) {
            const view::UiItem& a = items[i];
            // Only what can be pressed, typed into or dragged is checked; texts and panels may
            // overlap as they like.
            if (a.kind != view::UiItem::Kind::Button && a.kind != view::UiItem::Kind::Field &&
                a.kind != view::UiItem::Kind::Slider) {
                continue;
            }
            SDL_FRect inside{};
            // A control lies wholly inside when its overlap with the popup is as wide and as tall
            // as the control itself. One that sticks out has a smaller overlap, and one entirely
            // outside has none.
            EXPECT_TRUE(SDL_IntersectFRect(&a.rect, &box, &inside) && inside.w == a.rect.w &&
                        inside.h == a.rect.h)
                << name << ": " << a.name << " outside its popup";
            // Starting after i compares each pair once and keeps a control from being compared
            // with itself.
            for (std::size_t j = i + 1; j < items.size(); ++j) {
                const view::UiItem& b = items[j];
                if (b.kind == view::UiItem::Kind::Button || b.kind == view::UiItem::Kind::Field ||
                    b.kind == view::UiItem::Kind::Slider) {
                    EXPECT_FALSE(SDL_HasIntersectionF(&a.rect, &b.rect))
                        << name << ": " << a.name << " and " << b.name << " overlap";
                }
            }
        }
        // Closed before the next name, so that one popup at a time is in front and its controls
        // are not mixed with those of another.
        popup->SetActive(false);
        Frame();
    }
}

// The settings pairs are toggles: the state in force is the one lit.
TEST_F(SceneLayoutTest, TheSettingsPairsLightTheStateInForce) {
    scenes::RegisterBuildScenes();
    engine->LoadNow(scenes::kMainMenuScene);
    RunFor(0.2);
    // Draws before it looks, so the colour is the one after the press and not that of the picture
    // the click was aimed at.
    auto lit = [this](const char* name) {
        Draw();
        const view::UiItem* item = Drawn(name);
        return item != nullptr && item->color == scenes::theme::kPrimary;
    };
    // Each pair is pressed both ways, the second step undoing the first, so a pair whose light
    // never moves fails whichever state it starts in.
    struct Step {
        const char* press;
        const char* on;
        const char* off;
    } const steps[] = {{"SoundOffButton", "SoundOffButton", "SoundOnButton"},
                       {"SoundOnButton", "SoundOnButton", "SoundOffButton"},
                       {"TouchButton", "TouchButton", "SteeringButton"},
                       {"SteeringButton", "SteeringButton", "TouchButton"}};
    for (const Step& step : steps) {
        ASSERT_TRUE(ClickDrawn(step.press)) << step.press;
        RunFor(0.1);
        EXPECT_TRUE(lit(step.on)) << step.press;
        EXPECT_FALSE(lit(step.off)) << step.press;
    }
}

// A history row's status cell takes the tint of what it says.
TEST_F(PlacementTest, AHistoryStatusIsTintedByWhatItSays) {
    // The last status has no tint of its own and is expected to leave the default Color, so a word
    // that is not known is not shown as one of the other three.
    struct Case {
        const char* status;
        Color tint;
    } const cases[] = {{"pending", scenes::theme::kPending},
                       {"completed", scenes::theme::kDone},
                       {"cancelled", scenes::theme::kCancelled},
                       {"refused", Color{}}};
    GameObject& rows = GameObject::Create("TransactionRows");
    // The component is given the list object, not the cells, and is attached before any row
    // exists; it has to find rows that are added later.
    rows.AddComponent<scenes::StatusTint>().rows = rows.handle();
    // Filled in the order of cases, so the index i below pairs each cell with its expected tint.
    std::vector<InputField*> cells;
    for (const Case& c : cases) {
        GameObject& row = GameObject::Create("Row", &rows);
        auto& cell = GameObject::Create("TransactionRowStatus", &row).AddComponent<InputField>();
        cell.text = c.status;
        cells.push_back(&cell);
    }
    // One frame has to be enough for the tints to follow the texts.
    engine->RunFrame();
    for (std::size_t i = 0; i < cells.size(); ++i) {
        EXPECT_EQ(cells[i]->backgroundColor, cases[i].tint) << cases[i].status;
    }
}

}  // namespace
}  // namespace citydrive
