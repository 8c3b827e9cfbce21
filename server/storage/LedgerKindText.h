#pragma once
#include "storage/StorageError.h"
#include "storage/StoreRecords.h"

namespace citydrive::server {

// The kind as the ledger's `kind` column holds it, in every store.
inline const char* LedgerKindText(LedgerKind kind) {
    switch (kind) {
        case LedgerKind::Score:
            return "score";
        case LedgerKind::Referral:
            return "referral";
        case LedgerKind::Withdrawal:
            return "withdrawal";
        case LedgerKind::Grant:
            return "grant";
        case LedgerKind::Refund:
            return "refund";
    }
    throw StorageError("unknown ledger kind");
}

}  // namespace citydrive::server
