// Costs of the preference store on the frame's hot path: cached reads, and
// the end-of-frame flush of a frame that wrote about twenty values.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/store/PreferenceStore.h"
#include "platform/store/Prefs.h"

namespace {

using citydrive::PreferenceStore;

// A temporary folder for one benchmark's store. Declare it before opening the store, and use no
// reference to that store once the folder is gone, since the destructor closes it.
class ScratchFolder {
  public:
    ScratchFolder() {
        // mkdtemp writes the unique name over the X's in place, so the string must be writable and
        // holds the final path afterwards.
        std::string pattern =
            (std::filesystem::temp_directory_path() / "citydrive-bench-XXXXXX").string();
        path_ = mkdtemp(pattern.data()) != nullptr ? pattern : "citydrive-bench";
    }
    ~ScratchFolder() {
        PreferenceStore::CloseCurrent();
        // With an error code remove_all reports failure without throwing, which would end the
        // program if it left a destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// A store with the game's usual spread of keys: 50 levels, a few vehicles,
// account values.
void Fill(PreferenceStore& store) {
    for (int i = 0; i < 50; ++i) {
        store.SetInt("level" + std::to_string(i), i % 2);
    }
    for (int i = 0; i < 10; ++i) {
        store.SetInt("Vehicle" + std::to_string(i), 1);
    }
    store.SetInt("num_coins", 123456);
    store.SetString("playerEmail", "player@example.org");
    store.SetString("reffcode", "REF123");
    // Leaves nothing of the filling pending, so the first timed flush does not pay for it.
    store.Flush();
}

void BM_CachedGetInt(benchmark::State& state) {
    ScratchFolder folder;
    Fill(PreferenceStore::Open(folder.path()));
    for (auto _ : state) {
        benchmark::DoNotOptimize(citydrive::Prefs::GetInt("num_coins"));
    }
}
BENCHMARK(BM_CachedGetInt);

void BM_CachedGetString(benchmark::State& state) {
    ScratchFolder folder;
    Fill(PreferenceStore::Open(folder.path()));
    for (auto _ : state) {
        benchmark::DoNotOptimize(citydrive::Prefs::GetString("playerEmail"));
    }
}
BENCHMARK(BM_CachedGetString);

void BM_LevelListReads(benchmark::State& state) {
    ScratchFolder folder;
    Fill(PreferenceStore::Open(folder.path()));
    // The keys are built ahead so that the loop times reads and not string building. One iteration
    // is 50 reads, and the sum is 25 because Fill sets the odd levels to 1.
    std::vector<std::string> keys;
    for (int i = 0; i < 50; ++i) {
        keys.push_back("level" + std::to_string(i));
    }
    for (auto _ : state) {
        int unlocked = 0;
        for (const std::string& key : keys) {
            unlocked += citydrive::Prefs::GetInt(key);
        }
        benchmark::DoNotOptimize(unlocked);
    }
}
BENCHMARK(BM_LevelListReads);

// Twenty changes a frame: 18 numbers, one string and one delete, of a key that Fill never sets.
// The changes are timed along with the flush.
void BM_FlushFrameOfTwentyWrites(benchmark::State& state) {
    ScratchFolder folder;
    PreferenceStore& store = PreferenceStore::Open(folder.path());
    Fill(store);
    int frame = 0;
    for (auto _ : state) {
        // The frame number is the value written, so each iteration stores something other than the
        // one before.
        ++frame;
        for (int i = 0; i < 18; ++i) {
            store.SetInt("level" + std::to_string(i), frame);
        }
        store.SetString("type", "lvl" + std::to_string(frame));
        store.DeleteKey("server");
        PreferenceStore::FlushCurrent();
    }
}
BENCHMARK(BM_FlushFrameOfTwentyWrites);

// The floor for the benchmark above: Fill has already flushed, so every timed call finds no new
// writes.
void BM_FlushFrameWithoutWrites(benchmark::State& state) {
    ScratchFolder folder;
    Fill(PreferenceStore::Open(folder.path()));
    for (auto _ : state) {
        PreferenceStore::FlushCurrent();
    }
}
BENCHMARK(BM_FlushFrameWithoutWrites);

}  // namespace

BENCHMARK_MAIN();
