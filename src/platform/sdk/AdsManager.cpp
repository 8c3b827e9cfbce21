#include "platform/sdk/AdsManager.h"

#include <algorithm>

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

// Every manager that exists: the game asks for the manager at moments of a
// level that has none, where a search of the scene would visit every
// component to find nothing.
std::vector<AdsManager*>& Instances() {
    static std::vector<AdsManager*> instances;
    return instances;
}
}  // namespace

AdsManager::AdsManager() { Instances().push_back(this); }

AdsManager::AdsManager(const AdsManager& other) : Component(other) { Instances().push_back(this); }

AdsManager::~AdsManager() { std::erase(Instances(), this); }

AdsManager* AdsManager::Find() {
    if (Engine::TryCurrent() == nullptr) {
        return nullptr;
    }
    AdsManager* found = nullptr;
    for (AdsManager* each : Instances()) {
        if (each->creationOrder() == 0 || each->IsDestroyed() ||
            !each->gameObject().activeInHierarchy()) {
            continue;
        }
        if (found == nullptr || each->creationOrder() < found->creationOrder()) {
            found = each;
        }
    }
    return found;
}

void AdsManager::ShowInterstitial() { Note("ShowInterstitial"); }
void AdsManager::ShowTopBanner() { Note("ShowTopBanner"); }
void AdsManager::HideTopBanner() { Note("HideTopBanner"); }
void AdsManager::HideBanners() { Note("HideBanners"); }

const std::vector<std::string>& AdsManager::calls() { return recorded; }
void AdsManager::ClearCalls() { recorded.clear(); }

}  // namespace citydrive
