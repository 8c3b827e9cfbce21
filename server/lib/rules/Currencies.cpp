/*
 * Builds the list of currencies on offer: the gameId is checked before the store is touched, then
 * the active currencies are fetched in one read and turned row by row into JSON objects whose keys
 * keep the order written here.
 */
#include "rules/Currencies.h"

#include "rules/ApiError.h"
#include "rules/QueryNumber.h"

namespace citydrive::server {

nlohmann::ordered_json Currencies::List(const std::string& gameId) const {
    if (QueryNumber(gameId, "gameId", 0, INT32_MAX) != ServerContext::kGameId) {
        throw ApiError::Of(400, "Unknown gameId");
    }
    // Inactive currencies are not offered: a withdrawal to one is refused.
    const auto currencies =
        context_.store->Read([](StoreReads& store) { return store.ActiveCurrencies(); });
    auto list = nlohmann::ordered_json::array();
    for (const StoredCurrency& currency : currencies) {
        list.push_back({{"_id", std::to_string(currency.id)},
                        {"is_active", true},
                        {"name", currency.name},
                        {"symbol", currency.symbol},
                        {"decimal", static_cast<std::int64_t>(currency.decimals)},
                        {"denominator", currency.denominator},
                        {"image_url", currency.imageUrl},
                        {"__v", currency.version},
                        {"rate", currency.rate}});
    }
    // Counted before the list is moved into the answer: the braces below are evaluated left to
    // right, so a size taken at totalCount would see the moved-from list.
    const auto count = static_cast<std::int64_t>(list.size());
    return {{"code", 200},
            {"message", "Currencies"},
            {"currencies", std::move(list)},
            {"totalCount", count}};
}

}  // namespace citydrive::server
