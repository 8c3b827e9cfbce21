#pragma once
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "storage/PgConnection.h"
#include "storage/PgTransaction.h"

namespace citydrive::server {

// At most `size` connections to one database, opened when first needed and
// kept for the next request; a caller waits while all are in use. A
// connection that broke, or came back inside a transaction, is closed
// rather than handed out again.
class PgPool {
  public:
    // A connection used within `trustedIdle` is taken to be open; older
    // ones are asked first, as libpq learns of a closed socket only when it
    // uses it.
    PgPool(std::string address, std::size_t size,
           std::chrono::milliseconds trustedIdle = std::chrono::seconds(2));
    PgPool(const PgPool&) = delete;
    PgPool& operator=(const PgPool&) = delete;

    class Lease {
      public:
        explicit Lease(PgPool& pool);
        ~Lease();
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        PgConnection& operator*() { return *connection_; }
        PgConnection* operator->() { return connection_.get(); }
        // Replaces a connection that sat idle long enough to have been
        // dropped (a restarted server) and is found closed.
        void ReopenIfLost();

      private:
        PgPool& pool_;
        std::unique_ptr<PgConnection> connection_;
        std::chrono::steady_clock::time_point idleSince_;
    };

    // `work` on a pooled connection outside any transaction. A connection
    // that was lost while it sat idle (a restarted server) is replaced first,
    // here and before a transaction.
    template <class Work>
    auto Read(Work&& work) {
        Lease lease(*this);
        lease.ReopenIfLost();
        return work(*lease);
    }

    // `work` in a transaction of its own (see PgTransaction).
    template <class Work>
    auto Transaction(Work&& work) {
        Lease lease(*this);
        lease.ReopenIfLost();
        return PgTransaction::Run(*lease, std::forward<Work>(work));
    }

    // `work`, one statement that is a transaction of its own (see
    // PgTransaction::Retried).
    template <class Work>
    auto Statement(Work&& work) {
        Lease lease(*this);
        lease.ReopenIfLost();
        return PgTransaction::Retried([&] { return work(*lease); });
    }

    const std::string& address() const { return address_; }
    std::size_t size() const { return size_; }

  private:
    struct Idle {
        std::unique_ptr<PgConnection> connection;
        std::chrono::steady_clock::time_point since;
    };
    Idle Take();
    void Give(std::unique_ptr<PgConnection> connection);

    const std::string address_;
    const std::size_t size_;
    const std::chrono::milliseconds trustedIdle_;
    std::mutex mutex_;
    std::condition_variable released_;
    std::vector<Idle> idle_;
    std::size_t open_ = 0;
};

}  // namespace citydrive::server
