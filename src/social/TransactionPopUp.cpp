/*
 * Requests the transaction history when the popup opens and hands each entry of the answer to the
 * table builder. The builder comes back for the template and container through the
 * UserLoginHandler getters below, which read them from the popup registered in `transaction`.
 * OnEnable therefore registers the popup before it sends anything.
 */
#include "social/TransactionPopUp.h"

#include "account/AccountCall.h"
#include "account/AuthenticatedRequest.h"
#include "account/UserLoginHandler.h"
#include "core/DeviceCulture.h"
#include "platform/base/Log.h"
#include "social/DataTableCreater.h"

namespace citydrive {

void TransactionPopUp::OnEnable() {
    transaction.Enabled(*this);
    UserLoginHandler* account = UserLoginHandler::Instance.get();
    if (account == nullptr) {
        return;
    }
    account->currentRequest = AuthenticatedRequest("GET", account->basePath + "user/transactions");
    AccountCall<RootTransaction>(
        *this, account->currentRequest, "transactions failed",
        [](TransactionPopUp& popUp, RootTransaction& answer) { popUp.ShowRows(answer); });
}

void TransactionPopUp::ShowRows(const RootTransaction& answer) {
    // Looked up again instead of being carried over from OnEnable; if the account has gone by the
    // time of the answer, the answer is dropped.
    UserLoginHandler* account = UserLoginHandler::Instance.get();
    if (account == nullptr) {
        return;
    }
    // Set before the empty check, so an empty history is recorded as 0.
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
        // The entry's place in the answer becomes its row number, so the backend's order is the
        // order on screen.
        tables->dataFillInTable(DeviceCulture::General(entry.amount), entry.symbol, entry.market,
                                entry.to, entry.status, static_cast<int>(i));
    }
}

// The account controller's view of the popup, which the table builder reads.
Handle<GameObject> UserLoginHandler::GetTransHistoryTemplateRect() {
    // Before any popup has been enabled the handle is empty, and the builder then warns and makes
    // no row.
    const TransactionPopUp* popUp = TransactionPopUp::transaction.get();
    return popUp != nullptr ? popUp->GetTransTemplate() : Handle<GameObject>{};
}

Handle<GameObject> UserLoginHandler::GetTransHistoryContainerRect() {
    const TransactionPopUp* popUp = TransactionPopUp::transaction.get();
    return popUp != nullptr ? popUp->GetTransContainer() : Handle<GameObject>{};
}

std::vector<Handle<Text>> UserLoginHandler::GetTransactionsTextFields() {
    const TransactionPopUp* popUp = TransactionPopUp::transaction.get();
    // The result is a copy of the popup's handles, so changing it leaves the popup's own array as
    // it was.
    return popUp != nullptr ? popUp->ContentReturner() : std::vector<Handle<Text>>{};
}

}  // namespace citydrive
