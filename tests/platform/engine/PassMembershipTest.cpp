#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsService.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"
#include "support/PlatformFixture.h"

namespace citydrive {
namespace {

using ::testing::ElementsAre;
using Journal = std::vector<std::string>;

class JournalFixture : public testing::PlatformFixture {
  protected:
    ~JournalFixture() override { engine.reset(); }
    Journal journal;
};

// Notes each update; runs its action once, on the first update after it is armed.
class Step : public Component {
  public:
    Step(Journal* journal, std::string label) : journal_(journal), label_(std::move(label)) {}
    void Update() override {
        journal_->push_back(label_);
        if (auto run = std::exchange(action, nullptr)) {
            run();
        }
    }
    std::function<void()> action;

  private:
    Journal* journal_;
    std::string label_;
};

class PassMembershipTest : public JournalFixture {
  protected:
    Step& Make(const std::string& label) {
        return GameObject::Create(label).AddComponent<Step>(&journal, label);
    }
};

// The pass walks only its members, yet a change in the middle of it has the
// effect a walk over every component in creation order would have.
TEST_F(PassMembershipTest, ChangesDuringAPassFollowCreationOrder) {
    Step& e = Make("E");
    Step& a = Make("A");
    Step& b = Make("B");
    Step& c = Make("C");
    Step& d = Make("D");
    engine->RunFrame();
    e.SetEnabled(false);
    d.SetEnabled(false);
    journal.clear();

    a.action = [&] {
        e.SetEnabled(true);   // comes before A: waits for the next pass
        c.SetEnabled(false);  // comes after A: skipped at once
        d.SetEnabled(true);   // comes after A and existed: runs in this pass
    };
    b.action = [&] { b.SetEnabled(false); };  // leaving while being called
    engine->RunFrame();
    EXPECT_THAT(journal, ElementsAre("A", "B", "D"));
    journal.clear();
    engine->RunFrame();
    EXPECT_THAT(journal, ElementsAre("E", "A", "D"));
}

TEST_F(PassMembershipTest, AComponentKeepsItsPlaceAcrossDeactivation) {
    Step& first = Make("first");
    Make("second");
    Make("third");
    engine->RunFrame();
    first.gameObject().SetActive(false);
    engine->RunFrame();
    first.gameObject().SetActive(true);
    journal.clear();
    engine->RunFrame();
    EXPECT_THAT(journal, ElementsAre("first", "second", "third"));
}

// Most of the list leaving at once, in the middle of a pass and between
// passes, and members coming back before and after the list is tidied,
// leave the walk in creation order with each member once.
TEST_F(PassMembershipTest, MostMembersLeavingAndComingBackKeepCreationOrder) {
    constexpr int kSteps = 40;  // well beyond what the fixture's own services add
    std::vector<Step*> steps;
    for (int i = 0; i < kSteps; ++i) {
        steps.push_back(&Make(std::to_string(i)));
    }
    const auto enable = [&](std::initializer_list<int> which, bool enabled) {
        for (int i : which) {
            steps[static_cast<std::size_t>(i)]->SetEnabled(enabled);
        }
    };
    engine->RunFrame();
    steps[1]->action = [&] {
        for (int i = 0; i < kSteps; ++i) {
            if (i != 1 && i != 8) {
                steps[static_cast<std::size_t>(i)]->SetEnabled(false);
            }
        }
        enable({7}, true);  // back at once, after the one being called
        enable({0}, true);  // before it: waits for the next pass
    };
    journal.clear();
    engine->RunFrame();
    EXPECT_THAT(journal, ElementsAre("0", "1", "7", "8"));

    enable({39, 4, 2}, true);
    enable({8}, false);
    journal.clear();
    engine->RunFrame();
    EXPECT_THAT(journal, ElementsAre("0", "1", "2", "4", "7", "39"));

    Destroy(&steps[1]->gameObject());
    engine->RunFrame();
    enable({8, 6, 5, 3}, true);
    journal.clear();
    engine->RunFrame();
    EXPECT_THAT(journal, ElementsAre("0", "2", "3", "4", "5", "6", "7", "8", "39"));
}

class Mark : public Component {};

// The search walks the scene's trees, yet answers in creation order.
TEST_F(PassMembershipTest, FindingByTypeAnswersInCreationOrder) {
    GameObject& first = GameObject::Create("First");
    Mark& early = GameObject::Create("Second").AddComponent<Mark>();
    Mark& late = GameObject::Create("Child", &first).AddComponent<Mark>();
    GameObject& hidden = GameObject::Create("Hidden");
    Mark& inactive = GameObject::Create("Inside", &hidden).AddComponent<Mark>();
    hidden.SetActive(false);

    EXPECT_EQ(FindObjectOfType<Mark>(), &early);
    EXPECT_THAT(FindObjectsOfType<Mark>(), ElementsAre(&early, &late));
    EXPECT_THAT(FindObjectsOfType<Mark>(true), ElementsAre(&early, &late, &inactive));
    Destroy(&early);
    engine->RunFrame();
    EXPECT_EQ(FindObjectOfType<Mark>(), &late);
}

// However a type comes by its Update, the update pass calls it.
class PrivateUpdate : public Component {
  public:
    explicit PrivateUpdate(int* calls) : calls_(calls) {}

