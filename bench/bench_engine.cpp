// Frame cost of the engine with a scene of many live objects, and the cost
// of the calls game code makes every frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Time.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsService.h"
#include "platform/physics/Rigidbody.h"

namespace citydrive {
namespace {

class Spinner : public Component {
  public:
    void Update() override {
        transform().Rotate({0, 90.0f * static_cast<float>(Time::deltaTime()), 0});
    }
};

void BM_FrameWithObjects(benchmark::State& state) {
    Engine engine;
    const auto count = static_cast<int>(state.range(0));
    for (int i = 0; i < count; ++i) {
        GameObject::Create("Object" + std::to_string(i)).AddComponent<Spinner>();
    }
    engine.RunFrame();
    for (auto _ : state) {
        engine.RunFrame();
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_FrameWithObjects)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// A component with no callback of the frame, as most of a scene's are.
class Tag : public Component {};

// A scene of `total` objects of which `active` are active (spread evenly),
// each with an updating component and one without callbacks.
void BuildShelf(int total, int active) {
    const int every = total / active;
    for (int i = 0; i < total; ++i) {
        GameObject& object = GameObject::Create("Object" + std::to_string(i));
        object.AddComponent<Spinner>();
        object.AddComponent<Tag>();
        object.SetActive(i % every == 0);
    }
}

// The shape of a level scene: most objects wait inactive (other levels,
// hidden panels). Arg: objects in the scene, 100 of them active.
void BM_FrameHundredActive(benchmark::State& state) {
    Engine engine;
    BuildShelf(static_cast<int>(state.range(0)), 100);
    engine.RunFrame();
    for (auto _ : state) {
        engine.RunFrame();
    }
}
BENCHMARK(BM_FrameHundredActive)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Seconds a frame, the best of several batches, of a scene of `total`
// objects with 100 active.
double BestFrameSeconds(int total) {
    using Wall = std::chrono::steady_clock;
    Engine engine;
    BuildShelf(total, 100);
    engine.RunFrame();
    double best = 1e9;
    constexpr int kFrames = 2000;
    for (int batch = 0; batch < 15; ++batch) {
        const auto from = Wall::now();
        for (int f = 0; f < kFrames; ++f) {
            engine.RunFrame();
        }
        best = std::min(best, std::chrono::duration<double>(Wall::now() - from).count() / kFrames);
    }
    return best;
}

// The two scenes above side by side in one run: a frame of 100 active
// objects among 10,000 against a frame of the 100 alone. The inactive ones
// should cost next to nothing (a ratio near 1).
void BM_InactiveObjectsRatio(benchmark::State& state) {
    double alone = 0;
    double among = 0;
    for (auto _ : state) {
        alone = BestFrameSeconds(100);
        among = BestFrameSeconds(10000);
    }
    state.counters["alone us"] = alone * 1e6;
    state.counters["among 10k us"] = among * 1e6;
    state.counters["ratio"] = among / alone;
}
BENCHMARK(BM_InactiveObjectsRatio)->Iterations(1)->Unit(benchmark::kMillisecond);

// A street's worth of trigger volumes with a few moving bodies among them.
void BM_FrameWithTriggers(benchmark::State& state) {
    Engine engine;
    ConnectPhysics(engine);
    const auto volumes = static_cast<int>(state.range(0));
    for (int i = 0; i < volumes; ++i) {
        GameObject& gate = GameObject::Create("Gate" + std::to_string(i));
        gate.transform().SetLocalPosition(
            {static_cast<float>(i % 100) * 20.0f, 0, static_cast<float>(i / 100) * 20.0f});
        gate.AddComponent<BoxCollider>().isTrigger = true;
    }
    for (int i = 0; i < 50; ++i) {
        GameObject& car = GameObject::Create("Car" + std::to_string(i));
        car.transform().SetLocalPosition({static_cast<float>(i) * 37.0f, 0, 0});
        car.AddComponent<BoxCollider>();
        car.AddComponent<Rigidbody>().velocity = {0, 0, 10};
    }
    for (auto _ : state) {
        engine.RunFrame();
    }
}
BENCHMARK(BM_FrameWithTriggers)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_FindByName(benchmark::State& state) {
    Engine engine;
    for (int i = 0; i < 2000; ++i) {
        GameObject::Create("Object" + std::to_string(i));
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(GameObject::Find("Object1999"));
    }
}
BENCHMARK(BM_FindByName)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace citydrive

BENCHMARK_MAIN();
