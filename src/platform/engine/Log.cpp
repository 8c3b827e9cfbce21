/*
 * Keeps one process-wide logger, built on first use, that prints warnings and anything more severe
 * to stderr until its sinks are replaced.
 */
#include "platform/engine/Log.h"

#include <spdlog/sinks/stdout_color_sinks.h>

namespace citydrive {

namespace {
std::shared_ptr<spdlog::logger>& Logger() {
    static std::shared_ptr<spdlog::logger> logger = [] {
        auto sink = std::make_shared<spdlog::sinks::stderr_color_sink_mt>();
        auto made = std::make_shared<spdlog::logger>("citydrive", sink);
        made->set_pattern("[%l] %v");
        made->set_level(spdlog::level::warn);
        return made;
    }();
    return logger;
}
}  // namespace

spdlog::logger& Log() { return *Logger(); }

void SetLogSinks(std::vector<spdlog::sink_ptr> sinks) {
    // Sinks passed in keep their own patterns, while the logger's warn level still applies to
    // them.
    Logger()->sinks() = std::move(sinks);
}

}  // namespace citydrive
