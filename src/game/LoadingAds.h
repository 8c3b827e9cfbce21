#pragma once
#include "platform/engine/Component.h"

namespace citydrive {

// The loading panel of the level scene: each time it opens it shows the
// advertisements and reports the level's points.
class LoadingAds : public Component {
  public:
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;

    void PostMyNewLevelScoreToServer();
};

}  // namespace citydrive
