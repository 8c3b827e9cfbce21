#pragma once
#include "platform/engine/Component.h"

namespace citydrive {

// The start scene's component: opens the main menu a while after it is asked.
class HomeScene : public Component {
  public:
    void LoadMenu();
    void OpenGame();
};

}  // namespace citydrive
