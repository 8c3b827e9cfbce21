// Frame cost of the engine with a scene of many live objects, and the cost
// of the calls game code makes every frame.
#include <benchmark/benchmark.h>

#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Time.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"

namespace citydrive {
namespace {

class Spinner : public Component {
public:
    void Update() override { transform().localEulerAngles.y += 90.0f * Time::deltaTime(); }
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

// The shape of a level scene: 10,000 objects, most of them waiting inactive
// (other levels, hidden panels), one in ten live.
void BM_FrameMostlyInactive(benchmark::State& state) {
    Engine engine;
    for (int i = 0; i < 10000; ++i) {
        GameObject& object = GameObject::Create("Object" + std::to_string(i));
        object.AddComponent<Spinner>();
        object.SetActive(i % 10 == 0);
    }
    engine.RunFrame();
    for (auto _ : state) {
        engine.RunFrame();
    }
}
BENCHMARK(BM_FrameMostlyInactive)->Unit(benchmark::kMicrosecond);

// A street's worth of trigger volumes with a few moving bodies among them.
void BM_FrameWithTriggers(benchmark::State& state) {
    Engine engine;
    const auto volumes = static_cast<int>(state.range(0));
    for (int i = 0; i < volumes; ++i) {
        GameObject& gate = GameObject::Create("Gate" + std::to_string(i));
        gate.transform().localPosition = {static_cast<float>(i % 100) * 20.0f, 0, static_cast<float>(i / 100) * 20.0f};
        gate.AddComponent<BoxCollider>().isTrigger = true;
    }
    for (int i = 0; i < 50; ++i) {
        GameObject& car = GameObject::Create("Car" + std::to_string(i));
        car.transform().localPosition = {static_cast<float>(i) * 37.0f, 0, 0};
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
