#include "social/LeaderBoardPopUp.h"

#include "account/UserLoginHandler.h"
#include "platform/engine/StaticReset.h"
#include "social/DataTableCreater.h"

namespace citydrive {

Handle<LeaderBoardPopUp> LeaderBoardPopUp::leaderBoard;

namespace {
const StaticReset resetLeaderBoardPopUp{[] { LeaderBoardPopUp::leaderBoard = {}; }};

void ClearTables() {
    if (DataTableCreater* tables = DataTableCreater::Instance()) {
        tables->DestroryAllTableEntries();
    }
}
}  // namespace

void LeaderBoardPopUp::OnEnable() {
    leaderBoard = handle<LeaderBoardPopUp>();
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
