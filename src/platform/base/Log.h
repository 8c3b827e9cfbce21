#pragma once
#include <spdlog/logger.h>

#include <memory>

namespace citydrive {

// The one debug logger of the game. It never carries a login token, a
// password, an ID token or a signing key: callers log outcomes, not secrets.
spdlog::logger& Log();

// Replaces the logger's sinks (tests capture the log this way).
void SetLogSinks(std::vector<spdlog::sink_ptr> sinks);
// Back to the standard error sink.
void ResetLogSinks();

}  // namespace citydrive
