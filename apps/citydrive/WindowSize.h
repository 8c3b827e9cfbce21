#pragma once
#include <optional>
#include <string>

namespace citydrive {

// A picture or window size as the command line gives it: "WxH".
struct WindowSize {
    int width = 1280;
    int height = 720;

    // nullopt for text that is not two whole numbers from 64 to 8192 with an x between.
    static std::optional<WindowSize> Parse(const std::string& text);
};

}  // namespace citydrive
