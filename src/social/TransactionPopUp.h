#pragma once
#include <vector>

#include "platform/engine/GameObject.h"
#include "platform/engine/Handle.h"
#include "platform/ui/ScreenPanel.h"
#include "platform/ui/Text.h"

namespace citydrive {

// The menu's transaction-history popup: each opening asks the account
// controller for the player's withdrawals, which the table builder lays out
// under containerRect as copies of templateRect.
class TransactionPopUp : public ScreenPanel {
  public:
    // The popup enabled last; kept after it closes.
    static Handle<TransactionPopUp> transaction;

    std::vector<Handle<Text>> contentArray;
    Handle<GameObject> templateRect;
    Handle<GameObject> containerRect;

    void OnEnable() override;

    Handle<GameObject> GetTransTemplate() const { return templateRect; }
    Handle<GameObject> GetTransContainer() const { return containerRect; }
    const std::vector<Handle<Text>>& ContentReturner() const { return contentArray; }
};

}  // namespace citydrive
