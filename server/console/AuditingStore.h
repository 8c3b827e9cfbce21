#pragma once
#include <memory>

#include "storage/Store.h"

namespace citydrive::server {

// A view of the store that writes one audit row into every unit of work
// given to it, in that unit's transaction: an action that commits is on
// the trail, one that is refused or rolled back is not. The console hands
// one to the admin operations for each action, so they run unchanged.
class AuditingStore final : public Store {
  public:
    AuditingStore(std::shared_ptr<Store> inner, AuditRow row)
        : inner_(std::move(inner)), row_(std::move(row)) {}

    bool Ping() override { return inner_->Ping(); }
    void Backup(const std::filesystem::path& target) override { inner_->Backup(target); }
    std::string Describe() const override { return inner_->Describe(); }
    std::uint64_t Commits() const override { return inner_->Commits(); }

  protected:
    void RunRead(const std::function<void(StoreReads&)>& work) override { inner_->Read(work); }
    void RunWrite(const std::function<void(StoreWrites&)>& work) override {
        inner_->Write([&](StoreWrites& store) {
            work(store);
            store.AddAuditRow(row_);
        });
    }

  private:
    std::shared_ptr<Store> inner_;
    AuditRow row_;
};

}  // namespace citydrive::server
