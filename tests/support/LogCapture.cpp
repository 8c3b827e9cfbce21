/*
 * Points the shared logger at an in-memory stream between construction and destruction; the
 * readers work on copies of the text gathered so far.
 */
#include "support/LogCapture.h"

#include <spdlog/sinks/ostream_sink.h>

#include <sstream>

#include "platform/base/Log.h"

namespace citydrive::testing {

struct LogCapture::Impl {
    std::ostringstream stream;
    spdlog::level::level_enum oldLevel;
};

LogCapture::LogCapture() : impl_(std::make_unique<Impl>()) {
    impl_->oldLevel = Log().level();
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(impl_->stream);
    // Level, space, message: an info message "ready" becomes "info ready".
    sink->set_pattern("%l %v");
    SetLogSinks({sink});
    Log().set_level(spdlog::level::trace);
}

LogCapture::~LogCapture() {
    // The sink writes into impl_->stream by reference, so it must be detached before impl_ is
    // destroyed.
    ResetLogSinks();
    Log().set_level(impl_->oldLevel);
}

std::vector<std::string> LogCapture::lines() const {
    std::vector<std::string> out;
    std::istringstream in(impl_->stream.str());
    for (std::string line; std::getline(in, line);) {
        out.push_back(line);
    }
    return out;
}

bool LogCapture::Contains(const std::string& fragment) const {
    return impl_->stream.str().find(fragment) != std::string::npos;
}

std::string LogCapture::Joined() const { return impl_->stream.str(); }

}  // namespace citydrive::testing
