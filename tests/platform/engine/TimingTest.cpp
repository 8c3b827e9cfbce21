/*
 * Advances the engine by set stretches of time and checks at what game time delayed calls,
 * routines, fixed steps and animation events happen. A typical engine test gets a Caller from
 * MakeCaller, schedules work on it, moves time on with RunFor and then compares the Timeline,
 * whose entries carry both the order and the moment of each step. The last two tests need no
 * engine: they exercise a listener list that changes while it fires, and the clocks that supply
 * frame deltas.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/engine/Animation.h"
#include "platform/engine/Clock.h"
#include "platform/engine/Engine.h"
#include "platform/engine/EventHook.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Time.h"
#include "support/LogCapture.h"
#include "support/PlatformFixture.h"

namespace citydrive {
namespace {

using ::testing::ElementsAre;

// Notes each step with the frame's game time, rounded to 1/100 s.
struct Timeline {
    std::vector<std::string> entries;
    void Note(const std::string& what) {
        // Rounding to the nearest hundredth absorbs float error and small overshoot: 3.4999 s and
        // 3.501 s are both noted as 350.
        const long hundredths = std::lround(Time::time() * 100);
        entries.push_back(what + "@" + std::to_string(hundredths));
    }
};

class Caller : public Component {
  public:
    // Must be set before any method below runs, since they use it unchecked; MakeCaller does this.
    Timeline* timeline = nullptr;
    void LevelsOn() { timeline->Note("LevelsOn"); }
    void OpenGame() { timeline->Note("OpenGame"); }
    void Twice() {
        timeline->Note("Twice");
        // Schedules from inside a delayed call: with Twice run at 3.0 s, LevelsOn follows at 3.5
        // s.
        CITYDRIVE_INVOKE(LevelsOn, 0.5);
    }

    // The name is taken by value so that the routine keeps its own copy. A reference would dangle
    // after the first wait, because the caller's temporary string is gone by then.
    Routine Sequence(std::string name, double first, double second) {
        timeline->Note(name + " begin");
        co_await WaitForSeconds{first};
        timeline->Note(name + " middle");
        co_await WaitForSeconds{second};
        timeline->Note(name + " end");
    }
    Routine Failing() {
        // Waiting a frame first puts the throw in a later resumption, not in the routine's first
        // stretch.
        co_await NextFrame{};
        throw std::runtime_error("boom");
    }
};

class TimingTest : public testing::PlatformFixture {
  protected:
    // Ends the engine while timeline still exists. Left to the base class, it would outlive this
    // class's members, which pending callbacks point to.
    ~TimingTest() override { engine.reset(); }
    Timeline timeline;
    Caller& MakeCaller(GameObject*& object) {
        object = &GameObject::Create("Caller");
        auto& caller = object->AddComponent<Caller>();
        caller.timeline = &timeline;
        return caller;
    }
};

TEST_F(TimingTest, DelayedCallsFireOnTimeAndCancelByMethodName) {
    GameObject* object = nullptr;
    Caller& caller = MakeCaller(object);
    caller.Invoke("OpenGame", 7.0, [&caller] { caller.OpenGame(); });
    caller.Invoke("LevelsOn", 1.0, [&caller] { caller.LevelsOn(); });
    caller.Invoke("LevelsOn", 2.0, [&caller] { caller.LevelsOn(); });
    caller.Invoke("Twice", 3.0, [&caller] { caller.Twice(); });
    engine->RunFor(1.5);
    // At 1.5 s the first LevelsOn has run and the one due at 2.0 s is dropped. The cancel covers
    // only calls pending now: the one that Twice makes later still fires at 3.5 s.
    caller.CancelInvoke("LevelsOn");
    EXPECT_FALSE(caller.IsInvoking("LevelsOn"));
    EXPECT_TRUE(caller.IsInvoking("OpenGame"));
    engine->RunFor(8);
    EXPECT_THAT(timeline.entries,
                ElementsAre("LevelsOn@100", "Twice@300", "LevelsOn@350", "OpenGame@700"));
}

TEST_F(TimingTest, DelayedCallDiesWithItsObjectButNotWithDeactivation) {
    GameObject* object = nullptr;
    Caller& caller = MakeCaller(object);
    caller.Invoke("LevelsOn", 1.0, [&caller] { caller.LevelsOn(); });
    caller.Invoke("OpenGame", 2.0, [&caller] { caller.OpenGame(); });
    object->SetActive(false);
    engine->RunFor(1.5);
    // LevelsOn has fired at 1.0 s on the inactive object. Destroying it at 1.5 s drops OpenGame,
    // and the run goes on to 2.5 s, past its due time of 2.0 s.
    Destroy(object);
    engine->RunFor(1.0);
    EXPECT_THAT(timeline.entries, ElementsAre("LevelsOn@100"));
}

TEST_F(TimingTest, ManyRoutinesRunSideBySideOnGameTime) {
    GameObject* object = nullptr;
    Caller& caller = MakeCaller(object);
    // Started first but with the longer wait, so its middle comes after both later steps of "b": 6
    // s against 1 s and 2 s.
    caller.StartCoroutine(caller.Sequence("a", 6, 1));
    caller.StartCoroutine(caller.Sequence("b", 1, 1));
    engine->RunFor(10);
    EXPECT_THAT(timeline.entries, ElementsAre("a begin@0", "b begin@0", "b middle@100", "b end@200",
                                              "a middle@600", "a end@700"));
}

TEST_F(TimingTest, RoutinesEndWithTheirObjectAndCanBeStoppedOneByOne) {
    GameObject* object = nullptr;
    Caller& caller = MakeCaller(object);
    const RoutineId a = caller.StartCoroutine(caller.Sequence("a", 1, 1));
    caller.StartCoroutine(caller.Sequence("b", 1, 5));
    engine->RunFor(0.5);
    caller.StopCoroutine(a);
    engine->RunFor(1.0);
    // This is at 1.5 s: "b" has passed its middle and would end at 6.0 s. Activating the object
    // again does not resume it, though the run reaches 11.5 s.
    object->SetActive(false);  // deactivation ends the rest
    object->SetActive(true);
    engine->RunFor(10);
    EXPECT_THAT(timeline.entries, ElementsAre("a begin@0", "b begin@0", "b middle@100"));
}

TEST_F(TimingTest, ARoutineThatThrowsEndsAloneAndIsLogged) {
    GameObject* object = nullptr;
    Caller& caller = MakeCaller(object);
    testing::LogCapture log;
    caller.StartCoroutine(caller.Failing());
    // Waits alongside the failing routine, so its full set of entries shows that the exception
    // stopped nothing else.
    caller.StartCoroutine(caller.Sequence("ok", 0.5, 0.5));
    engine->RunFor(2);
    EXPECT_THAT(timeline.entries, ElementsAre("ok begin@0", "ok middle@50", "ok end@100"));
    EXPECT_TRUE(log.Contains("routine ended by an exception: boom"));
}

TEST_F(TimingTest, TimeScaleStretchesGameTimeButNotRealTimeWaits) {
    GameObject* object = nullptr;
    Caller& caller = MakeCaller(object);
    engine->SetTimeScale(0.5);
    caller.Invoke("OpenGame", 1.0, [&caller] { caller.OpenGame(); });
    bool realDone = false;
    struct Waiter : Component {
        Routine Wait(bool* done) {
            co_await WaitForSecondsRealtime{1.0};
            *done = true;
        }
    };
    auto& waiter = object->AddComponent<Waiter>();
    waiter.StartCoroutine(waiter.Wait(&realDone));
    // RunFor counts unscaled time: 1.05 s passes the real-time wait of 1.0 s but brings game time
    // only to about 0.525 s. The next second takes it to about 1.05 s, past the call's due time.
    engine->RunFor(1.05);
    EXPECT_TRUE(realDone);
    EXPECT_TRUE(timeline.entries.empty()) << "game time has only reached 0.5 s";
    engine->RunFor(1.0);
    EXPECT_THAT(timeline.entries, ElementsAre("OpenGame@100"));

    engine->SetTimeScale(0);
    const float frozen = Time::time();
    engine->RunFor(1.0);
    EXPECT_EQ(Time::time(), frozen);
}

TEST_F(TimingTest, FixedStepsKeepTheirRateWhateverTheFrameRate) {
    struct Counter : Component {
        int steps = 0;
        float stepDelta = 0;
        void FixedUpdate() override {
            ++steps;
            // Inside a fixed step deltaTime is the step's own 0.02 s, not the frame's delta; 1.0 s
            // therefore holds 50 steps.
            stepDelta = Time::deltaTime();
        }
    };
    auto& counter = GameObject::Create("Counter").AddComponent<Counter>();
    engine->RunFor(1.0);
    EXPECT_EQ(counter.steps, 50);
    EXPECT_FLOAT_EQ(counter.stepDelta, 0.02f);
}

TEST_F(TimingTest, AnimationEventsFireEachTimeTheObjectIsShown) {
    GameObject& toast = GameObject::Create("Toast");
    toast.SetActive(false);
    auto& animation = toast.AddComponent<Animation>();
    animation.length = 3;
    animation.events.push_back({2.5, [&] { timeline.Note("hide"); }});
    toast.SetActive(true);
    engine->RunFor(3);
    toast.SetActive(false);
    // Showing the object restarts the animation at 3.0 s, which puts its event at 5.5 s. Hiding it
    // at 4.0 s comes first, so there is no second "hide".
    toast.SetActive(true);
    engine->RunFor(1);
    toast.SetActive(false);  // stopped before its event
    engine->RunFor(3);
    EXPECT_THAT(timeline.entries, ElementsAre("hide@250"));
}

TEST(EventHookTest, ListenersMayChangeTheListWhileItFires) {
    EventHook<int> hook;
    std::vector<std::string> calls;
    // Declared ahead of the listener because the lambda reads it by reference, and the id is known
    // only after AddListener returns.
    EventHook<int>::ListenerId self = 0;
    self = hook.AddListener([&](int v) {
        calls.push_back("once " + std::to_string(v));
        hook.RemoveListener(self);
        hook.AddListener([&](int w) { calls.push_back("added " + std::to_string(w)); });
    });
    const auto removed = hook.AddListener([&](int) { calls.push_back("removed"); });
    hook.AddListener([&](int) { hook.RemoveListener(removed); });
    // The listener added during this round waits for the next one, while "removed" still runs
    // because its remover comes after it. The second round removes the same id again without
    // effect, leaving the remover and the added listener.
    hook.Invoke(1);
    hook.Invoke(2);
    EXPECT_THAT(calls, ElementsAre("once 1", "removed", "added 2"));
    EXPECT_EQ(hook.ListenerCount(), 2u);
}

TEST(ClockTest, SimulatedClockStepsWithoutWaitingAndRealClockIsBounded) {
    SimulatedClock simulated;
    EXPECT_DOUBLE_EQ(simulated.NextFrameDelta(), 1.0 / 60.0);
    RealClock real(0.001, 0.05);
    // Real deltas vary with the machine, so only their bounds are checked.
    for (int i = 0; i < 3; ++i) {
        const double delta = real.NextFrameDelta();
        EXPECT_GT(delta, 0.0);
        EXPECT_LE(delta, 0.05);
    }
}

}  // namespace
}  // namespace citydrive
