/*
 * Adds the component only where the panel has none, so a second call changes nothing.
 */
#include "scenes/LoadingAdsWiring.h"

#include "game/LoadingAds.h"
#include "platform/engine/GameObject.h"

namespace citydrive {

void AttachLoadingAds(GameObject& loadingPanel) {
    if (loadingPanel.GetComponent<LoadingAds>() == nullptr) {
        loadingPanel.AddComponent<LoadingAds>();
    }
}

}  // namespace citydrive
