#include <benchmark/benchmark.h>
#include <time.h>
#include <valgrind/callgrind.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>

#include "Autopilot.h"
#include "BackendSession.h"
#include "GameRunner.h"
#include "PlayerJourney.h"
#include "SignInWiring.h"
#include "Transcript.h"
#include "game/LevelSelection.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/StaticReset.h"
#include "platform/physics/PhysicsService.h"
#include "platform/physics/PhysicsWorld.h"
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
    state.counters["colliders"] = static_cast<double>(citydrive::CurrentPhysics().colliderCount());
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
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

// A game second of level 21 from its start, while every traffic group still
// drives (the level switches the others off after one second), or from 3 s
// on, with its own group alone: the first is most of a level's cost.
void BM_LevelSecond(benchmark::State& state) {
    const double from = static_cast<double>(state.range(0)) / 10.0;
    for (auto _ : state) {
        state.PauseTiming();
        auto runner = LevelScene(21);
        runner->engine().RunFor(from);
        state.ResumeTiming();
        runner->engine().RunFor(0.98);
        state.PauseTiming();
        runner.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LevelSecond)->ArgName("from_tenths")->Arg(0)->Arg(31)->Unit(benchmark::kMillisecond);

double ThreadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The journey of `citydrive play --levels 0-49` in this process, from the
// launch to the main menu after the last level: the reference backend here,
// a fresh account, every level by the autopilot. Game seconds per wall
// second, for the whole journey and for the levels alone (which leave out
// the start-up and the password hashing of the registration).
void BM_PlayAllLevels(benchmark::State& state) {
    using Wall = std::chrono::steady_clock;
    double gameSeconds = 0;
    double levelGameSeconds = 0;
    double levelWallSeconds = 0;
    double levelCpuSeconds = 0;
    for (auto _ : state) {
        citydrive::StaticReset::RunAll();
        citydrive::SceneManager::ClearRegistry();
        citydrive::BackendSession session({});
        citydrive::ConnectSignIn(session);
        std::ostringstream sink;
        citydrive::Transcript transcript(sink);
        citydrive::GameRunner runner;
        citydrive::PlayerJourney journey(runner, transcript);
        const auto credentials = citydrive::PlayerJourney::FreshCredentials();
        if (!journey.OpenMainMenu() || !journey.Register(credentials.email, credentials.password) ||
            !journey.ChooseVehicle(0)) {
            state.SkipWithError("the journey did not reach the level list");
            return;
        }
        const double levelsFrom = runner.engine().unscaledTime();
        const auto wallFrom = Wall::now();
        const double cpuFrom = ThreadCpuSeconds();
        if (!journey.PlayLevels(0, 49) || journey.levelsCompleted() != 50) {
            state.SkipWithError("the levels were not all completed");
            return;
        }
        levelWallSeconds += std::chrono::duration<double>(Wall::now() - wallFrom).count();
        levelCpuSeconds += ThreadCpuSeconds() - cpuFrom;
        levelGameSeconds += runner.engine().unscaledTime() - levelsFrom;
        gameSeconds += runner.engine().unscaledTime();
    }
    state.counters["game s/s"] = benchmark::Counter(gameSeconds, benchmark::Counter::kIsRate);
    state.counters["levels game s/s"] = levelGameSeconds / levelWallSeconds;
    // The main thread's own time in the levels, against their wall time: the
    // rest is waiting (for the backend's answers, or for a processor).
    state.counters["levels cpu s"] = levelCpuSeconds / static_cast<double>(state.iterations());
    state.counters["levels wall s"] = levelWallSeconds / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PlayAllLevels)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The instructions of one stretch of play, counted by callgrind, which
// repeats to a few parts in a hundred thousand where wall time swings with
// the machine's load: run under `valgrind --tool=callgrind
// --collect-atstart=no`, only the counted frames are collected
// (scripts/count-instructions divides by the frames printed).
int CountInstructions(const char* what) {
    struct Stretch {
        const char* name;
        int level;
        double from;
        int frames;
    };
    const Stretch stretches[] = {
        // BM_LevelFrameWithTraffic's frame.
        {"level-frame", 33, 3.1, 600},
        // BM_LevelSecond's first second, all fifty traffic groups driving.
        {"first-second", 21, 0, 59},
    };
    for (const Stretch& stretch : stretches) {
        if (std::strcmp(stretch.name, what) != 0) {
            continue;
        }
        auto runner = LevelScene(stretch.level);
        runner->engine().RunFor(stretch.from);
        CALLGRIND_TOGGLE_COLLECT;
        for (int i = 0; i < stretch.frames; ++i) {
            runner->engine().RunFrame();
        }
        CALLGRIND_TOGGLE_COLLECT;
        std::printf("frames counted: %d\n", stretch.frames);
        return 0;
    }
    std::fprintf(stderr, "bench_level: --instructions takes level-frame or first-second\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--instructions") == 0) {
        return CountInstructions(argv[2]);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
