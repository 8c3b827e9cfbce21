#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine/GameObject.h"
#include "platform/engine/Handle.h"
#include "platform/engine/SceneInstance.h"
#include "platform/http/DateTime.h"
#include "platform/http/JsonRecord.h"
#include "platform/ui/ScreenPanel.h"
#include "platform/ui/Text.h"

namespace citydrive {

// The menu's transaction-history popup: each opening asks the backend for the
// player's withdrawals, which the table builder lays out under containerRect
// as copies of templateRect.
class TransactionPopUp : public ScreenPanel {
  public:
    struct Transaction {
        std::string _id;
        std::string userId;
        double amount = 0;
        std::string to;
        std::string symbol;
        std::string status;
        std::string type;
        std::string market;
        DateTime createdAt;
        DateTime updatedAt;
        std::int32_t gameId = 0;
        std::int32_t __v = 0;  // NOLINT(bugprone-reserved-identifier): the backend's key
        std::string tx_hash;
        CITYDRIVE_RECORD(Transaction, _id, userId, amount, to, symbol, status, type, market,
                         createdAt, updatedAt, gameId, __v, tx_hash)
    };
    struct RootTransaction {
        std::int32_t code = 0;
        std::string message;
        std::vector<Transaction> transactions;
        CITYDRIVE_RECORD(RootTransaction, code, message, transactions)
    };

    // The popup enabled last; kept after it closes.
    inline static SceneInstance<TransactionPopUp> transaction;

    std::vector<Handle<Text>> contentArray;
    Handle<GameObject> templateRect;
    Handle<GameObject> containerRect;

    void OnEnable() override;

    Handle<GameObject> GetTransTemplate() const { return templateRect; }
    Handle<GameObject> GetTransContainer() const { return containerRect; }
    const std::vector<Handle<Text>>& ContentReturner() const { return contentArray; }

  private:
    void ShowRows(const RootTransaction& answer);
};

}  // namespace citydrive
