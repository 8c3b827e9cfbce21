#pragma once
#include <string>

namespace citydrive {

// Stand-in for the device clipboard. The game only puts text on it; the
// runner and tests read back what a paste would give.
class Clipboard {
  public:
    static void SetText(const std::string& text);
    static const std::string& text();
};

}  // namespace citydrive
