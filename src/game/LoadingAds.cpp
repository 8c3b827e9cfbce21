/*
 * Shows advertisements and reports the level's points each time the component is enabled, and
 * hides the banners when it is disabled. Without a level in play, as marked by Gameplay, only the
 * advertisements appear.
 */
#include "game/LoadingAds.h"

#include "backend/LevelInPlay.h"
#include "backend/ServerCallbacksHandler.h"
#include "platform/base/Log.h"
#include "platform/engine/Engine.h"
#include "platform/sdk/AdsManager.h"

namespace citydrive {

void LoadingAds::Start() {
    if (AdsManager* ads = AdsManager::Find()) {
        ads->ShowTopBanner();
    }
}

void LoadingAds::OnEnable() { PostMyNewLevelScoreToServer(); }

void LoadingAds::OnDisable() {
    if (AdsManager* ads = AdsManager::Find()) {
        ads->HideBanners();
    }
}

void LoadingAds::PostMyNewLevelScoreToServer() {
    if (AdsManager* ads = AdsManager::Find()) {
        ads->ShowInterstitial();
        ads->ShowTopBanner();
    }
    if (!LevelInPlay::level) {
        return;
    }
    Log().info("level points to post: {}", ServerCallbacksHandler::gameScore);
    ServerCallbacksHandler* reporter = ServerCallbacksHandler::server.get();
    if (reporter == nullptr) {
        Log().error("level points not reported: no score reporter in the loaded scenes");
        return;
    }
    // The points are handed over first, because the posting call takes no argument and could not
    // receive them itself.
    reporter->SetGameServerPoints(ServerCallbacksHandler::gameScore);
    reporter->PostMyNewScoreToServer();
}

}  // namespace citydrive
