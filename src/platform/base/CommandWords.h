#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace citydrive {

// The command a mistyped word most likely meant: the nearest by edits
// (a letter added, dropped, changed or two swapped), when it is near enough
// to be a slip rather than another word; nullopt otherwise.
std::optional<std::string> NearestCommand(std::string_view word,
                                          const std::vector<std::string>& commands);

// One line for a word that names no command: it, the nearest command when
// there is one, and where the commands are listed.
std::string UnknownCommandLine(std::string_view program, std::string_view word,
                               const std::vector<std::string>& commands);

}  // namespace citydrive
