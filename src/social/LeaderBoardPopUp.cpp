/*
 * Turns the popup's opening and its two click handlers into an account request, clearing the
 * tracked rows first so that old ones do not lie beneath the new.
 */
#include "social/LeaderBoardPopUp.h"

#include "account/UserLoginHandler.h"
#include "social/DataTableCreater.h"

namespace citydrive {

namespace {

void ClearTables() {
    if (DataTableCreater* tables = DataTableCreater::Instance()) {
        tables->DestroryAllTableEntries();
    }
}
}  // namespace

void LeaderBoardPopUp::OnEnable() {
    // Registered before the request, because the answer finds the popup through leaderBoard.
    leaderBoard.Enabled(*this);
    OnGetLiveClicked();
}

void LeaderBoardPopUp::OnGetLiveClicked() {
    ClearTables();
    if (UserLoginHandler* account = UserLoginHandler::Instance.get()) {
        account->GetLiveEvent();
    }
}

void LeaderBoardPopUp::OnGetPreviousWinnerClicked() {
    ClearTables();
    if (UserLoginHandler* account = UserLoginHandler::Instance.get()) {
        account->GetLeaderboard();
    }
}

}  // namespace citydrive
