/*
 * Runs small scenes through the engine frame by frame and compares what happened with an exact
 * expected order. A recording component writes each callback into a journal owned by the fixture,
 * and the tests clear that journal between phases so that each list covers one phase. The cases go
 * from waking, updating and destroying to copying, scene loads, trigger events and moves under a
 * parent. Deferred work such as a destruction or a requested scene load takes effect within
 * RunFrame, so the tests run a frame before they look for its result.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/SceneManager.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"
#include "support/PlatformFixture.h"

namespace citydrive {
namespace {

using ::testing::ElementsAre;
using Journal = std::vector<std::string>;

// Writes every callback it receives into a shared journal.
class Recorder : public Component {
  public:
    // Keeps the bare pointer, so the journal must live until this component's OnDestroy has run.
    Recorder(Journal* journal, std::string label) : journal_(journal), label_(std::move(label)) {}
    void Awake() override { Note("Awake"); }
    void OnEnable() override { Note("OnEnable"); }
    void Start() override { Note("Start"); }
    void Update() override {
        if (recordUpdates) {
            Note("Update");
        }
    }
    void FixedUpdate() override {
        if (recordUpdates) {
            Note("FixedUpdate");
        }
    }
    void OnDisable() override { Note("OnDisable"); }
    void OnDestroy() override { Note("OnDestroy"); }
    void OnTriggerEnter(Collider& other) override { Note("Enter " + other.gameObject().name()); }
    void OnTriggerStay(Collider& other) override {
        if (recordStays) {
            Note("Stay " + other.gameObject().name());
        }
    }
    void OnTriggerExit(Collider& other) override { Note("Exit " + other.gameObject().name()); }

    // Off by default: updates and stays repeat with the frames and steps, and would swamp the
    // exact lists of tests that look at other callbacks.
    bool recordUpdates = false;
    bool recordStays = false;

  private:
    // Entries read "label:callback", for example "A:Awake" or "car:Enter Gate", and the tests
    // match these strings exactly.
    void Note(const std::string& what) { journal_->push_back(label_ + ":" + what); }
    Journal* journal_;
    std::string label_;
};

// The journal outlives the engine, which still calls OnDisable and OnDestroy
// when it shuts down.
class JournalFixture : public testing::PlatformFixture {
  protected:
    // The engine has to go in the destructor's body. Members of this class are destroyed after the
    // body but before those of the base, so left to the base the engine would shut down with the
    // journal already gone, and the recorders would write into a dead vector.
    ~JournalFixture() override { engine.reset(); }
    Journal journal;
};

class LifecycleTest : public JournalFixture {};

TEST_F(LifecycleTest, ComponentLivesThroughTheWholeOrder) {
    GameObject& object = GameObject::Create("A");
    auto& recorder = object.AddComponent<Recorder>(&journal, "A");
    recorder.recordUpdates = true;
    engine->RunFrame();  // 1/60 s: no fixed step is due yet
    engine->RunFrame();  // 2/60 s: one fixed step
    object.SetActive(false);
    engine->RunFrame();
    object.SetActive(true);
    // The request comes before the frame, yet the object still gets that frame's FixedUpdate and
    // Update; OnDisable and OnDestroy follow them.
    Destroy(&object);
    engine->RunFrame();

    EXPECT_THAT(journal, ElementsAre("A:Awake", "A:OnEnable", "A:Start", "A:Update",
                                     "A:FixedUpdate", "A:Update", "A:OnDisable", "A:OnEnable",
                                     "A:FixedUpdate", "A:Update", "A:OnDisable", "A:OnDestroy"));
}

TEST_F(LifecycleTest, InactiveObjectWakesOnlyWhenActivated) {
    GameObject& parent = GameObject::Create("Parent");
    parent.SetActive(false);
    // The child is active itself but sits under an inactive parent, which is enough to hold back
    // its Awake.
    GameObject& child = GameObject::Create("Child", &parent);
    child.AddComponent<Recorder>(&journal, "C");
    engine->RunFrame();
    EXPECT_TRUE(journal.empty());
    parent.SetActive(true);
    engine->RunFrame();
    EXPECT_THAT(journal, ElementsAre("C:Awake", "C:OnEnable", "C:Start"));
}

TEST_F(LifecycleTest, DisabledComponentGetsNoUpdateButKeepsItsObjectAlive) {
    GameObject& object = GameObject::Create("A");
    auto& recorder = object.AddComponent<Recorder>(&journal, "A");
    // Awake and OnEnable have already run inside AddComponent, so disabling now adds OnDisable.
    // Start has not run yet and waits until the component is enabled again.
    recorder.SetEnabled(false);
    recorder.recordUpdates = true;
    engine->RunFor(0.1);
    EXPECT_THAT(journal, ElementsAre("A:Awake", "A:OnEnable", "A:OnDisable"));
    journal.clear();
    recorder.SetEnabled(true);
    engine->RunFrame();
    // No FixedUpdate is expected: this seventh frame ends at about 0.117 s, before the step due at
    // 0.12 s.
    EXPECT_THAT(journal, ElementsAre("A:OnEnable", "A:Start", "A:Update"));
}

// A component that destroys an object from Update.
class Destroyer : public Component {
  public:
    GameObject* target = nullptr;
    bool seenAfterRequest = false;
    void Update() override {
        if (target != nullptr) {
            Destroy(target);
            // Looks the target up by name straight after the request, while the same Update is
            // still running, to show that Destroy has not removed it yet.
            seenAfterRequest = GameObject::Find(target->name()) != nullptr;
            // Cleared because the pointer dangles once the frame has ended; the next Update would
            // otherwise read a dead object.
            target = nullptr;
        }
    }
};

TEST_F(LifecycleTest, DestroyIsCarriedOutAtTheEndOfTheFrame) {
    GameObject& victim = GameObject::Create("Victim");
    GameObject& child = GameObject::Create("VictimChild", &victim);
    child.AddComponent<Recorder>(&journal, "child");
    auto& destroyer = GameObject::Create("Destroyer").AddComponent<Destroyer>();
    // Taken while the object lives, because afterwards the reference `victim` must not be touched,
    // whereas the handle can still be asked and reads as empty.
    Handle<GameObject> victimHandle = victim.handle();
    engine->RunFrame();
    journal.clear();

    destroyer.target = &victim;
    engine->RunFrame();
    EXPECT_TRUE(destroyer.seenAfterRequest) << "the object must live until the end of the frame";
    // The recorder sits on the child, so these entries show that destroying the parent takes its
    // subtree along.
    EXPECT_THAT(journal, ElementsAre("child:OnDisable", "child:OnDestroy"));
    EXPECT_FALSE(victimHandle);
    EXPECT_EQ(GameObject::Find("VictimChild"), nullptr);
}

TEST_F(LifecycleTest, DestroyingAComponentLeavesItsObject) {
    GameObject& object = GameObject::Create("A");
    auto& recorder = object.AddComponent<Recorder>(&journal, "A");
    Handle<Recorder> handle = recorder.handle<Recorder>();
    engine->RunFrame();
    Destroy(&recorder);
    Destroy(&recorder);  // a second request changes nothing
    engine->RunFrame();
    EXPECT_THAT(journal,
                ElementsAre("A:Awake", "A:OnEnable", "A:Start", "A:OnDisable", "A:OnDestroy"));
    EXPECT_FALSE(handle);
    EXPECT_EQ(object.GetComponent<Recorder>(), nullptr);
    EXPECT_NE(GameObject::Find("A"), nullptr);
}

TEST_F(LifecycleTest, AHandleConvertedOrResetReadsItsOwnTarget) {
    GameObject& object = GameObject::Create("A");
    auto& recorder = object.AddComponent<Recorder>(&journal, "A");
    const Handle<Recorder> handle = recorder.handle<Recorder>();
    // Converting to a base type must yield a handle to the same component, which also goes empty
    // when that component is destroyed.
    const Handle<Component> widened = handle;
    Handle<Recorder> dropped = handle;
    dropped.reset();
    EXPECT_EQ(widened.get(), &recorder);
    EXPECT_EQ(dropped.get(), nullptr);
    EXPECT_EQ(handle.get(), &recorder) << "resetting a copy leaves the original";

    Destroy(&object);
    engine->RunFrame();
    EXPECT_EQ(handle.get(), nullptr);
    EXPECT_EQ(widened.get(), nullptr);
}

// Adds a component to another object while the update pass runs.
class Spawner : public Component {
  public:
    Journal* journal = nullptr;
    bool done = false;
    void Update() override {
        // Without this guard each later Update would create another "Late" object and add its
        // entries to the journal.
        if (!done) {
            done = true;
            auto& late = GameObject::Create("Late").AddComponent<Recorder>(journal, "Late");
            late.recordUpdates = true;
        }
    }
};

// Awake and OnEnable come at once, inside AddComponent, even in the middle of a pass. Start and
// the updates wait for the second frame, which ends at about 0.033 s and therefore also holds the
// fixed step due at 0.02 s.
TEST_F(LifecycleTest, WhatIsAddedDuringAPassRunsFromTheNextFrame) {
    GameObject::Create("Spawner").AddComponent<Spawner>().journal = &journal;
    engine->RunFrame();
    EXPECT_THAT(journal, ElementsAre("Late:Awake", "Late:OnEnable"));
    engine->RunFrame();
    EXPECT_THAT(journal, ElementsAre("Late:Awake", "Late:OnEnable", "Late:Start",
                                     "Late:FixedUpdate", "Late:Update"));
}

// Holds a reference into its own subtree, to check copies are re-pointed.
class Holder : public Component {
  public:
    GameObject* child = nullptr;
    Handle<GameObject> outside;
    int value = 0;
    // A copied component starts with the original's pointers. Each reference that may lead into
    // the copied subtree has to be passed to the map: `child` is switched to the copy's own child,
    // while `outside` was not copied and keeps its target. Plain data such as `value` needs no
    // entry here.
    void RemapReferences(const ReferenceMap& map) override {
        map.Remap(child);
        map.Remap(outside);
    }
};

TEST_F(LifecycleTest, InstantiateCopiesTheSubtreeAndNamesTheCopy) {
    GameObject& outside = GameObject::Create("Outside");
    GameObject& original = GameObject::Create("Row");
    GameObject& label = GameObject::Create("Label", &original);
    original.SetTag("Car");
    original.transform().SetLocalPosition({1, 2, 3});
    auto& holder = original.AddComponent<Holder>();
    holder.child = &label;
    holder.outside = outside.handle();
    holder.value = 42;

    GameObject& copy = Instantiate(original);
    // The suffix goes on the copied root alone; the child is still called "Label". Copying a copy
    // adds the suffix again.
    EXPECT_EQ(copy.name(), "Row(Clone)");
    EXPECT_EQ(copy.tag(), "Car");
    EXPECT_EQ(copy.transform().localPosition(), (Vector3{1, 2, 3}));
    ASSERT_EQ(copy.transform().childCount(), 1);
    EXPECT_EQ(copy.transform().GetChild(0).gameObject().name(), "Label");
    auto* copied = copy.GetComponent<Holder>();
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->value, 42);
    EXPECT_EQ(copied->child, &copy.transform().GetChild(0).gameObject())
        << "inner reference follows the copy";
    EXPECT_EQ(copied->outside.get(), &outside) << "outer reference stays";
    EXPECT_EQ(Instantiate(copy).name(), "Row(Clone)(Clone)");
}

class SceneLoadTest : public JournalFixture {};

// Survives loads, as the game's single instances do.
class Survivor : public Component {
  public:
    // Marks the object from Awake, so it is already kept by the time any later load clears the
    // scene.
    void Awake() override { DontDestroyOnLoad(gameObject()); }
};

TEST_F(SceneLoadTest, LoadReplacesTheSceneAfterTheFrameAndKeepsSurvivors) {
    SceneManager::Register(0, {"Start"}, [&](Scene&) {
        GameObject::Create("Keeper").AddComponent<Survivor>();
        GameObject::Create("Old").AddComponent<Recorder>(&journal, "Old");
    });
    // A scene can have several names; the load below uses the second one.
    SceneManager::Register(1, {"Menu", "Main Menu"}, [&](Scene&) {
        GameObject::Create("New").AddComponent<Recorder>(&journal, "New");
    });
    // Builds the scene without waiting for the end of a frame, unlike LoadScene below.
    engine->LoadNow(0);
    engine->RunFrame();
    journal.clear();

    SceneManager::LoadScene("Main Menu");
    EXPECT_EQ(SceneManager::GetActiveScene().name(), "Start")
        << "a load waits for the end of the frame";
    engine->RunFrame();
    // The old scene is taken down completely before anything in the new one wakes. New has no
    // Start yet, as the load came at the end of the frame.
    EXPECT_THAT(journal,
                ElementsAre("Old:OnDisable", "Old:OnDestroy", "New:Awake", "New:OnEnable"));
    EXPECT_EQ(SceneManager::GetActiveScene().buildIndex(), 1);
    EXPECT_NE(GameObject::Find("Keeper"), nullptr);
    EXPECT_EQ(GameObject::Find("Old"), nullptr);
}

// Outside a builder AddComponent calls Awake at once, which would be before `target` is set. While
// a scene is being built Awake has to wait until the builder has returned, or the reader would
// store null.
TEST_F(SceneLoadTest, BuilderWiresReferencesBeforeAnyAwake) {
    GameObject* seenInAwake = nullptr;
    struct Reader : Component {
        // Points at the test's local variable, so that what Awake saw can be checked from outside.
        GameObject** out = nullptr;
        GameObject* target = nullptr;
        void Awake() override { *out = target; }
    };
    SceneManager::Register(2, {"Level"}, [&](Scene&) {
        auto& reader = GameObject::Create("Reader").AddComponent<Reader>();
        reader.out = &seenInAwake;
        reader.target = &GameObject::Create("Target");  // set after AddComponent
    });
    engine->LoadNow(2);
    ASSERT_NE(seenInAwake, nullptr);
    EXPECT_EQ(seenInAwake->name(), "Target");
}

TEST_F(SceneLoadTest, UnknownSceneIsRefusedAndTheCurrentOneStays) {
    SceneManager::Register(0, {"Start"}, [](Scene&) { GameObject::Create("Here"); });
    engine->LoadNow(0);
    // One request by name and one by index, neither registered. The frame that follows is where a
    // pending load would be carried out.
    SceneManager::LoadScene("Nowhere");
    SceneManager::LoadScene(9);
    engine->RunFrame();
    EXPECT_EQ(SceneManager::GetActiveScene().name(), "Start");
    EXPECT_NE(GameObject::Find("Here"), nullptr);
}

TEST_F(SceneLoadTest, FindingWorksAcrossLoadedScenesAndSkipsInactiveObjects) {
    struct Marker : Component {};
    GameObject& keeper = GameObject::Create("Keeper");
    keeper.AddComponent<Marker>();
    DontDestroyOnLoad(keeper);
    GameObject& hidden = GameObject::Create("Hidden");
    hidden.AddComponent<Marker>();
    hidden.SetTag("Car");
    hidden.SetActive(false);
    GameObject& panel = GameObject::Create("Panel");
    // Two objects carry the tag "Car", this one and the inactive Hidden, so the search by tag
    // below must count one.
    GameObject::Create("Button", &panel).SetTag("Car");

    EXPECT_EQ(GameObject::Find("Keeper"), &keeper);
    EXPECT_EQ(GameObject::Find("Hidden"), nullptr);
    EXPECT_EQ(GameObject::Find("Panel/Button")->name(), "Button");
    EXPECT_EQ(GameObject::FindGameObjectsWithTag("Car").size(), 1u);
    EXPECT_EQ(FindObjectsOfType<Marker>().size(), 1u);
    // Passing true takes inactive objects in as well, which adds Hidden's marker to Keeper's.
    EXPECT_EQ(FindObjectsOfType<Marker>(true).size(), 2u);
}

class PhysicsTest : public JournalFixture {};

TEST_F(PhysicsTest, TriggerEnterStayExitFollowTheBodyThroughTheVolume) {
    GameObject& gate = GameObject::Create("Gate");
    gate.transform().SetLocalPosition({0, 0, 5});
    auto& volume = gate.AddComponent<BoxCollider>();
    volume.isTrigger = true;
    volume.size = {4, 4, 1};

    GameObject& car = GameObject::Create("Car");
    car.AddComponent<BoxCollider>().size = {2, 1, 2};
    auto& body = car.AddComponent<Rigidbody>();
    body.velocity = {0, 0, 5};  // 0.1 m a fixed step
    auto& recorder = car.AddComponent<Recorder>(&journal, "car");

    engine->RunFor(0.6);  // front reaches the gate at z = 4.5 after 0.7 s
    EXPECT_TRUE(journal.empty() || journal == Journal({"car:Awake", "car:OnEnable", "car:Start"}));
    journal.clear();
    engine->RunFor(0.2);
    EXPECT_THAT(journal, ElementsAre("car:Enter Gate"));
    recorder.recordStays = true;
    journal.clear();
    engine->RunFrame();
    engine->RunFrame();  // at least one fixed step in two frames
    ASSERT_FALSE(journal.empty());
    EXPECT_EQ(journal.front(), "car:Stay Gate");
    // Switched off again so that the last list holds the exit alone.
    recorder.recordStays = false;
    journal.clear();
    engine->RunFor(1.0);  // the back leaves z = 5.5 after 1.3 s
    EXPECT_THAT(journal, ElementsAre("car:Exit Gate"));
}

TEST_F(PhysicsTest, DragSlowsTheBodyAndKinematicBodiesStayPut) {
    GameObject& free = GameObject::Create("Free");
    auto& body = free.AddComponent<Rigidbody>();
    body.velocity = {10, 0, 0};
    body.drag = 5;
    GameObject& held = GameObject::Create("Held");
    auto& kinematic = held.AddComponent<Rigidbody>();
    kinematic.isKinematic = true;
    kinematic.velocity = {10, 0, 0};
    // Undamped, the free body would keep its 10 m/s and travel about 10 m. The bounds are loose:
    // it must have slowed below 1 m/s, yet have moved more than 1 m first. The kinematic body has
    // the same velocity and must not move at all.
    engine->RunFor(1.0);
    EXPECT_LT(body.velocity.x, 1.0f);
    EXPECT_GT(free.transform().position().x, 1.0f);
    EXPECT_EQ(held.transform().position().x, 0.0f);
}

// Both volumes stand at the same place and both are triggers, but neither object has a Rigidbody,
// and without one a pair raises no event. The journal still fills with Awake and the like, so the
// check looks for "Enter" instead of an empty journal.
TEST_F(PhysicsTest, TwoStaticVolumesNeverReport) {
    for (const char* name : {"One", "Two"}) {
        GameObject& object = GameObject::Create(name);
        object.AddComponent<BoxCollider>().isTrigger = true;
        object.AddComponent<Recorder>(&journal, name);
    }
    engine->RunFor(0.2);
    for (const auto& line : journal) {
        EXPECT_EQ(line.find("Enter"), std::string::npos) << line;
    }
}

// Translate walks up the hierarchy once; its result must be the very floats
// of SetPosition(position() + d), or bodies would drift from where they went.
struct MoveCase {
    const char* name;
    // The parent's local position, Euler angles in degrees and scale; the child's local start and
    // the world-space step follow.
    Vector3 parentAt, parentTurn, parentScale;
    Vector3 childAt, by;
};
// GoogleTest prints the case beside its test and in failure messages.
void PrintTo(const MoveCase& c, std::ostream* os) { *os << c.name; }

class TranslateTest : public testing::PlatformFixture,
                      public ::testing::WithParamInterface<MoveCase> {};

// Moves two siblings from the same start, one by Translate and one through SetPosition, and
// compares them exactly after each of 50 steps, so that a rounding difference that shows only at
// some positions is caught too. The turned and shifted grandparent makes the way to world space
// two levels long.
TEST_P(TranslateTest, MovesLikeSettingThePositionPlusTheStep) {
    const MoveCase c = GetParam();
    GameObject& grand = GameObject::Create("Grand");
    grand.transform().SetLocalPosition({3.3f, 0.1f, -7.7f});
    grand.transform().SetLocalEulerAngles({0, 17.5f, 0});
    GameObject& parent = GameObject::Create("Parent", &grand);
    parent.transform().SetLocalPosition(c.parentAt);
    parent.transform().SetLocalEulerAngles(c.parentTurn);
    parent.transform().SetLocalScale(c.parentScale);
    GameObject& moved = GameObject::Create("Moved", &parent);
    GameObject& reference = GameObject::Create("Reference", &parent);
    for (Transform* t : {&moved.transform(), &reference.transform()}) {
        t->SetLocalPosition(c.childAt);
    }
    for (int step = 0; step < 50; ++step) {
        moved.transform().Translate(c.by);
        reference.transform().SetPosition(reference.transform().position() + c.by);
        ASSERT_EQ(moved.transform().localPosition().x, reference.transform().localPosition().x);
        ASSERT_EQ(moved.transform().localPosition().y, reference.transform().localPosition().y);
        ASSERT_EQ(moved.transform().localPosition().z, reference.transform().localPosition().z);
    }
    // Without a parent, local and world space are the same, so the result must be the plain float
    // sum of start and step.
    GameObject& root = GameObject::Create("Root");
    root.transform().SetLocalPosition(c.childAt);
    root.transform().Translate(c.by);
    EXPECT_EQ(root.transform().position().x, c.childAt.x + c.by.x);
    EXPECT_EQ(root.transform().position().z, c.childAt.z + c.by.z);
}

// FlattenedParent has a y scale of 0, which cannot be inverted when going from world back to local
// space. Both ways of moving must still agree there, and since NaN never equals itself, the exact
// comparison also rules out a NaN result.
const MoveCase kMoveCases[] = {
    {"Plain", {0, 0, 0}, {0, 0, 0}, {1, 1, 1}, {1, 0, 2}, {0.1f, 0, 0.13f}},
    {"TurnedParent", {5, 0, -2}, {0, 33.3f, 0}, {1, 1, 1}, {-4, 0.5f, 9}, {0.16f, 0, -0.07f}},
    {"ScaledParent",
     {-1, 2, 3},
     {0, -120, 0},
     {2.5f, 1, 0.4f},
     {0.3f, 0, -0.9f},
     {0.05f, 0.01f, 0.2f}},
    {"FlattenedParent", {0, 0, 0}, {0, 90, 0}, {1, 0, 1}, {2, 3, 4}, {0.2f, 0.2f, 0.2f}},
};

// The case name becomes the end of the test's name, so GoogleTest needs it to be unique and made
// of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Moves, TranslateTest, ::testing::ValuesIn(kMoveCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace citydrive
