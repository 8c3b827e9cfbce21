/*
 * Loads the account's transactions and writes them into a table. The request runs asynchronously
 * on the shared HTTP client; its callback reads the answer, records the count on the account and
 * then passes one row per entry to the table builder. The getters hand out the transaction popup's
 * template, container and text fields, or empty values when there is no popup.
 */
#include "account/AuthenticatedRequest.h"
#include "account/UserLoginHandler.h"
#include "core/DeviceCulture.h"
#include "platform/base/Log.h"
#include "platform/http/BodyHead.h"
#include "platform/http/HttpClient.h"
#include "social/DataTableCreater.h"
#include "social/TransactionPopUp.h"

namespace citydrive {

void UserLoginHandler::GetUserWithdrawTransactions() {
    currentRequest = AuthenticatedRequest("GET", basePath + "user/transactions");
    // The answer can arrive after this object is gone, so the callback captures a handle instead
    // of this and asks it again for the pointer.
    const Handle<UserLoginHandler> self = handle<UserLoginHandler>();
    HttpClient::Shared()
        .Get(currentRequest)
        .Then([self](HttpResponse& response) {
            const auto answer = FromJsonText<RootTransaction>(response.text);
            UserLoginHandler* account = self.get();
            // The count and the toast both need the account, so unlike in the referral calls no
            // row is written once it is gone.
            if (account == nullptr) {
                return;
            }
            // Set ahead of both early returns, so the count matches the answer even when no rows
            // are written.
            account->transactionEntries = static_cast<std::int32_t>(answer.transactions.size());
            if (answer.transactions.empty()) {
                account->toaster.ToastMessage("No record found");
                return;
            }
            DataTableCreater* tables = DataTableCreater::Instance();
            if (tables == nullptr) {
                Log().warn("transactions: the menu has no table builder");
                return;
            }
            for (std::size_t i = 0; i < answer.transactions.size(); ++i) {
                const Transaction& entry = answer.transactions[i];
                tables->dataFillInTable(DeviceCulture::General(entry.amount), entry.symbol,
                                        entry.market, entry.to, entry.status, static_cast<int>(i));
            }
        })
        .Catch([](const HttpError& err) {
            Log().warn("transactions failed: {} {}", err.message, BodyHead(err.responseText));
        });
}

Handle<GameObject> UserLoginHandler::GetTransHistoryTemplateRect() {
    const TransactionPopUp* popUp = TransactionPopUp::transaction.get();
    return popUp != nullptr ? popUp->GetTransTemplate() : Handle<GameObject>{};
}

Handle<GameObject> UserLoginHandler::GetTransHistoryContainerRect() {
    const TransactionPopUp* popUp = TransactionPopUp::transaction.get();
    return popUp != nullptr ? popUp->GetTransContainer() : Handle<GameObject>{};
}

std::vector<Handle<Text>> UserLoginHandler::GetTransactionsTextFields() {
    const TransactionPopUp* popUp = TransactionPopUp::transaction.get();
    return popUp != nullptr ? popUp->ContentReturner() : std::vector<Handle<Text>>{};
}

}  // namespace citydrive
