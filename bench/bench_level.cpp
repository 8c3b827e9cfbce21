#include <benchmark/benchmark.h>

#include <memory>
#include <sstream>

#include "Autopilot.h"
#include "GameRunner.h"
#include "Transcript.h"
#include "game/LevelSelection.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/StaticReset.h"
#include "scenes/BuildScenes.h"

namespace {

using citydrive::GameRunner;

std::unique_ptr<GameRunner> LevelScene(int level) {
    citydrive::StaticReset::RunAll();
    citydrive::SceneManager::ClearRegistry();
    citydrive::LevelSelection::LevelNo = level;
    auto runner = std::make_unique<GameRunner>();
    runner->engine().LoadNow(citydrive::scenes::kLevelScene);
    return runner;
}

// One frame of the level scene with its traffic on (after 3 s of game time).
void BM_LevelFrameWithTraffic(benchmark::State& state) {
    auto runner = LevelScene(33);
    runner->engine().RunFor(3.1);
    for (auto _ : state) {
        runner->engine().RunFrame();
    }
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LevelFrameWithTraffic);

// Building the level scene, as every level start does.
void BM_LevelSceneLoad(benchmark::State& state) {
    auto runner = LevelScene(10);
    for (auto _ : state) {
        runner->engine().LoadNow(citydrive::scenes::kLevelScene);
    }
}
BENCHMARK(BM_LevelSceneLoad)->Unit(benchmark::kMillisecond);

// A whole level played by the autopilot; game seconds per wall second.
void BM_WholeLevel(benchmark::State& state) {
    double gameSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto runner = LevelScene(21);
        std::ostringstream sink;
        citydrive::Transcript transcript(sink);
        state.ResumeTiming();
        gameSeconds += citydrive::Autopilot::PlayLevel(*runner, transcript).gameSeconds;
    }
    state.counters["game s/s"] = benchmark::Counter(gameSeconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WholeLevel)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
