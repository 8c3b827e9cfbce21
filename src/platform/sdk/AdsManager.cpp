#include "platform/sdk/AdsManager.h"

#include "platform/base/Log.h"
#include "platform/engine/Engine.h"
#include "platform/engine/StaticReset.h"

namespace citydrive {

namespace {
std::vector<std::string> recorded;
const StaticReset resetAdsManager{[] { recorded.clear(); }};

void Note(const char* call) {
    recorded.emplace_back(call);
    Log().debug("ads: {}", call);
}
}  // namespace

AdsManager* AdsManager::Find() {
    Engine* engine = Engine::TryCurrent();
    return engine != nullptr ? engine->FindObjectOfType<AdsManager>() : nullptr;
}

void AdsManager::ShowInterstitial() { Note("ShowInterstitial"); }
void AdsManager::ShowTopBanner() { Note("ShowTopBanner"); }
void AdsManager::HideTopBanner() { Note("HideTopBanner"); }
void AdsManager::HideBanners() { Note("HideBanners"); }

const std::vector<std::string>& AdsManager::calls() { return recorded; }
void AdsManager::ClearCalls() { recorded.clear(); }

}  // namespace citydrive
