#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace citydrive {

namespace server {
class EmbeddedServer;
}

// Content for the menu's leaderboard and event screens on the in-process
// backend, prepared as its operator would: accounts made with the admin
// operations, each with the points of one level as that player's own game
// posted them, a live event with winners and an event that has ended.
class DemoContent {
  public:
    struct Player {
        std::string email;
        std::int32_t points = 0;
    };
    static const std::vector<Player>& OtherPlayers();
    static constexpr const char* kLiveEvent = "City Sprint";
    static constexpr const char* kEndedEvent = "Harbour Run";
    static constexpr std::int64_t kReferralReward = 2500;

    // Creates the account (invited with `referredBy`, a player's referral
    // code, when given) and records `points` earned in level 0 for it.
    // Throws std::runtime_error when the backend refuses.
    static void AddPlayerWithPoints(server::EmbeddedServer& backend, const std::string& email,
                                    std::int32_t points, const std::string& referredBy = "");
    // Everything above; returns what it prepared, a line each, for a transcript.
    static std::vector<std::string> Prepare(server::EmbeddedServer& backend);
};

}  // namespace citydrive
