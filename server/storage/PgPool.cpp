/*
 * Lends out connections through leases: constructing a Lease calls Take, destroying it calls Give,
 * and each Give wakes one waiter. open_ counts lent and idle connections together and, like idle_,
 * changes under mutex_, while connecting happens unlocked.
 */
#include "storage/PgPool.h"

#include <algorithm>

#include "storage/PgError.h"

namespace citydrive::server {

PgPool::PgPool(std::string address, std::size_t size, std::chrono::milliseconds trustedIdle)
    : address_(std::move(address)),
      size_(std::max<std::size_t>(size, 1)),
      trustedIdle_(trustedIdle) {}

PgPool::Lease::Lease(PgPool& pool) : pool_(pool) {
    Idle taken = pool.Take();
    connection_ = std::move(taken.connection);
    idleSince_ = taken.since;
}

PgPool::Lease::~Lease() { pool_.Give(std::move(connection_)); }

void PgPool::Lease::ReopenIfLost() {
    if (std::chrono::steady_clock::now() - idleSince_ < pool_.trustedIdle_) {
        return;
    }
    try {
        connection_->Exec("");  // one round trip
        if (!connection_->IsBroken()) {
            return;
        }
    } catch (const PgError&) {
        // lost: replaced below
    }
    // Emptied first: if opening the new one throws, the lease hands back null and Give frees its
    // place.
    connection_.reset();
    connection_ = std::make_unique<PgConnection>(pool_.address_);
}

PgPool::Idle PgPool::Take() {
    std::unique_lock lock(mutex_);
    released_.wait(lock, [&] { return !idle_.empty() || open_ < size_; });
    if (!idle_.empty()) {
        // The latest returned goes out first, so it is the likeliest to be within trustedIdle_ and
        // need no probe.
        Idle taken = std::move(idle_.back());
        idle_.pop_back();
        return taken;
    }
    // Counted before unlocking, so callers arriving while this one connects cannot exceed size_.
    ++open_;
    lock.unlock();
    try {
        return {std::make_unique<PgConnection>(address_), std::chrono::steady_clock::now()};
    } catch (...) {
        lock.lock();
        --open_;
        released_.notify_one();
        throw;
    }
}

void PgPool::Give(std::unique_ptr<PgConnection> connection) {
    // careful: a connection still inside a transaction would carry that
    // transaction's locks, or its failure, into the next caller's work.
    if (connection && (connection->IsBroken() || !connection->IsIdle())) {
        connection.reset();
    }
    std::lock_guard lock(mutex_);
    if (connection) {
        idle_.push_back({std::move(connection), std::chrono::steady_clock::now()});
    } else {
        --open_;
    }
    released_.notify_one();
}

}  // namespace citydrive::server
