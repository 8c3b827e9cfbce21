#pragma once
#include <string>

#include "core/ToasterUI.h"
#include "platform/engine/Component.h"
#include "platform/engine/EventHook.h"
#include "platform/engine/Handle.h"

namespace citydrive {

class GameObject;

// The account controller of the menu scene. Every screen reports through its
// toast and alert, reached through Instance.
class UserLoginHandler : public Component {
public:
    // The controller last enabled; empty once it is destroyed.
    static Handle<UserLoginHandler> Instance;
    static bool rootDeviceFounded;

    ToasterUI toaster;
    EventHook<> OldUser;

    void OnEnable() override;

    void DeactiveToaster();
    void DeactiveAlert();
    void PopUpPanel(GameObject* panel);
};

}  // namespace citydrive
