#pragma once
#include "platform/engine/Component.h"
#include "platform/engine/GameObject.h"

namespace citydrive {

// A popup or panel that shows and hides itself by its own object; what it
// does on opening goes in OnEnable, which showing it delivers.
class ScreenPanel : public Component {
  public:
    void Show() { gameObject().SetActive(true); }
    void Hide() { gameObject().SetActive(false); }
    bool IsShown() const { return gameObject().activeInHierarchy(); }
};

}  // namespace citydrive
