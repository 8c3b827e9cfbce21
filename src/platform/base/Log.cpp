#include "platform/base/Log.h"

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/stdout_color_sinks.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace citydrive {

namespace {

constexpr const char* kPattern = "[%l] %*";
constexpr spdlog::level::level_enum kDefaultLevel = spdlog::level::warn;

// The message as the terminal may safely show it: control characters and
// bytes beyond ASCII written as \xNN, and a very long one cut, so an answer
// quoted by mistake can neither drive the terminal nor flood it.
class SafeMessage : public spdlog::custom_flag_formatter {
  public:
    void format(const spdlog::details::log_msg& msg, const std::tm&,
                spdlog::memory_buf_t& dest) override {
        const std::string_view text(msg.payload.data(), msg.payload.size());
        const std::string_view shown = text.substr(0, kMaxLogMessageBytes);
        const std::string printable = Printable(shown);
        dest.append(printable.data(), printable.data() + printable.size());
        if (shown.size() < text.size()) {
            fmt::format_to(std::back_inserter(dest), "... ({} bytes in all)", text.size());
        }
    }
    std::unique_ptr<custom_flag_formatter> clone() const override {
        return std::make_unique<SafeMessage>();
    }
};

spdlog::sink_ptr DefaultSink() {
    auto sink = std::make_shared<spdlog::sinks::stderr_color_sink_mt>();
    sink->set_formatter(MakeLogFormatter(kPattern));
    return sink;
}

std::shared_ptr<spdlog::logger>& Logger() {
    static std::shared_ptr<spdlog::logger> logger = [] {
        auto made = std::make_shared<spdlog::logger>("citydrive", DefaultSink());
        made->set_level(kDefaultLevel);
        // CITYDRIVE_LOG_LEVEL (trace, debug, info, warn, error, critical, off)
        // for a run that needs more, or less, than warnings.
        if (const char* asked = std::getenv("CITYDRIVE_LOG_LEVEL"); asked != nullptr) {
            if (const auto level = ParseLogLevel(asked)) {
                made->set_level(*level);
            } else {
                made->warn(
                    "CITYDRIVE_LOG_LEVEL \"{}\" is not one of trace, debug, info, warn, error, "
                    "critical, "
                    "off; the level stays warn",
                    asked);
            }
        }
        return made;
    }();
    return logger;
}

}  // namespace

spdlog::logger& Log() { return *Logger(); }

std::string Printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7f) {
            out += fmt::format("\\x{:02x}", byte);
        } else {
            out += c;
        }
    }
    return out;
}

std::optional<spdlog::level::level_enum> ParseLogLevel(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // from_str answers "off" for any word it does not know.
    const spdlog::level::level_enum level = spdlog::level::from_str(lower);
    if (level == spdlog::level::off && lower != "off") {
        return std::nullopt;
    }
    return level;
}

std::unique_ptr<spdlog::formatter> MakeLogFormatter(const std::string& pattern) {
    auto formatter = std::make_unique<spdlog::pattern_formatter>();
    formatter->add_flag<SafeMessage>('*').set_pattern(pattern);
    return formatter;
}

void SetLogSinks(std::vector<spdlog::sink_ptr> sinks) { Logger()->sinks() = std::move(sinks); }

void ResetLogSinks() { Logger()->sinks() = {DefaultSink()}; }

}  // namespace citydrive
