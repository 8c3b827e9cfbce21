/*
 * Fills a running backend with demo players, scores, events and a referral reward, using its admin
 * calls for what an operator does and HTTP requests for what a player does. Prepare runs the whole
 * sequence: it creates every account first, then the two events, then names the same players as
 * winners of the live one. AddPlayerWithPoints can also be called alone; it logs in over HTTP and
 * uses the returned token to post signed scores. A refused login or score ends the work with an
 * exception, and what was created before it stays.
 */
#include "DemoContent.h"

#include <fmt/format.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "backend/ServerCallbacksHandler.h"
#include "backend/SignedText.h"
#include "content/LevelTable.h"
#include "core/GameConfig.h"
#include "platform/base/Crypto.h"
#include "platform/engine/UtcClock.h"
#include "platform/http/JsonRecord.h"
#include "service/EmbeddedServer.h"

namespace citydrive {

namespace {
// The result is empty when no response arrived, so callers test it before they read the status.
httplib::Result PostJson(httplib::Client& client, const std::string& path, const Json& body,
                         const httplib::Headers& headers = {}) {
    return client.Post(path, headers, body.dump(), "application/json");
}
}  // namespace

// Built on the first call and kept for the life of the program, so the returned reference stays
// valid. The order matters: Prepare hands out falling prizes in this order, so the points must
// fall too.
const std::vector<DemoContent::Player>& DemoContent::OtherPlayers() {
    // One address outside ASCII: the ranking masks it by whole characters.
    static const std::vector<Player> players = {{"mia.rossi@example.com", 900},
                                                {"émile.durand@example.com", 700},
                                                {"kofi.mensah@example.com", 400}};
    return players;
}

void DemoContent::AddPlayerWithPoints(server::EmbeddedServer& backend, const std::string& email,
                                      std::int32_t points, const std::string& referredBy) {
    const std::string password = "Pw-" + crypto::RandomAlphanumeric(16) + "-9";
    backend.admin().CreateUser(email, password, referredBy);
    httplib::Client client("127.0.0.1", backend.Port());
    const auto login =
        PostJson(client, "/user/login", Json{{"email", email}, {"password", password}});
    if (!login || login->status != 200) {
        throw std::runtime_error("the backend refused the login of " + email);
    }
    const std::string token = Json::parse(login->body).value("token", "");

    // Earned as a player earns them: level by level, each within what the
    // level pays, since the backend credits nothing else.
    std::int32_t left = points;
    // Each pass takes what the level allows and leaves the rest to the next one. If level 0 paid
    // at most 500, 900 points would go out as 500 for lvl0 and 400 for lvl1.
    for (int level = 0; left > 0 && content::LevelTable::IsLevel(level); ++level) {
        const std::int32_t earned =
            std::min(left, content::LevelTable::MaxPoints(level).value_or(0));
        left -= earned;
        const std::string type = "lvl" + std::to_string(level);
        // Score, type and game id are signed here and repeated in the body below; a change to one
        // has to reach both places.
        const SignedText signedText = SignedText::Score(earned, type, GameConfig::gameID);
        PostLevelScores body;
        body.score = earned;
        body.type = type;
        body.signature = signedText.Signature();
        body.timestamp = signedText.Timestamp();
        body.gameId = GameConfig::gameID;
        body.message = signedText.Text();
        const auto posted = PostJson(client, "/user/scores", ToJson(body), {{"jwt", token}});
        if (!posted || posted->status != 200) {
            throw std::runtime_error("the backend refused the points of " + email);
        }
    }
}

std::vector<std::string> DemoContent::Prepare(server::EmbeddedServer& backend) {
    std::vector<std::string> lines;
    for (const Player& player : OtherPlayers()) {
        AddPlayerWithPoints(backend, player.email, player.points);
        lines.push_back(
            fmt::format("player {} with {} points of level 0", player.email, player.points));
    }
    // One clock reading serves both events: the ended one ran from 8 days ago to 1 day ago, the
    // live one from an hour ago to 24 hours ahead.
    const std::int64_t now = UtcNowMillis();
    const std::int64_t hour = std::chrono::milliseconds(std::chrono::hours(1)).count();
    backend.admin().CreateEvent(
        {kEndedEvent, "A week along the docks", now - 8LL * 24 * hour, now - 24LL * hour, 3, true});
    const std::int64_t live = backend.admin().CreateEvent(
        {kLiveEvent, "Fastest drivers of the day", now - hour, now + 24 * hour, 3, true});
    // The three players get 3, 2 and 1; a fourth entry in OtherPlayers would get 0.
    double prize = 3.0;
    for (const Player& player : OtherPlayers()) {
        backend.admin().AddWinner(live, player.email, player.points, prize);
        prize -= 1.0;
    }
    lines.push_back(fmt::format("event \"{}\" ended yesterday; live event \"{}\" with {} winners",
                                kEndedEvent, kLiveEvent, OtherPlayers().size()));
    backend.admin().SetReferralReward(kReferralReward);
    lines.push_back(fmt::format("referral reward: {} points", kReferralReward));
    return lines;
}

}  // namespace citydrive
