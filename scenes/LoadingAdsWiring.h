#pragma once

namespace citydrive {

class GameObject;

// Makes the level scene's loading panel report the level's points and show
// the advertisements each time it opens.
void AttachLoadingAds(GameObject& loadingPanel);

}  // namespace citydrive
