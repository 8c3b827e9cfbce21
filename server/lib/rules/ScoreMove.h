#pragma once
#include <cstdint>
#include <string>

namespace citydrive::server {

// What a signed score post claims, judged against the game's own tables:
// the signing key ships inside every game, so a valid signature proves only
// that the game's key made the body, not that the points were earned.
struct ScoreMove {
    enum class Kind {
        Level,            // "lvl" + L: 100 per checkpoint passed in level L
        Purchase,         // "CarPurchased amount: -P" with score -P, P a vehicle's price
        AfterWithdrawal,  // "withdraw_cash" with score 0
    };
    Kind kind = Kind::Level;
    int level = -1;

    // The move a post stands for; throws a 400 ApiError for anything the
    // game cannot send in honest play.
    static ScoreMove Of(std::int32_t score, const std::string& type);
};

}  // namespace citydrive::server
