#pragma once
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace citydrive::server {

// The backend's counters, gauges and histograms, shown in the Prometheus
// text format. Every series lives in one family declared in Metrics.cpp,
// named by the constants below; an event is counted where it happens with
// one call. Safe from any thread.
class Metrics {
  public:
    using Labels = std::vector<std::pair<std::string, std::string>>;

    static constexpr const char* kRequests = "citydrive_http_requests_total";
    static constexpr const char* kRequestSeconds = "citydrive_http_request_duration_seconds";
    static constexpr const char* kConnectionsOpen = "citydrive_http_connections_open";
    static constexpr const char* kConnectionsRefused = "citydrive_http_connections_refused_total";
    static constexpr const char* kTlsStates = "citydrive_tls_states";
    static constexpr const char* kAccessLinesDropped = "citydrive_access_log_dropped_total";
    static constexpr const char* kCommits = "citydrive_store_commits_total";
    static constexpr const char* kWritesPerCommit = "citydrive_store_writes_per_commit";
    static constexpr const char* kCommitSeconds = "citydrive_store_commit_duration_seconds";
    static constexpr const char* kStoreErrors = "citydrive_store_errors_total";
    static constexpr const char* kHashesWaiting = "citydrive_password_hashes_waiting";
    static constexpr const char* kWithdrawalsPending = "citydrive_withdrawals_pending";
    static constexpr const char* kLoginsRefused = "citydrive_logins_refused_total";
    static constexpr const char* kRateLimited = "citydrive_rate_limited_total";

    Metrics();

    // Adds to a counter.
    void Count(std::string_view family, const Labels& labels = {}, double by = 1);
    // Puts a value into a histogram's buckets.
    void Observe(std::string_view family, double value, const Labels& labels = {});
    // A gauge or counter kept elsewhere, read at each scrape. `read` must not
    // block for long; it runs on the thread that renders.
    void Watch(std::string_view family, std::function<double()> read, const Labels& labels = {});

    // Every family, for GET /metrics.
    std::string Text() const;
    static constexpr const char* kContentType = "text/plain; version=0.0.4; charset=utf-8";

    // A series' current value, for the operator's console and the tests:
    // `family` summed over every label set that holds all of `labels`; a
    // histogram gives its count of observations. 0 when there is none.
    double Value(std::string_view family, const Labels& labels = {}) const;
    // A histogram's sum of observed values, with the same matching.
    double Sum(std::string_view family, const Labels& labels = {}) const;
    // The names of every family, in the order shown.
    std::vector<std::string> Families() const;

  private:
    enum class Kind { Counter, Gauge, Histogram };
    struct Series {
        Labels labels;
        double value = 0;                   // counter or gauge
        std::vector<std::uint64_t> counts;  // histogram: per bucket, not cumulative
        double sum = 0;
        std::uint64_t observed = 0;
        std::function<double()> read;  // watched
    };
    struct Family {
        std::string name;
        Kind kind;
        std::string help;
        std::vector<double> bounds;            // histogram buckets' upper bounds
        std::map<std::string, Series> series;  // by rendered labels
    };

    std::vector<Family> Snapshot() const;
    Family& Find(std::string_view name);
    const Family* FindOrNull(std::string_view name) const;
    static std::string LabelText(const Labels& labels);
    static double Current(const Family& family, const Series& series);
    template <class Take>
    double Matching(std::string_view family, const Labels& labels, Take take) const;

    mutable std::mutex mutex_;
    std::vector<Family> families_;
};

}  // namespace citydrive::server
