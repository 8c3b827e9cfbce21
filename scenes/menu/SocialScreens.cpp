/*
 * Builds the leaderboard and referral popups, the buttons on the main panel that open them, and
 * the table builder with its cash label. Each popup gets a hidden row template and an empty
 * container, handed to its component as handles, from which the rows are made at run time. Opening
 * goes through the account controller, and the leaderboard first waits for the recent events when
 * the player is logged in. The main menu's panel should be built before this runs, or the controls
 * land on the canvas itself.
 */
#include "scenes/menu/SocialScreens.h"

#include "account/UserLoginHandler.h"
#include "core/GameConfig.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Transform.h"
#include "platform/ui/Bind.h"
#include "platform/ui/Guarded.h"
#include "scenes/MainMenuScene.h"
#include "scenes/SceneKit.h"
#include "social/DataTableCreater.h"
#include "social/LeaderBoardPopUp.h"
#include "social/ReferralCodeCopier.h"
#include "social/RefferalPopUp.h"

namespace citydrive::scenes {

namespace {
// Where a list's rows go: a hidden template and the container its copies join.
struct RowSlots {
    // Both pointers are set by the two functions below and used only while building. The
    // components keep handles made from them, not the pointers.
    GameObject* rowTemplate;
    GameObject* container;
};

// The template is a sibling of the container and not a child, so the container starts with no
// rows. Only the row itself is inactive; its cells are active and show as soon as a copy of the
// row is activated.
RowSlots LeaderboardRows(GameObject& popup) {
    GameObject& container = Panel("LeaderboardRows", &popup);
    GameObject& row = Panel("LeaderboardRowTemplate", &popup, false);
    GameObject& cells = Panel("LeaderboardRowCells", &row);
    Label("LeaderboardRowScore", &cells);
    Label("LeaderboardRowEmail", &cells);
    Label("LeaderboardRowEvent", &cells);
    return {&row, &container};
}

// Unlike a leaderboard row, this one has its label directly under the row, with no panel of cells
// between. Code that looks up the text in a copy depends on that depth.
RowSlots ReferralRows(GameObject& popup) {
    GameObject& container = Panel("ReferralRows", &popup);
    GameObject& row = Panel("ReferralRowTemplate", &popup, false);
    Label("ReferralRowText", &row);
    return {&row, &container};
}

void BuildLeaderboardPopup(GameObject& canvas, GameObject& menuPanel, UserLoginHandler& account) {
    GameObject& popup = Panel("LeaderboardPopup", &canvas, false);
    auto& board = popup.AddComponent<LeaderBoardPopUp>();
    GameObject& timer = Panel("LiveEventTimer", &popup, false);
    Label("LiveEventTimerText", &timer, "Live event running");
    const Handle<GameObject> timerH = timer.handle();
    // The timer starts hidden and follows the board's two events. The listeners hold a handle,
    // because they may run long after this function has returned.
    board.liveEventTimerActivate.AddListener([timerH] { SetActive(timerH, true); });
    board.liveEventTimerDeactivate.AddListener([timerH] { SetActive(timerH, false); });
    Bind(MakeButton("LeaderboardLiveButton", &popup), board, &LeaderBoardPopUp::OnGetLiveClicked);
    Bind(MakeButton("LeaderboardPreviousWinnersButton", &popup), board,
         &LeaderBoardPopUp::OnGetPreviousWinnerClicked);
    Popup(popup, "Leaderboard", "LeaderboardCloseButton");
    const RowSlots rows = LeaderboardRows(popup);
    board.leaderBoardTemplateRect = rows.rowTemplate->handle();
    board.leaderBoardContainerRect = rows.container->handle();

    // The event's name reaches the rows built after its answer, and the live
    // event's toast is the one the player reads: the popup, which asks for
    // the live event, opens only once the recent events are answered.
    const Handle<UserLoginHandler> accountH = account.handle<UserLoginHandler>();
    const Handle<GameObject> popupH = popup.handle();
    MakeButton("MenuLeaderboardButton", &menuPanel, [accountH, popupH] {
        UserLoginHandler* a = accountH.get();
        if (a == nullptr) {
            return;
        }
        // Logged out, no events are requested and the controller gets the popup at once.
        if (!GameConfig::isLoggedIn) {
            a->PopUpPanel(popupH.get());
            return;
        }
        // The answer can come after the scene has gone, so the inner callback resolves the account
        // handle again. Reusing `a` there could reach a destroyed controller.
        a->GetRecentEvent([accountH, popupH] {
            if (UserLoginHandler* live = accountH.get()) {
                live->PopUpPanel(popupH.get());
            }
        });
    });
}

void BuildReferralPopup(GameObject& canvas, GameObject& menuPanel, UserLoginHandler& account) {
    GameObject& popup = Panel("ReferralPopup", &canvas, false);
    auto& referrals = popup.AddComponent<RefferalPopUp>();
    referrals.referalCodeText = Label("ReferralCodeText", &popup, "------").handle<Text>();
    Button& copy = MakeButton("ReferralCopyButton", &popup);
    // The copier sits on the button's own object and also gets a handle to that button.
    copy.gameObject().AddComponent<ReferralCodeCopier>()._setTextButton = copy.handle<Button>();
    Bind(MakeButton("ReferralInvitesButton", &popup), referrals, &RefferalPopUp::GetRefInvites);
    Bind(MakeButton("ReferralRewardsButton", &popup), referrals, &RefferalPopUp::GetRefHistory);
    Popup(popup, "Invite friends", "ReferralCloseButton");
    const RowSlots rows = ReferralRows(popup);
    referrals.refferalHistoryTemplateRect = rows.rowTemplate->handle();
    referrals.refferalHistoryContainerRect = rows.container->handle();

    // This popup needs no answer beforehand, so it uses the shared opener in place of a listener
    // like the leaderboard's.
    OpensPopup(MakeButton("MenuReferralButton", &menuPanel), account, popup);
}
}  // namespace

void BuildSocialScreens(const MainMenuParts& parts) {
    GameObject& canvas = *parts.canvas;
    // Falls back to the canvas if the panel is not found, so the controls are still created,
    // though outside the main panel. `parts.canvas` and `parts.account` are dereferenced unchecked
    // and must not be null.
    Transform* found = canvas.transform().Find("MainMenuPanel");
    GameObject& menuPanel = found != nullptr ? found->gameObject() : canvas;

    auto& tables = GameObject::Create("TableBuilder").AddComponent<DataTableCreater>();
    tables.menuCashText = Label("MenuCashText", &menuPanel, "0").handle<Text>();

    BuildLeaderboardPopup(canvas, menuPanel, *parts.account);
    BuildReferralPopup(canvas, menuPanel, *parts.account);
}

}  // namespace citydrive::scenes
