/*
 * Builds three read-only answers: the top earners, the live event with its winners, and a page of
 * events. Each method fetches its rows in one store read and shapes them into JSON after that read
 * has returned. The two lists that show players pass every e-mail through ShownEmail and every row
 * through AddRow, so masking and the handling of unwritable text are the same in both. Event times
 * are compared with a single clock reading per request.
 */
#include "rules/EventBoard.h"

#include <utility>
#include <vector>

#include "platform/base/Log.h"
#include "rules/AccountRules.h"
#include "rules/QueryNumber.h"
#include "rules/TimeText.h"

namespace citydrive::server {

namespace {

// An upper bound on the rows asked of the store; a row that AddRow leaves out is not replaced, so
// the answer can be shorter.
constexpr int kLeaderboardSize = 50;

std::string ShownEmail(std::int64_t rowUserId, std::int64_t askingUserId,
                       const std::string& email) {
    return rowUserId == askingUserId ? email : AccountRules::MaskEmail(email);
}

// The inactive flag wins over the times. The start belongs to the event and the end does not: with
// start 1000 and end 2000, 999 is upcoming, 1000 and 1999 are live, and 2000 is ended.
const char* EventStatus(bool active, std::int64_t start, std::int64_t end, std::int64_t now) {
    if (!active) {
        return "inactive";
    }
    if (now < start) {
        return "upcoming";
    }
    return now < end ? "live" : "ended";
}

// Adds a row unless it cannot be written as JSON (text that is not UTF-8):
// one bad row is left out and logged instead of failing the whole answer.
void AddRow(nlohmann::ordered_json& rows, nlohmann::ordered_json row, std::int64_t rowUserId) {
    // A trial run whose text is thrown away: dump() throws type_error on invalid UTF-8, and here
    // that costs one row, while later it would hit the finished answer.
    try {
        (void)row.dump();
    } catch (const nlohmann::ordered_json::type_error& error) {
        Log().error("row of user {} left out of a list: {}", rowUserId, error.what());
        return;
    }
    rows.push_back(std::move(row));
}

}  // namespace

nlohmann::ordered_json EventBoard::Leaderboard(std::int64_t userId) const {
    // Ranked by points earned in play (kept beside each player); purchases
    // and withdrawals do not push a player down.
    const auto leaders =
        context_.store->Read([](StoreReads& store) { return store.TopEarners(kLeaderboardSize); });
    auto users = nlohmann::ordered_json::array();
    for (const LeaderRow& leader : leaders) {
        // The cast makes the score a floating-point JSON number, so 1500 points are written as
        // 1500.0.
        AddRow(users,
               {{"score", static_cast<double>(leader.earned)},
                {"email", ShownEmail(leader.userId, userId, leader.email)}},
               leader.userId);
    }
    return {{"code", 200}, {"message", "Leaderboard"}, {"users", std::move(users)}};
}

nlohmann::ordered_json EventBoard::LiveEvent(std::int64_t userId) const {
    const std::int64_t now = context_.NowMs();
    // The event and its winners are read together.
    const auto [event, winners] = context_.store->Read([&](StoreReads& store) {
        // The winners are fetched before the event is moved into the pair, since the lookup still
        // needs its id.
        auto live = store.FindLiveEvent(now);
        auto rows = live ? store.WinnersOf(live->id) : std::vector<EventWinner>{};
        return std::pair{std::move(live), std::move(rows)};
    });
    // No live event is a normal 200 answer with the same keys, an empty name and an empty list.
    if (!event) {
        return {{"code", 200},
                {"message", "No live event"},
                {"eventName", ""},
                {"winners", nlohmann::ordered_json::array()}};
    }
    auto list = nlohmann::ordered_json::array();
    for (const EventWinner& winner : winners) {
        AddRow(list,
               {{"score", winner.score},
                {"email", ShownEmail(winner.userId, userId, winner.email)},
                {"usdAmount", winner.usdAmount}},
               winner.userId);
    }
    return {{"code", 200},
            {"message", "Live event"},
            {"eventName", event->name},
            {"winners", std::move(list)}};
}

nlohmann::ordered_json EventBoard::RecentEvents(const std::string& pageSize,
                                                const std::string& pageNumber) const {
    const std::int64_t size = QueryNumber(pageSize, "pageSize", 1, 100);
    const std::int64_t page = QueryNumber(pageNumber, "pageNumber", 0, 1000000);
    const std::int64_t now = context_.NowMs();
    // Pages count from 0, so size 20 and page 2 skip 40 events.
    const auto events =
        context_.store->Read([&](StoreReads& store) { return store.Events(size, page * size); });
    auto list = nlohmann::ordered_json::array();
    for (const StoredEvent& event : events) {
        const std::string start = TimeText::Iso(event.startMs);
        const std::string end = TimeText::Iso(event.endMs);
        list.push_back({{"id", event.id},
                        {"name", event.name},
                        {"description", event.description},
                        {"startDate", start},
                        {"endDate", end},
                        {"isActive", event.active},
                        {"status", EventStatus(event.active, event.startMs, event.endMs, now)},
                        {"totalWinners", static_cast<std::int64_t>(event.totalWinners)},
                        {"startTimeInUTC", start},
                        {"endTimeInUTC", end},
                        {"createdAt", TimeText::Iso(event.createdAtMs)},
                        {"updatedAt", TimeText::Iso(event.updatedAtMs)}});
    }
    return {{"code", 200}, {"message", "Recent events"}, {"eventList", std::move(list)}};
}

}  // namespace citydrive::server
