/*
 * Scores a typed word against each command by edit distance and builds the error line around the
 * nearest one within the limits. Nothing is kept between calls.
 */
#include "platform/base/CommandWords.h"

#include <algorithm>
#include <cstddef>

namespace citydrive {

namespace {
// Optimal string alignment distance: Levenshtein with adjacent swaps.
std::size_t Edits(std::string_view a, std::string_view b) {
    // d[i][j] is the cost of turning the first i letters of a into the first j of b, so row 0 and
    // column 0 are pure insertions and deletions.
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) {
        d[i][0] = i;
    }
    for (std::size_t j = 0; j <= b.size(); ++j) {
        d[0][j] = j;
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
            // For "sgin" against "sign" the swapped pair costs 1 here, where two changes would
            // cost 2.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        }
    }
    return d[a.size()][b.size()];
}
}  // namespace

std::optional<std::string> NearestCommand(std::string_view word,
                                          const std::vector<std::string>& commands) {
    std::optional<std::string> nearest;
    // Read only once nearest is set, so this 0 never beats a real distance.
    std::size_t best = 0;
    for (const std::string& command : commands) {
        // With two edits the longer word needs at least five letters (4 < 5), with one at least
        // three (2 < 3). On a tie the command listed first stays.
        const std::size_t edits = Edits(word, command);
        // Two slips at most, and fewer than half the letters: "xyz" is no "sign".
        if (edits <= 2 && edits * 2 < std::max(word.size(), command.size()) &&
            (!nearest || edits < best)) {
            nearest = command;
            best = edits;
        }
    }
    return nearest;
}

std::string UnknownCommandLine(std::string_view program, std::string_view word,
                               const std::vector<std::string>& commands) {
    std::string line = std::string(program) + ": no command \"" + std::string(word) + "\"";
    if (const auto nearest = NearestCommand(word, commands)) {
        line += "; did you mean \"" + *nearest + "\"?";
    }
    line += " (see --help)";
    return line;
}

}  // namespace citydrive
