/*
 * Fetches the referral invites and page 0 of the referral history, at most 10 entries asked for,
 * and passes them row by row to the table builder. Both requests use AccountCall with a pointer
 * callback, which also runs with null when the account is gone: the counts are then skipped, but
 * the rows are still passed on. The two getters look up the history template and container on the
 * current referral popup.
 */
#include "account/AccountCall.h"
#include "account/AuthenticatedRequest.h"
#include "account/UserLoginHandler.h"
#include "platform/base/Log.h"
#include "social/DataTableCreater.h"
#include "social/RefferalPopUp.h"

namespace citydrive {

void UserLoginHandler::GetReferralInvites() {
    currentRequest = AuthenticatedRequest("GET", basePath + "user/invites");
    AccountCall<RootRefInvite>(
        *this, currentRequest, "invites failed",
        [](UserLoginHandler* account, RootRefInvite& answer) {
            if (account != nullptr) {
                // Stored before the empty check, so an answer with no invites sets the count to 0
                // instead of leaving an old one.
                account->InviteEntries = static_cast<std::int32_t>(answer.invites.size());
            }
            if (answer.invites.empty()) {
                Log().debug("invites is empty");
                return;
            }
            DataTableCreater* tables = DataTableCreater::Instance();
            // The null test sits in the loop condition: without a table builder the loop ends
            // before its first row.
            for (std::size_t i = 0; tables != nullptr && i < answer.invites.size(); ++i) {
                tables->InviteEntriesInTable(answer.invites[i].email, static_cast<int>(i));
            }
        });
}

void UserLoginHandler::GetReferralHistory() {
    currentRequest = AuthenticatedRequest(
        "GET", basePath + "user/transactions/history?pageNumber=0&pageSize=10");
    AccountCall<HttpResponse>(
        *this, currentRequest, "referral history failed",
        [](UserLoginHandler* account, HttpResponse& response) {
            const auto answer = FromJsonText<RootRefHistory>(response.text);
            // An answer without the list at all is not an empty list.
            const Json raw = Json::parse(response.text);
            // A missing key and a null are treated alike: HistoryEntries keeps its earlier value,
            // whereas an empty list sets it to 0.
            if (!raw.contains("data") || raw["data"].is_null()) {
                return;
            }
            if (account != nullptr) {
                account->HistoryEntries = static_cast<std::int32_t>(answer.data.size());
            }
            Log().debug("{}", answer.data.size());
            if (answer.data.empty()) {
                Log().debug("history is empty");
                return;
            }
            DataTableCreater* tables = DataTableCreater::Instance();
            for (std::size_t i = 0; tables != nullptr && i < answer.data.size(); ++i) {
                tables->ReferralHistoryEntriesInTable(answer.data[i].email, answer.data[i].amount,
                                                      static_cast<int>(i));
            }
        });
}

Handle<GameObject> UserLoginHandler::GetHistoryTemplateRect() {
    // Without a popup the caller gets an empty handle and has to allow for it.
    const RefferalPopUp* popUp = RefferalPopUp::Instance.get();
    return popUp != nullptr ? popUp->GetHistoryTemplate() : Handle<GameObject>{};
}

Handle<GameObject> UserLoginHandler::GetHistoryContainerRect() {
    const RefferalPopUp* popUp = RefferalPopUp::Instance.get();
    return popUp != nullptr ? popUp->GetHistoryContainer() : Handle<GameObject>{};
}

}  // namespace citydrive
