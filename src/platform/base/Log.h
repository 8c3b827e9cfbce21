#pragma once
#include <spdlog/formatter.h>
#include <spdlog/logger.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace citydrive {

// The one debug logger of the game. It never carries a login token, a
// password, an ID token or a signing key: callers log outcomes, not secrets.
spdlog::logger& Log();

// Longer messages are cut on the standard error sink.
inline constexpr std::size_t kMaxLogMessageBytes = 2048;

// `text` with control characters and bytes beyond ASCII written as \xNN,
// safe to show on a terminal.
std::string Printable(std::string_view text);

// A level's name in any case ("warning" and "err" too); nullopt for a word
// that names none.
std::optional<spdlog::level::level_enum> ParseLogLevel(std::string_view text);

// The standard error sink's formatter: `pattern` as spdlog reads it, where
// %* is the message with control characters escaped and a long one cut.
std::unique_ptr<spdlog::formatter> MakeLogFormatter(const std::string& pattern);

// Replaces the logger's sinks (tests capture the log this way).
void SetLogSinks(std::vector<spdlog::sink_ptr> sinks);
// Back to the standard error sink.
void ResetLogSinks();

}  // namespace citydrive
