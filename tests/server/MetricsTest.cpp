/*
 * Checks the server's metrics by scraping them over HTTP as a monitoring system would and
 * comparing the figures with what the test just did. Scrape parses the text into samples, and the
 * fixture's Take fetches one from the metrics port. Counters are judged by the difference between
 * two scrapes, gauges by their current value. Further tests compare the exposed families with the
 * README's table, make the store's writes fail through a file size limit, and watch the count of
 * waiters on a HashGate without any server.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "ServerTest.h"
#include "limits/HashGate.h"
#include "service/Metrics.h"
#include "support/RawClient.h"
#include "support/TestThread.h"

namespace citydrive::server::testing {
namespace {

using Json = nlohmann::ordered_json;

// One scrape, read as Prometheus reads it: a line a sample, `name{labels} value`.
struct Scrape {
    struct Sample {
        std::string name;
        std::map<std::string, std::string> labels;
        double value;
    };
    std::vector<Sample> samples;
    std::set<std::string> typed;  // the families named by a # TYPE line

    explicit Scrape(const std::string& text) {
        std::istringstream lines(text);
        // Group 1 is the name, group 3 the text between the braces and group 4 the value; without
        // braces group 3 is empty and the sample gets no labels.
        const std::regex sample(R"(^([a-zA-Z_:][a-zA-Z0-9_:]*)(\{(.*)\})? (\S+)$)");
        // A backslash takes the next character with it, so an escaped quote does not end the
        // value; the escape stays in the stored text as written.
        const std::regex label(R"re(([a-zA-Z_][a-zA-Z0-9_]*)="((?:[^"\\]|\\.)*)")re");
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("# TYPE ", 0) == 0) {
                // The prefix is 7 characters long, and the name runs to the next space: in "# TYPE
                // a_total counter" that space is at 14, which leaves the 7 characters of a_total.
                typed.insert(line.substr(7, line.find(' ', 7) - 7));
                continue;
            }
            if (line.empty() || line[0] == '#') {
                continue;
            }
            std::smatch parts;
            EXPECT_TRUE(std::regex_match(line, parts, sample)) << "not a sample: " << line;
            Sample read{parts[1], {}, std::stod(parts[4])};
            // The iterator below points into this string, so it needs a named copy that outlives
            // the loop.
            const std::string labels = parts[3];
            for (auto it = std::sregex_iterator(labels.begin(), labels.end(), label);
                 it != std::sregex_iterator(); ++it) {
                read.labels[(*it)[1]] = (*it)[2];
            }
            samples.push_back(std::move(read));
        }
    }

    // The samples of `name` that hold every one of `labels`, summed.
    double Value(const std::string& name,
                 const std::map<std::string, std::string>& labels = {}) const {
        // Labels not asked for are summed over, so giving just a route adds up its methods and
        // statuses. A series that is absent also yields 0, so an expected 0 does not prove that
        // the series is shown.
        double total = 0;
        for (const Sample& s : samples) {
            if (s.name == name && std::all_of(labels.begin(), labels.end(), [&](const auto& l) {
                    const auto found = s.labels.find(l.first);
                    return found != s.labels.end() && found->second == l.second;
                })) {
                total += s.value;
            }
        }
        return total;
    }
};

// The series the server's README explains, from its table.
std::vector<std::string> ReadmeSeries() {
    std::ifstream readme(CITYDRIVE_SERVER_README);
    std::vector<std::string> names;
    // Matches only rows whose first cell opens with a backquoted citydrive_ name in lower-case
    // letters and underscores; a name with a digit would not be found.
    const std::regex row(R"(^\| `(citydrive_[a-z_]+)`)");
    for (std::string line; std::getline(readme, line);) {
        std::smatch match;
        if (std::regex_search(line, match, row)) {
            names.push_back(match[1]);
        }
    }
    return names;
}

// A connection that sends nothing holds its slot until it closes.
using Silent = citydrive::testing::RawClient;

class MetricsTest : public ServerTest {
  protected:
    void SetUp() override {
        metrics = true;
        // Keeps a silent connection from being closed as idle while a test counts on it holding
        // its slot.
        front.idleSeconds = 3600;
        ServerTest::SetUp();
    }
    Scrape Take() const {
        // The metrics have a port of their own, so a scrape still gets through, and is not counted
        // as an open connection, while every slot of the main port is held.
        httplib::Client scraper("127.0.0.1", server->MetricsPort());
        const auto answer = scraper.Get("/metrics");
        EXPECT_TRUE(answer);
        // EXPECT_TRUE does not stop the function, so the missing answer must not be dereferenced
        // below; an empty scrape lets the caller go on to fail its own checks.
        if (!answer) {
            return Scrape("");
        }
        EXPECT_EQ(answer->status, 200);
        EXPECT_EQ(answer->get_header_value("Content-Type"), Metrics::kContentType);
        return Scrape(answer->body);
    }
};

TEST_P(MetricsTest, TheReadmeNamesEveryFamilyShown) {
    const Scrape scrape = Take();
    const std::vector<std::string> named = ReadmeSeries();
    // Equal sets catch a family missing on either side. The count below uses the list, so a row
    // repeated in the README shows up too.
    EXPECT_EQ(std::set<std::string>(named.begin(), named.end()), scrape.typed);
    EXPECT_EQ(named.size(), Metrics().Families().size());
}

TEST_P(MetricsTest, EachSeriesMovesWhenItsEventHappens) {
    limits.registrationsPerAddressPerHour = 2;
    // The fixture has already started a server with the default limits, so it is stopped and
    // started again to take the new ones.
    TearDown();
    front.maxConnections = 3;
    SetUp();
    const Scrape before = Take();
    const std::string jo = client->Register("jo@example.com");
    client->Register("ann@example.com");
    EXPECT_EQ(client
                  ->Post("/user/register",
                         R"({"email":"bob@example.com","password":"Secret#123","referred_by":""})")
                  .status,
              429);
    EXPECT_EQ(
        client
            ->Post(
                "/user/login",
                R"({"email":"jo@example.com","password":"Wrong#123","loginType":"","userToken":""})")
            .status,
        401);
    EXPECT_EQ(client->Get("/no/such/route").status, 404);
    server->admin().Grant("jo@example.com", 60000);
    ASSERT_EQ(
        client
            ->Post("/user/withdraw",
                   client->WithdrawBody("pay.me@example.com", 50000, "BTC", clock.NowMs()).dump(),
                   jo)
            .status,
        200);
    // The client's own connections close after each answer; once they are
    // gone, the three held take every slot.
    while (Take().Value(Metrics::kConnectionsOpen) > 0) {
        std::this_thread::yield();
    }
    std::vector<std::unique_ptr<Silent>> held;
    for (int i = 0; i < 3; ++i) {
        held.push_back(std::make_unique<Silent>(server->Port()));
    }
    // A connection may be established before the server has counted it; without this wait the
    // fourth could still find a slot.
    while (Take().Value(Metrics::kConnectionsOpen) < 3) {
        std::this_thread::yield();
    }
    Silent refused(server->Port());
    EXPECT_NE(refused.ReceiveAll().find(" 503 "), std::string::npos);
    const Scrape after = Take();

    // The change between the two scrapes, for counters; gauges such as the pending withdrawals are
    // read from the later scrape alone.
    const auto moved = [&](const std::string& name,
                           const std::map<std::string, std::string>& labels = {}) {
        return after.Value(name, labels) - before.Value(name, labels);
    };
    const std::string requests = Metrics::kRequests;
    EXPECT_EQ(moved(requests, {{"route", "/user/register"}, {"status", "200"}}), 2);
    EXPECT_EQ(moved(requests, {{"method", "POST"}, {"route", "/user/register"}, {"status", "429"}}),
              1);
    // An unknown path is counted under "other" for both route and method, although the request was
    // a GET, so the path asked for does not become a label value.
    EXPECT_EQ(moved(requests, {{"method", "other"}, {"route", "other"}, {"status", "404"}}), 1);
    // Two accepted registrations and the one refused with 429 make 3: refused requests are timed
    // as well.
    EXPECT_EQ(
        moved(std::string(Metrics::kRequestSeconds) + "_count", {{"route", "/user/register"}}), 3);
    EXPECT_GT(moved(std::string(Metrics::kRequestSeconds) + "_sum", {{"route", "/user/register"}}),
              0);
    // Histogram buckets are cumulative, so the +Inf bucket holds every observation, here the
    // single login.
    EXPECT_EQ(moved(std::string(Metrics::kRequestSeconds) + "_bucket",
                    {{"route", "/user/login"}, {"le", "+Inf"}}),
              1);
    EXPECT_EQ(moved(Metrics::kRateLimited, {{"route", "/user/register"}}), 1);
    EXPECT_EQ(moved(Metrics::kLoginsRefused), 1);
    EXPECT_EQ(after.Value(Metrics::kWithdrawalsPending), 1);
    EXPECT_EQ(after.Value(Metrics::kConnectionsOpen), 3);
    EXPECT_EQ(moved(Metrics::kConnectionsRefused), 1);
    EXPECT_GE(moved(Metrics::kCommits), 4);  // two players, a grant, a withdrawal
    EXPECT_GE(moved(std::string(Metrics::kWritesPerCommit) + "_count"), 3);
    EXPECT_GE(moved(std::string(Metrics::kCommitSeconds) + "_count"), 3);
    EXPECT_EQ(after.Value(Metrics::kHashesWaiting), 0);
    EXPECT_EQ(after.Value(Metrics::kTlsStates), 0);
    EXPECT_EQ(after.Value(Metrics::kAccessLinesDropped), 0);
    // The operator's console reads the same values in C++.
    EXPECT_EQ(server->metrics().Value(Metrics::kRateLimited, {{"route", "/user/register"}}), 1);

    held.clear();
    const auto withdrawal = server->admin().ListWithdrawals().front();
    server->admin().CompleteWithdrawal(withdrawal.id, "0xabc");
    EXPECT_EQ(Take().Value(Metrics::kWithdrawalsPending), 0);
}

CITYDRIVE_ON_EACH_STORE(MetricsTest);

// The store's files take no more writes, as on a full disk: reads still
// answer, so only a write tells.
class FullDiskTest : public MetricsTest {};

TEST_P(FullDiskTest, HealthFailsWhileTheStoreTakesNoWritesAndCountsTheErrors) {
    client->Register("jo@example.com");
    ASSERT_EQ(client->Get("/healthz").status, 200);
    // The errors are compared with this starting value, so that only those caused under the limit
    // count.
    const double errors = Take().Value(Metrics::kStoreErrors);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    const auto oldSignal = signal(SIGXFSZ, SIG_IGN);  // the write fails instead of ending us
    // Copying keeps the hard limit as it was; only the soft one is lowered, so the process may
    // raise it again afterwards.
    rlimit full = saved;
    // No write reaches past the first KiB of any file: the log's next frame
    // cannot be written, wherever it would go.
    full.rlim_cur = 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &full), 0);
    // Only the requests run under the limit, which holds for the whole process. Their replies are
    // checked once it is lifted, so no failing check can leave the limit in place for later tests.
    const Reply failing = client->Get("/healthz");
    const Reply read = client->Get("/currencies/list?gameId=5");
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, oldSignal);

    EXPECT_EQ(failing.status, 500) << failing.body;
    EXPECT_NO_THROW(failing.Json());
    EXPECT_EQ(read.status, 200);
    // Exactly one more: the health check's failed write counts, and the currency list, which only
    // reads, adds nothing.
    EXPECT_EQ(Take().Value(Metrics::kStoreErrors), errors + 1);
    EXPECT_EQ(client->Get("/healthz").status, 200);  // room again
}

// The separate fixture class lets this test run on the SQLite store alone, whose files the size
// limit can reach.
INSTANTIATE_TEST_SUITE_P(Store, FullDiskTest, ::testing::Values(StoreKind::Sqlite),
                         ::citydrive::testing::StoreName);

TEST(HashGateTest, CountsTheRequestsWaitingForASlot) {
    HashGate gate(1, std::chrono::hours(1));
    // The optional lets the test give the slot back at a chosen moment, before the end of the
    // scope.
    std::optional<HashGate::Slot> held(std::in_place, gate);
    citydrive::testing::TestThread waiting([&] { const HashGate::Slot slot(gate); });
    // Waits until the thread is really queued; releasing the slot earlier could let it through
    // without ever having waited.
    while (gate.Waiting() == 0) {
        std::this_thread::yield();
    }
    EXPECT_EQ(gate.Waiting(), 1);
    // Must come before the join, since the waiting thread would otherwise stay blocked for up to
    // the hour the gate allows.
    held.reset();
    waiting.Join();
    EXPECT_EQ(gate.Waiting(), 0);
}

}  // namespace
}  // namespace citydrive::server::testing
