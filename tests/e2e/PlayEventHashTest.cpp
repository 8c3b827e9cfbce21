#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>

#include "BackendSession.h"
#include "GameRunner.h"
#include "PlayerJourney.h"
#include "Transcript.h"
#include "backend/ServerCallbacksHandler.h"
#include "game/Gameplay.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Handle.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/StaticReset.h"
#include "platform/sdk/VehicleController.h"

namespace citydrive {
namespace {

// FNV-1a over the bytes the game shows of itself.
class EventHash {
  public:
    void Add(std::string_view text) {
        for (char c : text) {
            Byte(static_cast<unsigned char>(c));
        }
        Byte(0);
    }
    void Add(std::uint64_t value) {
        for (int i = 0; i < 8; ++i) {
            Byte(static_cast<unsigned char>(value >> (8 * i)));
        }
    }
    void Add(float value) { Add(static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(value))); }
    std::uint64_t value() const { return hash_; }

  private:
    void Byte(unsigned char b) {
        hash_ ^= b;
        hash_ *= 0x100000001b3ULL;
    }
    std::uint64_t hash_ = 0xcbf29ce484222325ULL;
};

// The game-time stamp of a transcript line, "[   42.55s] ...", in hundredths.
long StampOf(const std::string& line) {
    const auto close = line.find("s]");
    return std::lround(std::stod(line.substr(1, close - 1)) * 100);
}

// The levels' own events, each stamped from its level's start: the
// backend's answers arrive after a wall-time wait, so what comes before and
// around them may shift in game time on a busy machine, never the levels.
void AddLevelEvents(const std::string& story, EventHash& hash, int& events) {
    std::istringstream lines(story);
    std::string line;
    long levelStart = -1;
    while (std::getline(lines, line)) {
        const auto close = line.find("] ");
        if (close == std::string::npos) {
            continue;
        }
        const std::string text = line.substr(close + 2);
        const bool started = text.starts_with("level ") && text.ends_with(" started");
        if (started) {
            levelStart = StampOf(line);
        }
        const bool ofLevel = text.starts_with("level ") || text.starts_with("checkpoint ") ||
                             text.starts_with("pick-up") || text.starts_with("drop-off");
        if (levelStart < 0 || !ofLevel) {
            continue;
        }
        hash.Add(std::to_string(StampOf(line) - levelStart) + " " + text);
        ++events;
    }
}

class PlayEventHashTest : public ::testing::Test {
  protected:
    PlayEventHashTest() {
        StaticReset::RunAll();
        SceneManager::ClearRegistry();
    }
    ~PlayEventHashTest() override {
        SceneManager::ClearRegistry();
        StaticReset::RunAll();
    }
};

// The whole play of `citydrive play --levels 0-49`: the levels' events with
// their times, and the vehicle's pose and the score after every frame of
// every level. A change that makes the game play differently changes the
// hash; one that only makes it faster keeps it. When a change of the game
// is meant, the new value is the one the failure prints.
TEST_F(PlayEventHashTest, FiftyLevelsPlayAsBefore) {
    // Declared before the runner: its engine runs the hook once more as it goes.
    EventHash frames;
    std::uint64_t levelFrames = 0;
    Handle<Gameplay> level;
    bool watching = true;
    BackendSession session({});
    GameRunner runner;
    std::ostringstream story;
    Transcript transcript(story);
    PlayerJourney journey(runner, transcript);

    runner.engine().AddEndOfFrameHook([&, &engine = runner.engine()] {
        if (!watching) {
            return;
        }
        Gameplay* game = level.get();
        if (game == nullptr) {
            level = Handle<Gameplay>::From(engine.FindObjectOfType<Gameplay>());
            return;
        }
        // Once the level-complete panel shows, the frames until the next
        // load depend on how soon the score post is answered.
        const GameObject* complete = game->complete.get();
        const VehicleController* vehicle = game->vehicleController();
        if (vehicle == nullptr || (complete != nullptr && complete->activeInHierarchy())) {
            return;
        }
        const Vector3 at = vehicle->transform().position();
        frames.Add(at.x);
        frames.Add(at.y);
        frames.Add(at.z);
        frames.Add(vehicle->transform().eulerAngles().y);
        frames.Add(static_cast<std::uint64_t>(ServerCallbacksHandler::gameScore));
        ++levelFrames;
    });

    ASSERT_TRUE(journey.OpenMainMenu()) << story.str();
    ASSERT_TRUE(journey.Register("hash@citydrive.test", "Hash-pass-1")) << story.str();
    ASSERT_TRUE(journey.ChooseVehicle(0)) << story.str();
    // Sixty frames and fifty fixed steps a second: the steps fall on the
    // frames the same way every sixth frame, and a level plays by where it
    // starts in that cycle. The menus wait on the backend for more or fewer
    // frames on a busy machine, so the level list is left where a quiet run
    // leaves it.
    while (runner.engine().frameCount() % 6 != 3) {
        runner.engine().RunFrame();
    }
    ASSERT_TRUE(journey.PlayLevels(0, 49)) << story.str();
    ASSERT_EQ(journey.levelsCompleted(), 50);
    watching = false;

    EventHash events;
    int eventCount = 0;
    AddLevelEvents(story.str(), events, eventCount);
    EXPECT_EQ(journey.checkpointsPassed(), 549);
    EXPECT_EQ(eventCount, 748);
    EXPECT_EQ(levelFrames, 72359u);
    EXPECT_EQ(events.value(), 15705548937216110021ULL) << "the levels' events changed";
    EXPECT_EQ(frames.value(), 3154446542363982118ULL) << "the vehicle's frames changed";
}

}  // namespace
}  // namespace citydrive
