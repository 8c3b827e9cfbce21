#pragma once
#include "platform/engine/GameObject.h"
#include "platform/engine/Handle.h"
#include "platform/engine/SceneInstance.h"
#include "platform/ui/ScreenPanel.h"
#include "platform/ui/Text.h"

namespace citydrive {

// The menu's referral popup: the player's own code, and on request the
// players who accepted it or the rewards it brought, in one shared list.
class RefferalPopUp : public ScreenPanel {
  public:
    // The popup enabled last; kept after it closes.
    inline static SceneInstance<RefferalPopUp> Instance;

    Handle<Text> referalCodeText;
    Handle<GameObject> refferalHistoryTemplateRect;
    Handle<GameObject> refferalHistoryContainerRect;

    void OnEnable() override;
    void OnDisable() override;

    void GetRefInvites();
    void GetRefHistory();
    Handle<GameObject> GetHistoryTemplate() const { return refferalHistoryTemplateRect; }
    Handle<GameObject> GetHistoryContainer() const { return refferalHistoryContainerRect; }
};

}  // namespace citydrive
