#include "platform/base/Log.h"

#include <spdlog/sinks/stdout_color_sinks.h>

#include <cstdlib>

namespace citydrive {

namespace {
spdlog::sink_ptr DefaultSink() { return std::make_shared<spdlog::sinks::stderr_color_sink_mt>(); }

std::shared_ptr<spdlog::logger>& Logger() {
    static std::shared_ptr<spdlog::logger> logger = [] {
        auto sink = DefaultSink();
        auto made = std::make_shared<spdlog::logger>("citydrive", sink);
        made->set_pattern("[%l] %v");
        // CITYDRIVE_LOG_LEVEL (trace, debug, info, warn, error) for a run
        // that needs more than warnings.
        const char* level = std::getenv("CITYDRIVE_LOG_LEVEL");
        made->set_level(level != nullptr ? spdlog::level::from_str(level) : spdlog::level::warn);
        return made;
    }();
    return logger;
}
}  // namespace

spdlog::logger& Log() { return *Logger(); }

void SetLogSinks(std::vector<spdlog::sink_ptr> sinks) {
    Logger()->sinks() = std::move(sinks);
}

}  // namespace citydrive

namespace citydrive {
void ResetLogSinks() {
    Logger()->sinks() = {DefaultSink()};
    Logger()->set_pattern("[%l] %v");
}
}  // namespace citydrive