  private:
    void Update() override { ++*calls_; }
    int* calls_;
};
class BaseWithUpdate : public Component {
  public:
    explicit BaseWithUpdate(int* calls) : calls_(calls) {}
    void Update() override { ++*calls_; }

  private:
    int* calls_;
};
class InheritsUpdate : public BaseWithUpdate {
  public:
    using BaseWithUpdate::BaseWithUpdate;
};
class FixedOnly : public Component {
  public:
    explicit FixedOnly(int* calls) : calls_(calls) {}
    void FixedUpdate() override { ++*calls_; }

  private:
    int* calls_;
};

struct CallbackCase {
    const char* name;
    std::function<void(GameObject&, int*)> add;
    bool copied;
};
// GoogleTest prints the case beside its test and in failure messages.
void PrintTo(const CallbackCase& c, std::ostream* os) { *os << c.name; }

class UpdateCallbackTest : public testing::PlatformFixture,
                           public ::testing::WithParamInterface<CallbackCase> {};

TEST_P(UpdateCallbackTest, TheCallbackRunsEachFrame) {
    int calls = 0;
    GameObject& original = GameObject::Create("Original");
    GetParam().add(original, &calls);
    if (GetParam().copied) {
        original.SetActive(false);
        Instantiate(original).SetActive(true);
    }
    engine->RunFor(0.5);
    EXPECT_GE(calls, 20);
}

const CallbackCase kCallbackCases[] = {
    {"PrivateOverride", [](GameObject& o, int* calls) { o.AddComponent<PrivateUpdate>(calls); },
     false},
    {"InheritedFromABase", [](GameObject& o, int* calls) { o.AddComponent<InheritsUpdate>(calls); },
     false},
    {"FixedUpdateOnly", [](GameObject& o, int* calls) { o.AddComponent<FixedOnly>(calls); }, false},
    {"CopiedByInstantiate",
     [](GameObject& o, int* calls) { o.AddComponent<InheritsUpdate>(calls); }, true},
};
INSTANTIATE_TEST_SUITE_P(Types, UpdateCallbackTest, ::testing::ValuesIn(kCallbackCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Notes the trigger events its object receives.
class TriggerLog : public Component {
  public:
    explicit TriggerLog(Journal* journal) : journal_(journal) {}
    void OnTriggerEnter(Collider& other) override {
        journal_->push_back("Enter " + other.gameObject().name());
    }
    void OnTriggerExit(Collider& other) override {
        journal_->push_back("Exit " + other.gameObject().name());
    }

  private:
    Journal* journal_;
};

class TriggerPairTest : public JournalFixture {
  protected:
    GameObject& Gate() {
        GameObject& gate = GameObject::Create("Gate");
        auto& volume = gate.AddComponent<BoxCollider>();
        volume.isTrigger = true;
        volume.size = {4, 4, 4};
        return gate;
    }
};

TEST_F(TriggerPairTest, ACopiedVolumeIsAVolumeOfItsOwn) {
    GameObject& gate = Gate();
    Instantiate(gate);
    GameObject& car = GameObject::Create("Car");
    car.AddComponent<BoxCollider>();
    car.AddComponent<Rigidbody>();
    car.AddComponent<TriggerLog>(&journal);
    engine->RunFor(0.1);
    EXPECT_THAT(journal, ElementsAre("Enter Gate", "Enter Gate(Clone)"));
}

// The body a collider moves with is looked up again when the hierarchy or
// its components change.
TEST_F(TriggerPairTest, ABodyAddedOrLeftBehindChangesThePair) {
    Gate();
    GameObject& truck = GameObject::Create("Truck");
    GameObject& bumper = GameObject::Create("Bumper", &truck);
    bumper.AddComponent<BoxCollider>();
    bumper.AddComponent<TriggerLog>(&journal);
    engine->RunFor(0.1);
    EXPECT_TRUE(journal.empty()) << "two colliders without a body never meet";

    truck.AddComponent<Rigidbody>().isKinematic = true;
    engine->RunFor(0.1);
    EXPECT_THAT(journal, ElementsAre("Enter Gate"));

    journal.clear();
    bumper.transform().SetParent(nullptr);
    engine->RunFor(0.1);
    EXPECT_THAT(journal, ElementsAre("Exit Gate"));
}

// Most volumes and bodies switched off, some back on and off again, while no
// step runs: the step after sees each one that is on once, and no other.
TEST_F(TriggerPairTest, VolumesAndBodiesSwitchedWhileNoStepRunsCountOnce) {
    std::vector<GameObject*> gates;
    for (int k = 0; k < 6; ++k) {
        GameObject& gate = Gate();
        gate.SetName("Gate " + std::to_string(k));
        gate.transform().SetPosition({10.0f * static_cast<float>(k), 0, 0});
        gates.push_back(&gate);
    }
    std::vector<Rigidbody*> bodies;
    for (int k = 0; k < 3; ++k) {
        GameObject& mover = GameObject::Create("Mover " + std::to_string(k));
        mover.transform().SetPosition({0, 100.0f * static_cast<float>(k + 1), 0});
        auto& body = mover.AddComponent<Rigidbody>();
        body.velocity = {0, 0, 1};
        bodies.push_back(&body);
    }
    engine->RunFor(0.1);
    const float before = bodies[0]->transform().position().z;

    // The last gate stays on while the others go, so it moves up the list
    // when the holes are closed, and goes only after that.
    for (std::size_t k = 0; k < 5; ++k) {
        gates[k]->SetActive(false);
    }
    gates[1]->SetActive(true);
    gates[3]->SetActive(true);
    gates[1]->SetActive(false);
    gates[1]->SetActive(true);
    gates[5]->SetActive(false);
    bodies[1]->SetEnabled(false);
    bodies[2]->SetEnabled(false);
    bodies[2]->SetEnabled(true);
    EXPECT_EQ(CurrentPhysics().colliderCount(), 2U) << "gates 1 and 3";

    for (int k = 0; k < 6; ++k) {
        GameObject& car = GameObject::Create("Car " + std::to_string(k));
        car.transform().SetPosition({10.0f * static_cast<float>(k), 0, 0});
        car.AddComponent<BoxCollider>();
        car.AddComponent<Rigidbody>().isKinematic = true;
        car.AddComponent<TriggerLog>(&journal);
    }
    const float stopped = bodies[1]->transform().position().z;
    engine->RunFor(0.1);
    EXPECT_THAT(journal, ElementsAre("Enter Gate 1", "Enter Gate 3"));
    EXPECT_GT(bodies[0]->transform().position().z, before);
    EXPECT_EQ(bodies[1]->transform().position().z, stopped) << "a body switched off stays";
    EXPECT_GT(bodies[2]->transform().position().z, before) << "a body switched back on moves";
}

// Gates in a row (across zero), a body parked at each of the first places:
// each body meets the gate it stands in and nothing else, with few or many
// bodies against the gates, and whichever of the two is the trigger.
struct TriggerRow {
    const char* name;
    int gates;
    int bodies;
    bool bodiesAreTriggers;
};
void PrintTo(const TriggerRow& c, std::ostream* os) { *os << c.name; }

class TriggerRowTest : public JournalFixture, public ::testing::WithParamInterface<TriggerRow> {};

TEST_P(TriggerRowTest, EachBodyMeetsOnlyTheGateItStandsIn) {
    const TriggerRow row = GetParam();
    auto x = [](int i) { return static_cast<float>(i) * 20.0f - 1000.0f; };
    for (int i = 0; i < row.gates; ++i) {
        GameObject& gate = GameObject::Create("Gate " + std::to_string(i));
        gate.transform().SetLocalPosition({x(i), 0, 0});
        auto& volume = gate.AddComponent<BoxCollider>();
        volume.isTrigger = !row.bodiesAreTriggers;
        volume.size = {4, 4, 4};
    }
    std::vector<Journal> seen(static_cast<std::size_t>(row.bodies));
    for (int k = 0; k < row.bodies; ++k) {
        GameObject& car = GameObject::Create("Car " + std::to_string(k));
        car.transform().SetLocalPosition({x(k) + 1.5f, 0, 0});
        car.AddComponent<BoxCollider>().isTrigger = row.bodiesAreTriggers;
        car.AddComponent<Rigidbody>().isKinematic = true;
        car.AddComponent<TriggerLog>(&seen[static_cast<std::size_t>(k)]);
    }
    engine->RunFor(0.1);
    for (int k = 0; k < row.bodies; ++k) {
        const Journal expected =
            k < row.gates ? Journal{"Enter Gate " + std::to_string(k)} : Journal{};
        EXPECT_EQ(seen[static_cast<std::size_t>(k)], expected) << "car " << k;
    }
}

const TriggerRow kTriggerRows[] = {
    {"FewBodies", 100, 3, false},
    {"ManyBodies", 100, 40, false},
    {"MoreBodiesThanGates", 30, 120, false},
    {"FewMovingTriggers", 100, 3, true},
    {"ManyMovingTriggers", 100, 40, true},
};

INSTANTIATE_TEST_SUITE_P(Rows, TriggerRowTest, ::testing::ValuesIn(kTriggerRows),
                         [](const auto& info) { return std::string(info.param.name); });

// Boxes crowded onto a coarse grid, so that many share an edge or a column
// and some only touch, every third body a trigger itself: every body meets
// exactly the gates and the bodies its box reaches where a trigger is among
// the two, as the plain test of each pair says, and a touch counts.
TEST_F(TriggerPairTest, CrowdedBoxesMeetAsEveryPairTestedAlone) {
    struct Box {
        Vector3 at;
        Vector3 size;
    };
    unsigned seed = 12345;
    auto next = [&seed](int span) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 16) % static_cast<unsigned>(span));
    };
    auto place = [&] {
        return Box{
            {static_cast<float>(next(12) * 2 - 12), 0, static_cast<float>(next(12) * 2 - 12)},
            {static_cast<float>(1 + next(4)), 2, static_cast<float>(1 + next(4))}};
    };
    auto meets = [](const Box& a, const Box& b) {
        auto apart = [](float p, float s, float q, float t) {
            return p + s / 2 < q - t / 2 || q + t / 2 < p - s / 2;
        };
        return !apart(a.at.x, a.size.x, b.at.x, b.size.x) &&
               !apart(a.at.z, a.size.z, b.at.z, b.size.z);
    };
    std::vector<Box> gates(40);
    for (std::size_t i = 0; i < gates.size(); ++i) {
        gates[i] = place();
        GameObject& gate = GameObject::Create("Gate " + std::to_string(i));
        gate.transform().SetLocalPosition(gates[i].at);
        auto& volume = gate.AddComponent<BoxCollider>();
        volume.isTrigger = true;
        volume.size = gates[i].size;
    }
    std::vector<Box> bodies(30);
    std::vector<Journal> seen(bodies.size());
    for (std::size_t k = 0; k < bodies.size(); ++k) {
        bodies[k] = place();
        GameObject& car = GameObject::Create("Car " + std::to_string(k));
        car.transform().SetLocalPosition(bodies[k].at);
        auto& volume = car.AddComponent<BoxCollider>();
        volume.size = bodies[k].size;
        volume.isTrigger = k % 3 == 0;
        car.AddComponent<Rigidbody>().isKinematic = true;
        car.AddComponent<TriggerLog>(&seen[k]);
    }
    engine->RunFor(0.1);
    int met = 0;
    for (std::size_t k = 0; k < bodies.size(); ++k) {
        Journal expected;
        for (std::size_t i = 0; i < gates.size(); ++i) {
            if (meets(bodies[k], gates[i])) {
                expected.push_back("Enter Gate " + std::to_string(i));
            }
        }
        for (std::size_t j = 0; j < bodies.size(); ++j) {
            const bool aTrigger = k % 3 == 0 || j % 3 == 0;
            if (j != k && aTrigger && meets(bodies[k], bodies[j])) {
                expected.push_back("Enter Car " + std::to_string(j));
            }
        }
        met += static_cast<int>(expected.size());
        Journal got = seen[k];
        std::sort(got.begin(), got.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(got, expected) << "car " << k;
    }
    EXPECT_GT(met, 10) << "the boxes should crowd";
}

}  // namespace
}  // namespace citydrive
