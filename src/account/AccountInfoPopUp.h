#pragma once
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"

namespace citydrive {

class GameObject;
class Text;

// The menu's small account panel: who is logged in and the points held. It
// reads the values when it opens; changes while it is open show next time.
class AccountInfoPopUp : public Component {
  public:
    // Shown while the panel is closed.
    static constexpr const char* kPlaceholderEmail = "player@example.com";

    Handle<Text> userName;
    Handle<Text> userCash;
    Handle<GameObject> google;

    void OnEnable() override;
    void OnDisable() override;

    void Login();
    void LogOut();
};

}  // namespace citydrive
