/*
 * Holds the fixed route table and derives checkpoint and point totals from it on demand. Moves
 * turns a route text into moves, CheckpointsIn sums them for one leg, CheckpointCount adds both
 * legs, and MaxPoints scales that sum. No totals are stored, so editing a route changes its
 * level's point limit too.
 */
#include "content/LevelTable.h"

#include <algorithm>
#include <charconv>

namespace citydrive::content {

namespace {

using Route = LevelTable::Route;

// The way to the pick-up, the way on to the drop-off.
constexpr std::array<Route, LevelTable::kLevelCount> kRoutes{{
    /* 0 */ {"F4 R F3 L F3", ""},
    /* 1 */ {"F6", "R F5"},
    /* 2 */ {"F2 L F2 R F2", "F5"},
    /* 3 */ {"F4 R F2", "F3 R F2"},
    /* 4 */ {"F5", "L F3 L F3"},
    /* 5 */ {"F3 R F3", "F2 L F3"},
    /* 6 */ {"F6", "R F5"},
    /* 7 */ {"F2 L F2 R F2", "F5"},
    /* 8 */ {"F4 R F2", "F3 R F2"},
    /* 9 */ {"F5", "L F3 L F3"},
    /* 10 */ {"F3 R F3", "F2 L F3"},
    /* 11 */ {"F6", "R F5"},
    /* 12 */ {"F2 L F2 R F2", "F5"},
    /* 13 */ {"F4 R F2", "F3 R F2"},
    /* 14 */ {"F5", "L F3 L F3"},
    /* 15 */ {"F3 R F3", "F2 L F3"},
    /* 16 */ {"F6", "R F5"},
    /* 17 */ {"F2 L F2 R F2", "F5"},
    /* 18 */ {"F4 R F2", "F3 R F2"},
    /* 19 */ {"F5", "L F3 L F3"},
    /* 20 */ {"F3 R F3", "F2 L F3"},
    /* 21 */ {"F6", "R F5"},
    /* 22 */ {"F2 L F2 R F2", "F5"},
    /* 23 */ {"F4 R F2", "F3 R F2"},
    /* 24 */ {"F5", "L F3 L F3"},
    /* 25 */ {"F3 R F3", "F2 L F3"},
    /* 26 */ {"F6", "R F5"},
    /* 27 */ {"F2 L F2 R F2", "F5"},
    /* 28 */ {"F4 R F2", "F3 R F2"},
    /* 29 */ {"F5", "L F3 L F3"},
    /* 30 */ {"F3 R F3", "F2 L F3"},
    /* 31 */ {"F6", "R F5"},
    /* 32 */ {"F2 L F2 R F2", "F5"},
    /* 33 */ {"F4 R F2", "F3 R F2"},
    /* 34 */ {"F5", "L F3 L F3"},
    /* 35 */ {"F3 R F3", "F2 L F3"},
    /* 36 */ {"F6", "R F5"},
    /* 37 */ {"F2 L F2 R F2", "F5"},
    /* 38 */ {"F4 R F2", "F3 R F2"},
    /* 39 */ {"F5", "L F3 L F3"},
    /* 40 */ {"F3 R F3", "F2 L F3"},
    /* 41 */ {"F6", "R F5"},
    /* 42 */ {"F2 L F2 R F2", "F5"},
    /* 43 */ {"F4 R F2", "F3 R F2"},
    /* 44 */ {"F5", "L F3 L F3"},
    /* 45 */ {"F3 R F3", "F2 L F3"},
    /* 46 */ {"F6", "R F5"},
    /* 47 */ {"F2 L F2 R F2", "F5"},
    /* 48 */ {"F4 R F2", "F3 R F2"},
    /* 49 */ {"F5", "L F3 L F3"},
}};

}  // namespace

const std::array<Route, LevelTable::kLevelCount>& LevelTable::Routes() { return kRoutes; }

// Splits on single spaces and keeps the order: "F4 R F2" becomes Forward 4, Right, Forward 2.
std::vector<LevelTable::Move> LevelTable::Moves(std::string_view moves) {
    std::vector<Move> out;
    std::size_t at = 0;
    while (at < moves.size()) {
        // For the last word find returns npos, which min cuts down to the text's length.
        const std::size_t end = std::min(moves.find(' ', at), moves.size());
        const std::string_view word = moves.substr(at, end - at);
        // Steps over the space. After the last word this lands one past the length, which ends the
        // loop; two spaces in a row give an empty word that matches no branch.
        at = end + 1;
        if (word == "L") {
            out.push_back({Move::Kind::Left});
        } else if (word == "R") {
            out.push_back({Move::Kind::Right});
        } else if (word.size() > 1 && word[0] == 'F') {
            int count = 0;
            const auto digits = word.substr(1);
            const auto [end_, error] =
                std::from_chars(digits.data(), digits.data() + digits.size(), count);
            // The whole rest of the word must be a number that fits an int: "F3x" stops early and
            // is dropped, "F-2" parses but fails the sign test, and "F0" is kept as a move with no
            // checkpoints.
            if (error == std::errc() && end_ == digits.data() + digits.size() && count >= 0) {
                out.push_back({Move::Kind::Forward, count});
            }
        }
    }
    return out;
}

int LevelTable::CheckpointsIn(std::string_view moves) {
    int count = 0;
    for (const Move& move : Moves(moves)) {
        // Turns keep the default of 0 checkpoints, so the kind needs no test.
        count += move.checkpoints;
    }
    return count;
}

std::optional<int> LevelTable::CheckpointCount(int level) {
    if (!IsLevel(level)) {
        return std::nullopt;
    }
    // The range check above has to come first, because a negative level would turn into a huge
    // index in this cast.
    const Route& route = kRoutes[static_cast<std::size_t>(level)];
    return CheckpointsIn(route.toPickup) + CheckpointsIn(route.toDropoff);
}

// Level 0 has 4 + 3 + 3 = 10 checkpoints and an empty second leg that adds 0, so it gives 1000
// points.
std::optional<int> LevelTable::MaxPoints(int level) {
    const auto checkpoints = CheckpointCount(level);
    if (!checkpoints) {
        return std::nullopt;
    }
    return *checkpoints * kPointsPerCheckpoint;
}

}  // namespace citydrive::content
