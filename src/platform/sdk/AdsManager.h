#pragma once
#include <string>
#include <vector>

#include "platform/engine/Component.h"

namespace citydrive {

// Stand-in of the advertising manager: an object of a scene that shows and
// hides advertisements. Headless, it only notes what it was asked.
class AdsManager final : public Component {
  public:
    AdsManager();
    AdsManager(const AdsManager& other);
    AdsManager& operator=(const AdsManager&) = delete;
    ~AdsManager() override;

    // The manager of the loaded scenes, or nullptr when there is none: the
    // first made of those in active objects, as FindObjectOfType has it.
    static AdsManager* Find();

    void ShowInterstitial();
    void ShowTopBanner();
    void HideTopBanner();
    void HideBanners();

    // Every request of the run, in order ("ShowInterstitial", ...).
    static const std::vector<std::string>& calls();
    static void ClearCalls();
};

}  // namespace citydrive
