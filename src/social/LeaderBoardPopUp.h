#pragma once
#include "platform/engine/EventHook.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Handle.h"
#include "platform/engine/SceneInstance.h"
#include "platform/ui/ScreenPanel.h"

namespace citydrive {

// The menu's leaderboard popup: on opening it asks for the live event, whose
// winners decide whether the live-event timer and the ranking show.
class LeaderBoardPopUp : public ScreenPanel {
  public:
    // The popup enabled last; kept after it closes.
    inline static SceneInstance<LeaderBoardPopUp> leaderBoard;

    EventHook<> liveEventTimerDeactivate;
    EventHook<> liveEventTimerActivate;
    Handle<GameObject> leaderBoardTemplateRect;
    Handle<GameObject> leaderBoardContainerRect;

    void OnEnable() override;

    void OnGetLiveClicked();
    void OnGetPreviousWinnerClicked();
    Handle<GameObject> GetLeaderBoardTemplateRect() const { return leaderBoardTemplateRect; }
    Handle<GameObject> GetLeaderBoardContainerRect() const { return leaderBoardContainerRect; }
    void ActiveLiveTimerObj() { liveEventTimerActivate.Invoke(); }
    void DeactiveLiveTimerObj() { liveEventTimerDeactivate.Invoke(); }
};

}  // namespace citydrive
