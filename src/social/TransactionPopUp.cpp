#include "social/TransactionPopUp.h"

#include "account/UserLoginHandler.h"
#include "platform/engine/StaticReset.h"

namespace citydrive {

Handle<TransactionPopUp> TransactionPopUp::transaction;

namespace {
const StaticReset resetTransactionPopUp{[] { TransactionPopUp::transaction = {}; }};
}  // namespace

void TransactionPopUp::OnEnable() {
    transaction = handle<TransactionPopUp>();
    if (UserLoginHandler* account = UserLoginHandler::Instance.get()) {
        account->GetUserWithdrawTransactions();
    }
}

}  // namespace citydrive
