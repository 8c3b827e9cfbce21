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
    // The application's own package identifier, as the store knows it.
    static const std::string& identifier();

    static const std::vector<std::string>& openedUrls();
    static bool quitRequested();
};

}  // namespace citydrive
