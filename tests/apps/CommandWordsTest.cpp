/*
 * Checks the suggestion for a mistyped command and the line of text that carries it. Words that
 * are a small slip from a known command get that command, while distant or very short words get
 * none.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/base/CommandWords.h"

namespace citydrive {
namespace {

const std::vector<std::string> kCommands{"demo", "play", "prefs", "sign", "window", "screenshot"};

TEST(CommandWordsTest, AMistypedCommandFindsTheOneItMeant) {
    // The accepted slips are swapped neighbours (dmeo, widnow), one replaced letter (demi, pley,
    // prefz) and one dropped letter (screnshot).
    const struct {
        const char* word;
        std::optional<std::string> meant;
    } cases[] = {
        {"dmeo", "demo"},
        {"demi", "demo"},
        {"pley", "play"},
        {"widnow", "window"},
        {"screnshot", "screenshot"},
        {"prefz", "prefs"},
        {"xyz", std::nullopt},
        {"s", std::nullopt},
        {"serve", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(NearestCommand(c.word, kCommands), c.meant);
    }
}

TEST(CommandWordsTest, TheLineNamesTheWordAndTheSuggestion) {
    EXPECT_EQ(UnknownCommandLine("citydrive", "dmeo", kCommands),
              R"(citydrive: no command "dmeo"; did you mean "demo"? (see --help))");
    EXPECT_EQ(UnknownCommandLine("citydrive", "fly", kCommands),
              R"(citydrive: no command "fly" (see --help))");
}

}  // namespace
}  // namespace citydrive
