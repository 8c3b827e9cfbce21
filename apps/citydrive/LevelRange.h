#pragma once
#include <optional>
#include <string>

namespace citydrive {

// A range of level indices as the command line gives it: "A-B" or "A".
struct LevelRange {
    int first = 0;
    int last = 49;

    // nullopt for text that is not a range within 0..49 with first <= last.
    static std::optional<LevelRange> Parse(const std::string& text);
    int count() const { return last - first + 1; }
};

}  // namespace citydrive
