/*
 * Fetches the live event, the ranking and the recent events, and turns the answers into entry
 * counts, toasts and leaderboard rows. GetLiveEvent leads on to GetLeaderboard when the event has
 * winners. GetRecentEvent supplies EventName, which the table builder copies when it fetches its
 * template, so rows carry the name if that answer came first. All three requests overwrite the one
 * currentRequest.
 */
#include <fmt/format.h>

#include <cstddef>

#include "account/AccountCall.h"
#include "account/AuthenticatedRequest.h"
#include "account/UserLoginHandler.h"
#include "platform/base/Log.h"
#include "social/DataTableCreater.h"
#include "social/LeaderBoardPopUp.h"

namespace citydrive {

namespace {
// The first rows of the ranking that the popup has room for.
constexpr std::size_t kLeaderboardRows = 11;
}  // namespace

void UserLoginHandler::GetLiveEvent() {
    currentRequest = AuthenticatedRequest("GET", basePath + "user/event/current");
    AccountCall<EventRoot>(*this, currentRequest, "live event failed",
                           [](UserLoginHandler* account, EventRoot& answer) {
                               // This handler takes the account as a pointer and tests it at each
                               // use, so the popup's timer is still switched when the account is
                               // null.
                               if (account != nullptr) {
                                   account->eventEntries =
                                       static_cast<std::int32_t>(answer.winners.size());
                               }
                               // Read when the answer is handled, so the timer switched is that of
                               // the popup registered by then.
                               LeaderBoardPopUp* popUp = LeaderBoardPopUp::leaderBoard.get();
                               if (!answer.winners.empty()) {
                                   if (popUp != nullptr) {
                                       popUp->ActiveLiveTimerObj();
                                   }
                                   if (account != nullptr) {
                                       // Winners exist, so the ranking is requested from here. The
                                       // tables were cleared when the live event was asked for,
                                       // and its rows fill the emptied list.
                                       account->GetLeaderboard();
                                   }
                                   return;
                               }
                               Log().debug("event is empty");
                               if (popUp != nullptr) {
                                   popUp->DeactiveLiveTimerObj();
                               }
                               if (account != nullptr) {
                                   account->toaster.ToastMessage("No live event");
                               }
                           });
}

void UserLoginHandler::GetLeaderboard() {
    currentRequest = AuthenticatedRequest("GET", basePath + "user/leaderboard");
    AccountCall<Root>(
        *this, currentRequest, "leaderboard failed",
        [](UserLoginHandler& account, Root& answer) {
            // Counts every user in the answer, not the rows shown: with 30 users this is 30 while
            // 11 rows are built.
            account.leaderboardEntries = static_cast<std::int32_t>(answer.users.size());
            if (answer.users.empty()) {
                Log().debug("leaderboard is empty");
                account.toaster.ToastMessage("leaderboard is empty");
                return;
            }
            account.toaster.ToastMessage("leaderboard data showing");
            DataTableCreater* tables = DataTableCreater::Instance();
            // Both limits matter: 5 users give rows 0 to 4, and 30 users give rows 0 to 10.
            for (std::size_t i = 0; i < kLeaderboardRows && i < answer.users.size(); ++i) {
                const User& user = answer.users[i];
                // fmt's shortest form of a double: a whole score without decimals.
                const std::string score = fmt::format("{}", user.score);
                Log().debug("score: {}Email: {}", score, user.email);
                // Without a table builder the scores are still logged, but no rows are made.
                if (tables != nullptr) {
                    tables->LbEntriesInTable(score, user.email, static_cast<int>(i));
                }
            }
        },
        [](UserLoginHandler& account, const HttpError& error) {
            account.toaster.ToastMessage("Exception: " + error.message);
        });
}

// `answered` runs after success and after failure alike, so a caller can continue from it either
// way; an empty function is allowed. Both handlers hold their own copy, because the caller's
// reference may no longer be valid when the answer comes.
void UserLoginHandler::GetRecentEvent(const std::function<void()>& answered) {
    currentRequest =
        AuthenticatedRequest("GET", basePath + "user/event/recent?pageSize=10&pageNumber=0");
    AccountCall<RecentEventRoot>(
        *this, currentRequest, "recent events failed",
        [answered](UserLoginHandler& account, RecentEventRoot& answer) {
            account.recentEventEntries = static_cast<std::int32_t>(answer.eventList.size());
            if (answer.eventList.empty()) {
                Log().debug("event is empty");
                account.toaster.ToastMessage("No recent event");
            } else {
                account.toaster.ToastMessage("event data showing");
                const RecentEvent& first = answer.eventList.front();
                Log().debug("name: {}id: {}", first.name, first.id);
                // The first event of the list gives the name. An empty list leaves the earlier
                // name standing. The name is set before `answered` runs, so the callback can
                // already read it.
                account.EventName = first.name;
            }
            if (answered) {
                answered();
            }
        },
        [answered](UserLoginHandler& /*account*/, const HttpError& /*error*/) {
            if (answered) {
                answered();
            }
        });
}

// Returns what stands between the 13th and 14th quote, counting quotes without parsing the text.
// With {"a":"b","c":"d","e":"f","g":1} the first six strings use up 12 quotes, the 13th opens g,
// and the result is g. An escaped quote counts like any other, so one in an earlier value shifts
// the result.
std::string UserLoginHandler::ExtractEventNameFromRawData(const std::string& data) {
    // A text with fewer than 13 quotes has no such piece: empty, not a fault.
    std::size_t start = 0;
    for (int quote = 0; quote < 13; ++quote) {
        const std::size_t at = data.find('"', start);
        if (at == std::string::npos) {
            return "";
        }
        // Stepping past the quote keeps the next search from finding it again.
        start = at + 1;
    }
    const std::size_t end = data.find('"', start);
    // With no 14th quote the rest of the text is taken. If the 13th was the last character,
    // `start` equals the length, which substr accepts and answers with an empty string.
    return data.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

Handle<GameObject> UserLoginHandler::GetLeaderboardTemplateRect() {
    // The popup stays registered after it closes, so an answer that arrives late can still find
    // its template. With no popup the handle is empty and LbEntriesInTable logs a warning instead
    // of adding a row.
    const LeaderBoardPopUp* popUp = LeaderBoardPopUp::leaderBoard.get();
    return popUp != nullptr ? popUp->GetLeaderBoardTemplateRect() : Handle<GameObject>{};
}

Handle<GameObject> UserLoginHandler::GetLeaderboardContainerRect() {
    const LeaderBoardPopUp* popUp = LeaderBoardPopUp::leaderBoard.get();
    return popUp != nullptr ? popUp->GetLeaderBoardContainerRect() : Handle<GameObject>{};
}

}  // namespace citydrive
