#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace citydrive::server {

// The access lines of the front, written by a thread of their own: an answer
// never waits for the log's disk or its lock. Either into the debug log at
// info, or appended to a file that an operator may rotate (Reopen, on SIGHUP).
class AccessLog {
  public:
    // Into the debug log, when its level lets info through.
    AccessLog();
    // Appended to `file`, created readable by its owner and group only.
    // Throws when it cannot be opened.
    explicit AccessLog(std::filesystem::path file);
    ~AccessLog();
    AccessLog(const AccessLog&) = delete;
    AccessLog& operator=(const AccessLog&) = delete;

    // False when lines would go nowhere (the debug log's level is above
    // info), so the front need not even format them.
    bool Enabled() const;
    // Queues one line (without its line break). Beyond kMaxWaiting lines
    // waiting, lines are dropped and counted: a stuck disk never holds up
    // the answers.
    void Write(std::string line);
    // Returns once every line queued before it is written.
    void Flush();
    // Opens the file by its name again, after it was moved away; the lines
    // queued before go to the old file.
    void Reopen();
    std::uint64_t Dropped() const;

    static constexpr std::size_t kMaxWaiting = 65536;
    // Lines are written at least this often, and at once when this many wait.
    static constexpr std::chrono::milliseconds kWriteEvery{50};
    static constexpr std::size_t kBatch = 1024;

  private:
    void Run();
    void WriteOut(const std::vector<std::string>& lines);
    void OpenFile();

    std::optional<std::filesystem::path> file_;
    int fd_ = -1;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> waiting_;
    std::uint64_t queued_ = 0;   // lines accepted so far
    std::uint64_t written_ = 0;  // of those, lines out
    std::uint64_t dropped_ = 0;
    int flushing_ = 0;
    bool reopen_ = false;
    bool stopping_ = false;
    std::thread writer_;
};

}  // namespace citydrive::server
