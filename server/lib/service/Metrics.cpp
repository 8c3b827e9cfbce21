/*
 * Keeps counters, gauges and histograms in a fixed list of families and renders them as Prometheus
 * text. The constructor declares the families; a recording call finds one by name and creates or
 * updates the series for its label set under the mutex. Text(), Value() and Sum() copy under that
 * mutex and work on the copy, so watched callbacks run without the lock. The list and its names do
 * not change after construction, which is why Families() reads them without locking.
 */
#include "service/Metrics.h"

#include <spdlog/fmt/fmt.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>

namespace citydrive::server {

namespace {

// Seconds, from a quick answer on loopback to a slow one over a busy disk.
const std::vector<double> kSecondsBuckets = {0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025, 0.05,
                                             0.1,    0.25,  0.5,    1,     2.5,  5,     10};
// Up to the most a group commit holds.
const std::vector<double> kWritesBuckets = {1, 2, 4, 8, 16, 32, 64, 128, 256};

// Whole values are printed as integers, so 10.0 gives "10", while 0.0005 goes to the last line.
// The 1e15 limit keeps the cast within long long; NaN fails the equality test and also reaches the
// last line.
std::string Number(double value) {
    if (std::isinf(value)) {
        return value > 0 ? "+Inf" : "-Inf";
    }
    if (value == std::floor(value) && std::fabs(value) < 1e15) {
        return fmt::format("{}", static_cast<long long>(value));
    }
    return fmt::format("{}", value);
}

// A label value stands between quotes on a single line, so a raw quote, backslash or newline would
// end it early or change its meaning for the scraper.
std::string Escaped(std::string_view value) {
    std::string out;
    for (const char c : value) {
        if (c == '\\' || c == '"') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += c;
        }
    }
    return out;
}

// True when each wanted pair occurs in `labels`, name and value both equal, in any order. An empty
// `wanted` matches every series, which is how Value() without labels totals a family.
bool Holds(const Metrics::Labels& labels, const Metrics::Labels& wanted) {
    return std::all_of(wanted.begin(), wanted.end(), [&](const auto& pair) {
        return std::find(labels.begin(), labels.end(), pair) != labels.end();
    });
}

}  // namespace

// Each entry lists name, kind, help, bucket bounds and an empty series map. Their order is the
// order shown by Text() and Families(). Bounds must ascend, because Observe() finds the bucket by
// binary search.
Metrics::Metrics() {
    using K = Kind;
    families_ = {
        {kRequests, K::Counter, "Answers by method, route (other: no route) and status.", {}, {}},
        {kRequestSeconds,
         K::Histogram,
         "Time from a request's first byte to its answer written, by route.",
         kSecondsBuckets,
         {}},
        {kConnectionsOpen, K::Gauge, "Connections admitted and not yet closed.", {}, {}},
        {kConnectionsRefused,
         K::Counter,
         "Connections refused beyond the connection limits (answered 503).",
         {},
         {}},
        {kTlsStates,
         K::Gauge,
         "TLS states held; a connection has one from its first byte on.",
         {},
         {}},
        {kAccessLinesDropped,
         K::Counter,
         "Access lines dropped because the log's writer fell behind.",
         {},
         {}},
        {kCommits, K::Counter, "Commits of the store's writer.", {}, {}},
        {kWritesPerCommit,
         K::Histogram,
         "Requests' writes sharing one commit.",
         kWritesBuckets,
         {}},
        {kCommitSeconds,
         K::Histogram,
         "Time the writer spends on one commit, its statements and its sync.",
         kSecondsBuckets,
         {}},
        {kStoreErrors,
         K::Counter,
         "Requests that failed on a store error (answered 500 or 503).",
         {},
         {}},
        {kHashesWaiting, K::Gauge, "Requests waiting for a password-hash slot.", {}, {}},
        {kWithdrawalsPending, K::Gauge, "Withdrawals neither completed nor cancelled.", {}, {}},
        {kLoginsRefused,
         K::Counter,
         "Logins refused for their credentials (not for a limit).",
         {},
         {}},
        {kRateLimited, K::Counter, "Requests refused by a limit (answered 429), by route.", {}, {}},
    };
}

// For recording calls, made with the mutex held: an undeclared name throws. Value() and Sum() go
// through FindOrNull() instead and give 0 for it.
Metrics::Family& Metrics::Find(std::string_view name) {
    for (Family& family : families_) {
        if (family.name == name) {
            return family;
        }
    }
    throw std::logic_error("no metric family " + std::string(name));
}

const Metrics::Family* Metrics::FindOrNull(std::string_view name) const {
    for (const Family& family : families_) {
        if (family.name == name) {
            return &family;
        }
    }
    return nullptr;
}

// The result is both the series' map key and the text printed between the braces, for example
// route="/x",status="200". Order counts: the same labels passed in another order make a second
// series.
std::string Metrics::LabelText(const Labels& labels) {
    std::string text;
    for (const auto& [name, value] : labels) {
        text += (text.empty() ? "" : ",") + name + "=\"" + Escaped(value) + "\"";
    }
    return text;
}

