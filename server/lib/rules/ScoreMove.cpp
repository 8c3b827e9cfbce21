/*
 * Sorts a score post into one of three moves by its type label and checks that the score fits that
 * move. The first matching label decides: a post that fails its checks gets a 400 and is not tried
 * as another kind.
 */
#include "rules/ScoreMove.h"

#include <charconv>
#include <string_view>

#include "content/LevelTable.h"
#include "content/VehiclePrices.h"
#include "rules/ApiError.h"

namespace citydrive::server {

namespace {

constexpr std::string_view kLevelPrefix = "lvl";
constexpr std::string_view kPurchasePrefix = "CarPurchased amount: ";
constexpr std::string_view kAfterWithdrawal = "withdraw_cash";

// The level number exactly as the game writes it: decimal, no sign, no
// leading zero.
int LevelOf(std::string_view digits) {
    // from_chars alone would take "-3" and "007", so the sign and the leading zero are checked
    // separately; "0" by itself passes.
    int level = -1;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), level);
    if (error != std::errc() || end != digits.data() + digits.size() || digits.empty() ||
        (digits.size() > 1 && digits.front() == '0') || digits.front() == '-' ||
        digits.front() == '+') {
        return -1;
    }
    return level;
}

}  // namespace

ScoreMove ScoreMove::Of(std::int32_t score, const std::string& type) {
    const std::string_view label = type;
    if (label.starts_with(kLevelPrefix)) {
        const int level = LevelOf(label.substr(kLevelPrefix.size()));
        // Malformed digits arrive as -1 and are looked up like any other number.
        const auto most = content::LevelTable::MaxPoints(level);
        if (!most) {
            throw ApiError::Of(400, "No such level");
        }
        // With 100 points per checkpoint, 250 is refused here, while 300 goes on to the level's
        // maximum.
        if (score <= 0 || score % content::LevelTable::kPointsPerCheckpoint != 0) {
            throw ApiError::Of(400, "Level points come in whole checkpoints");
        }
        if (score > *most) {
            throw ApiError::Of(400, "More points than the level holds");
        }
        return {Kind::Level, level};
    }
    if (label.starts_with(kPurchasePrefix)) {
        // Label and score must name the same number: "CarPurchased amount: -5000" needs the score
        // -5000, and 5000 is then looked up as a price. Comparing as text also refuses spellings
        // such as "-05000".
        if (label.substr(kPurchasePrefix.size()) != std::to_string(score) || score >= 0 ||
            !content::VehiclePrices::IsPrice(-score)) {
            throw ApiError::Of(400, "No vehicle has this price");
        }
        return {Kind::Purchase, -1};
    }
    if (label == kAfterWithdrawal) {
        if (score != 0) {
            throw ApiError::Of(400, "A withdrawal is followed by a score of 0");
        }
        return {Kind::AfterWithdrawal, -1};
    }
    throw ApiError::Of(400, "Unknown score type");
}

}  // namespace citydrive::server
