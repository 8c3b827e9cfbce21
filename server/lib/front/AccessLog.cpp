/*
 * Callers append lines to a queue under the mutex, and a single writer thread swaps the whole
 * queue out and does the slow output with the mutex released. Flush, Reopen and the destructor
 * only set state and wake that thread through the one condition variable, which also carries its
 * progress back to Flush. Once the thread runs, it alone touches the descriptor until it is
 * joined.
 */
#include "front/AccessLog.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "platform/base/Log.h"

namespace citydrive::server {

AccessLog::AccessLog() : writer_([this] { Run(); }) {}

AccessLog::AccessLog(std::filesystem::path file) : file_(std::move(file)) {
    OpenFile();
    if (fd_ < 0) {
        throw std::runtime_error("cannot open the access log " + file_->string() + ": " +
                                 std::strerror(errno));
    }
    // Started last, so a failed open throws before there is a thread to join.
    writer_ = std::thread([this] { Run(); });
}

AccessLog::~AccessLog() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    // The writer drains the queue before it ends, so the descriptor must stay open until the join.
    writer_.join();
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

bool AccessLog::Enabled() const { return file_ || Log().should_log(spdlog::level::info); }

// The writer wakes by itself every kWriteEvery; a line wakes it only when a
// batch is full, so an answer costs no wake-up of another thread.
void AccessLog::Write(std::string line) {
    bool full = false;
    {
        std::lock_guard lock(mutex_);
        if (waiting_.size() >= kMaxWaiting) {
            ++dropped_;
            return;
        }
        waiting_.push_back(std::move(line));
        ++queued_;
        // Equality, not >=, so a growing backlog signals once: the 1024th line wakes the writer,
        // the 1025th does not.
        full = waiting_.size() == kBatch;
    }
    if (full) {
        changed_.notify_one();
    }
}

void AccessLog::Flush() {
    std::unique_lock lock(mutex_);
    // Fixed here so later lines cannot prolong the wait: with 10 queued and 7 written, it ends
    // once written_ reaches 10.
    const std::uint64_t upTo = queued_;
    ++flushing_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return written_ >= upTo; });
    --flushing_;
}

void AccessLog::Reopen() {
    {
        std::lock_guard lock(mutex_);
        reopen_ = true;
    }
    changed_.notify_all();
}

std::uint64_t AccessLog::Dropped() const {
    std::lock_guard lock(mutex_);
    return dropped_;
}

void AccessLog::OpenFile() {
    fd_ = ::open(file_->c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0640);
}

void AccessLog::Run() {
    pthread_setname_np(pthread_self(), "access-log");
    std::vector<std::string> lines;
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait_for(lock, kWriteEvery, [&] {
            return stopping_ || reopen_ || flushing_ > 0 || waiting_.size() >= kBatch;
        });
        lines.swap(waiting_);
        // Taken under the same lock as the swap, so lines queued before Reopen are in this batch
        // or an earlier one and reach the old file.
        const bool reopen = std::exchange(reopen_, false);
        const bool stopping = stopping_;
        lock.unlock();
        WriteOut(lines);
        if (reopen && file_) {
            const int old = fd_;
            OpenFile();
            if (fd_ < 0) {
                Log().error("cannot reopen the access log {}: {}", file_->string(),
                            std::strerror(errno));
                fd_ = old;  // better the moved file than no log
            } else {
                ::close(old);
            }
        }
        lock.lock();
        // Counts the batch even if its output failed; otherwise Flush would wait forever.
        written_ += lines.size();
        lines.clear();
        changed_.notify_all();
        if (stopping && waiting_.empty()) {
            return;
        }
    }
}

void AccessLog::WriteOut(const std::vector<std::string>& lines) {
    if (lines.empty()) {
        return;
    }
    if (!file_) {
        for (const std::string& line : lines) {
            Log().info("{}", line);
        }
        return;
    }
    std::string text;
    for (const std::string& line : lines) {
        text += line;
        text += '\n';
    }
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd_, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            Log().error("access log {}: {}", file_->string(), std::strerror(errno));
            return;
        }
        // A write may be partial: after 4 of 10 bytes, the next starts at offset 4 with 6 left.
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace citydrive::server
