/*
 * Answers three read-only questions from the database: who has earned the most, which event is
 * live with its winners, and one page of all events. Each answer is built inside a single Read
 * call, row by row in the order the SQL gives. The two lists that show players pass their rows
 * through ShownEmail and AddRow, so they mask other players' addresses and leave out rows that
 * cannot be serialised. Event times are compared with one clock reading taken before the query.
 */
#include "EventBoard.h"

#include "AccountRules.h"
#include "QueryNumber.h"
#include "TimeText.h"
#include "platform/base/Log.h"

namespace citydrive::server {

namespace {

// The most rows the leaderboard query returns; a player ranked below them does not see a row of
// their own.
constexpr int kLeaderboardSize = 50;

// Only the asking player's own row carries the full address, which also lets them find themselves
// in the list; the other rows go through MaskEmail.
std::string ShownEmail(std::int64_t rowUserId, std::int64_t askingUserId,
                       const std::string& email) {
    return rowUserId == askingUserId ? email : AccountRules::MaskEmail(email);
}

// The inactive flag wins over the dates. The start is inclusive and the end exclusive, the same
// bounds LiveEvent uses in its SQL: with start 100 and end 200, now 99 is upcoming, 100 and 199
// are live, and 200 is ended.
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
    // The dump is a trial whose text is thrown away. The JSON library accepts broken UTF-8 into a
    // value and throws type_error only when it is serialised, so without this step the exception
    // would come later, when the whole answer is written out.
    try {
        (void)row.dump();
    } catch (const nlohmann::ordered_json::type_error& error) {
        Log().error("row of user {} left out of a list: {}", rowUserId, error.what());
        return;
    }
    // A dropped row is not replaced: if one of 50 leaderboard rows fails, 49 are sent.
    rows.push_back(std::move(row));
}

}  // namespace

nlohmann::ordered_json EventBoard::Leaderboard(std::int64_t userId) const {
    return context_.database->Read([&](SqliteConnection& db) {
        // Ranked by points earned in play (kept beside each player, read in
        // the order of their index); purchases and withdrawals do not push a
        // player down.
        auto rows = db.Prepare(
            "SELECT id, email, earned FROM users WHERE earned > 0 "
            "ORDER BY earned DESC, id ASC LIMIT ?");
        rows.Bind(1, static_cast<std::int64_t>(kLeaderboardSize));
        auto users = nlohmann::ordered_json::array();
        // Equal scores are ordered by the lower id, so the ranking stays the same between calls,
        // also at the cut-off of the limit.
        while (rows.Step()) {
            AddRow(users,
                   {{"score", static_cast<double>(rows.Int(2))},
                    {"email", ShownEmail(rows.Int(0), userId, rows.Text(1))}},
                   rows.Int(0));
        }
        return nlohmann::ordered_json{
            {"code", 200}, {"message", "Leaderboard"}, {"users", std::move(users)}};
    });
}

nlohmann::ordered_json EventBoard::LiveEvent(std::int64_t userId) const {
    const std::int64_t now = context_.NowMs();
    return context_.database->Read([&](SqliteConnection& db) {
        // Events may overlap; the one that started last is chosen, and the higher id breaks a tie.
        // Both placeholders get the same instant, so an event cannot pass one bound and fail the
        // other because the clock moved.
        auto event = db.Prepare(
            "SELECT id, name FROM events WHERE is_active = 1 AND start_at <= ? AND end_at > ? "
            "ORDER BY start_at DESC, id DESC LIMIT 1");
        event.Bind(1, now).Bind(2, now);
        // No live event is a normal answer with code 200, an empty name and an empty array, so the
        // fields are the same in both cases.
        if (!event.Step()) {
            return nlohmann::ordered_json{{"code", 200},
                                          {"message", "No live event"},
                                          {"eventName", ""},
                                          {"winners", nlohmann::ordered_json::array()}};
        }
        const std::int64_t eventId = event.Int(0);
        const std::string name = event.Text(1);
        // The inner join supplies the address to show; equal scores keep the order in which the
        // winner rows were numbered.
        auto rows = db.Prepare(
            "SELECT u.id, u.email, w.score, w.usd_amount FROM winners AS w "
            "JOIN users AS u ON u.id = w.user_id WHERE w.event_id = ? "
            "ORDER BY w.score DESC, w.id ASC");
        rows.Bind(1, eventId);
        auto winners = nlohmann::ordered_json::array();
        while (rows.Step()) {
            AddRow(winners,
                   {{"score", rows.Int(2)},
                    {"email", ShownEmail(rows.Int(0), userId, rows.Text(1))},
                    {"usdAmount", rows.Real(3)}},
                   rows.Int(0));
        }
        return nlohmann::ordered_json{{"code", 200},
                                      {"message", "Live event"},
                                      {"eventName", name},
                                      {"winners", std::move(winners)}};
    });
}

nlohmann::ordered_json EventBoard::RecentEvents(const std::string& pageSize,
                                                const std::string& pageNumber) const {
    const std::int64_t size = QueryNumber(pageSize, "pageSize", 1, 100);
    const std::int64_t page = QueryNumber(pageNumber, "pageNumber", 0, 1000000);
    const std::int64_t now = context_.NowMs();
    return context_.database->Read([&](SqliteConnection& db) {
        auto rows = db.Prepare(
            "SELECT id, name, description, start_at, end_at, is_active, total_winners, "
            "created_at, updated_at FROM events ORDER BY start_at DESC, id DESC LIMIT ? OFFSET ?");
        // Pages count from 0: with pageSize 20, pageNumber 2 skips 40 rows and returns the 41st to
        // the 60th. At the upper bounds the offset is 100 * 1000000, far within 64 bits. A page
        // past the end gives an empty list.
        rows.Bind(1, size).Bind(2, page * size);
        auto list = nlohmann::ordered_json::array();
        while (rows.Step()) {
            const bool active = rows.Int(5) != 0;
            // Each time is formatted once and sent under two keys, so startDate equals
            // startTimeInUTC and endDate equals endTimeInUTC.
            const std::string start = TimeText::Iso(rows.Int(3));
            const std::string end = TimeText::Iso(rows.Int(4));
            list.push_back({{"id", rows.Int(0)},
                            {"name", rows.Text(1)},
                            {"description", rows.Text(2)},
                            {"startDate", start},
                            {"endDate", end},
                            {"isActive", active},
                            {"status", EventStatus(active, rows.Int(3), rows.Int(4), now)},
                            {"totalWinners", rows.Int(6)},
                            {"startTimeInUTC", start},
                            {"endTimeInUTC", end},
                            {"createdAt", TimeText::Iso(rows.Int(7))},
                            {"updatedAt", TimeText::Iso(rows.Int(8))}});
        }
        return nlohmann::ordered_json{
            {"code", 200}, {"message", "Recent events"}, {"eventList", std::move(list)}};
    });
}

}  // namespace citydrive::server
