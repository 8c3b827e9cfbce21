/*
 * Lists the active currencies for the one game this server knows, read from the currencies table
 * in id order. The game id is checked before the database is touched, so an unknown game costs no
 * connection.
 */
#include "Currencies.h"

#include "ApiError.h"
#include "QueryNumber.h"

namespace citydrive::server {

nlohmann::ordered_json Currencies::List(const std::string& gameId) const {
    // The text is parsed as a number first, then compared, so a well-formed id of another game
    // also ends in the 400 below.
    if (QueryNumber(gameId, "gameId", 0, INT32_MAX) != ServerContext::kGameId) {
        throw ApiError::Of(400, "Unknown gameId");
    }
    return context_.database->Read([&](SqliteConnection& db) {
        // Inactive currencies are not offered: a withdrawal to one is refused.
        auto rows = db.Prepare(
            "SELECT id, name, symbol, decimals, denominator, image_url, version, rate "
            "FROM currencies WHERE is_active = 1 ORDER BY id");
        auto list = nlohmann::ordered_json::array();
        while (rows.Step()) {
            list.push_back({{"_id", std::to_string(rows.Int(0))},
                            {"is_active", true},
                            {"name", rows.Text(1)},
                            {"symbol", rows.Text(2)},
                            {"decimal", rows.Int(3)},
                            {"denominator", rows.Real(4)},
                            {"image_url", rows.Text(5)},
                            {"__v", rows.Int(6)},
                            {"rate", rows.Real(7)}});
        }
        // Taken before the list is moved into the answer: the braces are evaluated in order, so a
        // size read after the move would give 0.
        const auto count = static_cast<std::int64_t>(list.size());
        return nlohmann::ordered_json{{"code", 200},
                                      {"message", "Currencies"},
                                      {"currencies", std::move(list)},
                                      {"totalCount", count}};
    });
}

}  // namespace citydrive::server
