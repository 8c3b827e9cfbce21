/*
 * Exercises the helpers that screens are built from: copied list rows, bound buttons, guarded
 * calls on handles, scene instances, and panels that show and hide. Each test builds a small tree
 * of game objects, acts on it and checks the objects or the captured log. Where an object is
 * destroyed, the test runs an engine frame before looking at the result. Handles are used to refer
 * to objects that may go away, and much of the checking is about what happens once they have.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/GameObject.h"
#include "platform/engine/Handle.h"
#include "platform/engine/SceneInstance.h"
#include "platform/engine/Transform.h"
#include "platform/ui/Bind.h"
#include "platform/ui/Guarded.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/RowList.h"
#include "platform/ui/ScreenDriver.h"
#include "platform/ui/ScreenPanel.h"
#include "platform/ui/Text.h"
#include "support/LogCapture.h"
#include "support/PlatformFixture.h"

namespace citydrive {
namespace {

// A target for Bind whose count shows whether a click reached it.
class Counter : public Component {
  public:
    void Press() { ++presses; }
    int presses = 0;
};

// Counts how often it is enabled, which is how repeated shows are told apart.
class Popup : public ScreenPanel {
  public:
    void OnEnable() override { ++openings; }
    int openings = 0;
};

class Inbox : public Component {
  public:
    // Shared by the whole process rather than owned by a scene, so it must notice by itself when
    // the component it holds is gone.
    inline static SceneInstance<Inbox> instance;
};

class ScreenKitTest : public testing::PlatformFixture {
  protected:
    // A list popup as the scenes build one: a hidden row template with a
    // label inside, and a container.
    void BuildList() {
        GameObject& root = GameObject::Create("List");
        GameObject& row = GameObject::Create("RowTemplate", &root);
        row.AddComponent<RectTransform>();
        GameObject& inner = GameObject::Create("RowInner", &row);
        // The label sits on a child and not on the row, so RowList::FirstText has to search below
        // the row to find it.
        inner.AddComponent<Text>().text = "template";
        // Kept as handles, so a test can destroy the objects and still pass the handles on.
        rowTemplate = Handle<GameObject>::From(&row);
        container = Handle<GameObject>::From(&GameObject::Create("Rows", &root));
    }

    Handle<GameObject> rowTemplate;
    Handle<GameObject> container;
};

TEST_F(ScreenKitTest, RowsAreCopiesUnderTheContainerOneStepApartAndTheTemplateStaysHidden) {
    BuildList();
    RowList list;
    std::vector<float> ys;
    for (int i = 0; i < 3; ++i) {
        GameObject* row = list.CopyRow(rowTemplate, container, i);
        ASSERT_NE(row, nullptr);
        RowList::FirstText(*row)->text = "row " + std::to_string(i);
        row->SetActive(true);
        // Hands the row to the list, so that DestroyAll below takes it down.
        list.Track(*row);
        ys.push_back(row->transform().anchoredPosition.y);
    }
    // A row's y is -55 * (index + 1): row 0 lies at -55 and row 2 at -165.
    EXPECT_EQ(ys, (std::vector<float>{-55, -110, -165}));
    // BuildList leaves the template shown, so copying a row is what hides it.
    EXPECT_FALSE(rowTemplate->activeSelf());
    EXPECT_EQ(container->transform().childCount(), 3);
    EXPECT_EQ(container->transform().GetChild(2).gameObject().name(), "RowTemplate(Clone)");
    // The copies were given "row 0" to "row 2"; the template keeps its own text only if each copy
    // has a label of its own.
    EXPECT_EQ(RowList::FirstText(*rowTemplate)->text, "template");

    list.DestroyAll();
    engine->RunFrame();
    EXPECT_EQ(container->transform().childCount(), 0);
    EXPECT_TRUE(list.rows().empty());
    EXPECT_NE(rowTemplate.get(), nullptr);
}

TEST_F(ScreenKitTest, ARowOfAGoneTemplateOrContainerIsNotBuilt) {
    BuildList();
    // Only the container goes while the template stays, so one dead handle is enough to get
    // nullptr.
    Destroy(container.get());
    engine->RunFrame();
    EXPECT_EQ(RowList().CopyRow(rowTemplate, container, 0), nullptr);
}

TEST_F(ScreenKitTest, ABoundControlCallsItsTargetAndOnlyLogsOnceTheTargetIsGone) {
    GameObject& panel = GameObject::Create("Panel");
    auto& counter = panel.AddComponent<Counter>();
    GameObject& buttonObject = GameObject::Create("PressMe");
    auto& button = buttonObject.AddComponent<Button>();
    Bind(button, counter, &Counter::Press);
    engine->RunFrame();

    ASSERT_TRUE(screens->Click("PressMe", 0));
    EXPECT_EQ(counter.presses, 1);

    // The button is on an object of its own, so it outlives the panel that holds its target.
    Destroy(&panel);
    engine->RunFrame();
    testing::LogCapture log;
    // The click itself still succeeds because the button is there; only the bound call is dropped,
    // leaving a log line. `counter` refers to a destroyed component by now and must not be read.
    EXPECT_TRUE(screens->Click("PressMe", 0));
    EXPECT_TRUE(log.Contains("after its target was destroyed"));
}

TEST_F(ScreenKitTest, GuardedCallsSkipAbsentTargets) {
    Handle<Text> label = Handle<Text>::From(&GameObject::Create("Label").AddComponent<Text>());
    SetText(label, "shown");
    EXPECT_EQ(TextOf(label), "shown");
    // The locked pointer is used without a check, so the label must still exist at this point.
    Destroy(&label.weak().lock()->gameObject());
    engine->RunFrame();
    SetText(label, "lost");
    SetActive(Handle<GameObject>{}, true);
    EXPECT_EQ(TextOf(label, "<none>"), "<none>");
    // The helper functions put up with an absent target, but dereferencing the handle directly
    // throws.
    EXPECT_THROW(*label, std::logic_error);
}

TEST_F(ScreenKitTest, ReferencesASceneMustSetAreLoggedWhenMissing) {
    GameObject& shown = GameObject::Create("Shown", nullptr);
    shown.SetActive(false);
    GameObject& gone = GameObject::Create("Gone", nullptr);
    // Both handles are taken while their objects exist, so entry 1 turns dead later without
    // leaving the list.
    const std::vector<Handle<GameObject>> list = {shown.handle(), gone.handle()};
    Destroy(&gone);
    engine->RunFrame();
    // The list has two entries: -1 and 2 lie just outside it, while 1 is in range but points to a
    // destroyed object, which is logged in different words.
    const struct {
        int index;
        const char* logged;
    } cases[] = {{-1, "scene has no doors[-1]"},
                 {2, "scene has no doors[2]"},
                 {1, "doors[1] is not set or gone"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        testing::LogCapture log;
        SetActive(list, c.index, true, "doors");
        EXPECT_TRUE(log.Contains(c.logged)) << log.Joined();
        // The quiet form skips the same entries without a word.
        testing::LogCapture quiet;
        // Leaving out the name is what makes the call quiet.
        SetActive(list, c.index, true);
        EXPECT_TRUE(quiet.lines().empty()) << quiet.Joined();
    }
    SetActive(list, 0, true, "doors");
    EXPECT_TRUE(shown.activeSelf());
    testing::LogCapture log;
    SetActive(Handle<GameObject>{}, true, "the exit");
    EXPECT_TRUE(log.Contains("scene reference the exit is not set or gone"));
}

TEST_F(ScreenKitTest, ASceneInstanceIsFoundOnceAndKeptUntilItIsGone) {
    EXPECT_EQ(Inbox::instance.Find(), nullptr);
    GameObject& hidden = GameObject::Create("Hidden");
    hidden.AddComponent<Inbox>();
    hidden.SetActive(false);
    // "Hidden" was created earlier but is inactive, so the search passes over it and settles on
    // this one.
    auto& first = GameObject::Create("First").AddComponent<Inbox>();
    auto& second = GameObject::Create("Second").AddComponent<Inbox>();
    EXPECT_EQ(Inbox::instance.Find(), &first) << "the first active one";

    // One enabling later is the one kept; a search does not replace it.
    Inbox::instance.Enabled(second);
    EXPECT_EQ(Inbox::instance.Find(), &second);

    Destroy(&second.gameObject());
    engine->RunFrame();
    // Checked before Find, because testing the instance does not search, while Find looks again
    // and fills it with "First".
    EXPECT_FALSE(Inbox::instance);
    EXPECT_EQ(Inbox::instance.Find(), &first);
}

TEST_F(ScreenKitTest, AScreenShowsAndHidesItselfAndOpensOnEachShow) {
    GameObject& object = GameObject::Create("PopupPanel");
    auto& popup = object.AddComponent<Popup>();
    // The panel was enabled on creation, so one opening is already counted before this call.
    popup.Hide();
    EXPECT_FALSE(popup.IsShown());
    popup.Show();
    popup.Hide();
    popup.Show();
    EXPECT_TRUE(popup.IsShown());
    EXPECT_EQ(popup.openings, 3);  // created shown, then shown twice
    EXPECT_TRUE(screens->WaitShown("PopupPanel", 1));
}

TEST_F(ScreenKitTest, TheDriverSaysWhatNeverShowed) {
    EXPECT_FALSE(screens->Click("Missing", 1));
    EXPECT_EQ(screens->failure(), "the button \"Missing\" never showed");
    EXPECT_FALSE(screens->Type("MissingField", "x"));
    // The text of the latest failure replaces the one from the Click above.
    EXPECT_EQ(screens->failure(), "the field \"MissingField\" is not shown");
}

}  // namespace
}  // namespace citydrive