void Metrics::Count(std::string_view family, const Labels& labels, double by) {
    // Rendered before locking, to keep the time under the mutex short.
    const std::string key = LabelText(labels);
    std::lock_guard lock(mutex_);
    Series& series = Find(family).series[key];
    series.labels = labels;
    series.value += by;
}

void Metrics::Observe(std::string_view name, double value, const Labels& labels) {
    const std::string key = LabelText(labels);
    std::lock_guard lock(mutex_);
    Family& family = Find(name);
    Series& series = family.series[key];
    // Empty counts mark a series just created by the lookup. The extra slot takes values above the
    // last bound.
    if (series.counts.empty()) {
        series.labels = labels;
        series.counts.assign(family.bounds.size() + 1, 0);
    }
    // Finds the first bound not less than the value, so a value equal to a bound belongs to that
    // bucket, as `le` demands. With the write buckets, 3 and 4 both land in index 2 (bound 4), and
    // 300 lands in index 9, the extra slot.
    const auto bucket = std::lower_bound(family.bounds.begin(), family.bounds.end(), value);
    ++series.counts[static_cast<std::size_t>(bucket - family.bounds.begin())];
    series.sum += value;
    ++series.observed;
}

// A second call with the same labels replaces the callback. Copies of it are run after the lock is
// released, so whatever it captures must stay valid while a reader may still hold a copy.
void Metrics::Watch(std::string_view family, std::function<double()> read, const Labels& labels) {
    const std::string key = LabelText(labels);
    std::lock_guard lock(mutex_);
    Series& series = Find(family).series[key];
    series.labels = labels;
    series.read = std::move(read);
}

double Metrics::Current(const Family& family, const Series& series) {
    if (family.kind == Kind::Histogram) {
        return static_cast<double>(series.observed);
    }
    // A callback takes precedence: amounts added by Count() to a watched series are not shown.
    return series.read ? series.read() : series.value;
}

std::vector<Metrics::Family> Metrics::Snapshot() const {
    std::lock_guard lock(mutex_);
    return families_;
}

// Rendered from a copy: a watched value may take a moment to read (a count
// in the store), and the events counted meanwhile must not wait for it.
std::string Metrics::Text() const {
    std::string text;
    for (const Family& family : Snapshot()) {
        const char* kind = family.kind == Kind::Counter ? "counter"
                           : family.kind == Kind::Gauge ? "gauge"
                                                        : "histogram";
        text += fmt::format("# HELP {} {}\n# TYPE {} {}\n", family.name, family.help, family.name,
                            kind);
        if (family.series.empty() && family.kind != Kind::Histogram) {
            // A family without labels is shown at 0 from the start, so that
            // a rate over it is defined before its first event.
            text += family.name + " 0\n";
        }
        for (const auto& [key, series] : family.series) {
            const std::string braces = key.empty() ? "" : "{" + key + "}";
            if (family.kind != Kind::Histogram) {
                text += family.name + braces + " " + Number(Current(family, series)) + "\n";
                continue;
            }
            // Stored counts are per bucket, but the text format wants running totals. Observations
            // 1, 3 and 300 in the write buckets print 1 for le="1" and le="2", 2 from le="4" to
            // le="256", and 3 for +Inf, which equals the _count line.
            std::uint64_t cumulative = 0;
            for (std::size_t i = 0; i <= family.bounds.size(); ++i) {
                cumulative += series.counts[i];
                const std::string bound =
                    i < family.bounds.size() ? Number(family.bounds[i]) : "+Inf";
                text += fmt::format("{}_bucket{{{}{}le=\"{}\"}} {}\n", family.name, key,
                                    key.empty() ? "" : ",", bound, cumulative);
            }
            text += family.name + "_sum" + braces + " " + Number(series.sum) + "\n";
            text += family.name + "_count" + braces + " " +
                    Number(static_cast<double>(series.observed)) + "\n";
        }
    }
    return text;
}

// Copies just the one family under the lock, then adds up what `take` yields for each matching
// series, so a slow callback does not hold up recording.
template <class Take>
double Metrics::Matching(std::string_view name, const Labels& labels, Take take) const {
    std::optional<Family> family;
    {
        std::lock_guard lock(mutex_);
        if (const Family* found = FindOrNull(name)) {
            family = *found;
        }
    }
    double total = 0;
    if (family) {
        for (const auto& [key, series] : family->series) {
            if (Holds(series.labels, labels)) {
                total += take(*family, series);
            }
        }
    }
    return total;
}

double Metrics::Value(std::string_view family, const Labels& labels) const {
    return Matching(family, labels, &Metrics::Current);
}

// Only Observe() writes `sum`, so a counter or gauge gives 0 here.
double Metrics::Sum(std::string_view family, const Labels& labels) const {
    return Matching(family, labels, [](const Family&, const Series& series) { return series.sum; });
}

std::vector<std::string> Metrics::Families() const {
    std::vector<std::string> names;
    for (const Family& family : families_) {
        names.push_back(family.name);
    }
    return names;
}

}  // namespace citydrive::server
