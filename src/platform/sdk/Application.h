#pragma once
#include <string>
#include <vector>

namespace citydrive {

// The platform's application services: opening an address and quitting.
// Addresses are recorded and logged, never handed to a shell.
class Application {
public:
    static void OpenURL(const std::string& url);
    static void Quit();

    static const std::vector<std::string>& openedUrls();
    static bool quitRequested();
};

}  // namespace citydrive
