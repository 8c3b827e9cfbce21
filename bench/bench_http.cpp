// Costs of the backend conventions: records to and from JSON, signing, and a
// loopback request round trip through the frame-pumped client. Two pairs are
// printed as ratios at the end: building and signing a score text against the
// same done by hand with OpenSSL, and the client's round trip (waiting as the
// game's frames wait) against a plain blocking curl request.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstdlib>
#include <iostream>
#include <map>
#include <thread>

#include "backend/SignedText.h"
#include "core/Settings.h"
#include "platform/engine/UtcClock.h"
#include "platform/http/FramePacing.h"
#include "platform/http/HttpClient.h"

namespace {

using namespace citydrive;

constexpr const char* kKey = "0123456789abcdefghijklmnopqrst";
constexpr const char* kScoreText = "score=150&type=lvl3&timestamp=1700000000000&gameId=5&";

struct ScoreBody {
    int score = 0;
    std::string type;
    std::string signature;
    std::int64_t timestamp = 0;
    int gameId = 0;
    std::string message;
    CITYDRIVE_RECORD(ScoreBody, score, type, signature, timestamp, gameId, message)
};

struct Row {
    std::string _id;
    std::string name;
    int score = 0;
    int rank = 0;
    CITYDRIVE_RECORD(Row, _id, name, score, rank)
};

struct Rows {
    int code = 0;
    std::vector<Row> data;
    CITYDRIVE_RECORD(Rows, code, data)
};

ScoreBody SampleScore() {
    return ScoreBody{
        150, "lvl3", "dXTMFdwNRRxZIFwXrvaKUY/8WbErZoE6si37kqR8KQ4=", 1700000000000, 5, kScoreText};
}

Rows SampleRows() {
    Rows rows;
    for (int i = 0; i < 100; ++i) {
        rows.data.push_back(
            {"65f0c0ffee" + std::to_string(i), "player " + std::to_string(i), 1000 * i, i + 1});
    }
    return rows;
}

void BM_ScoreBodyWrite(benchmark::State& state) {
    const ScoreBody body = SampleScore();
    for (auto _ : state) {
        benchmark::DoNotOptimize(ToJson(body).dump());
    }
}
BENCHMARK(BM_ScoreBodyWrite);

void BM_ScoreBodyRead(benchmark::State& state) {
    const std::string text = ToJson(SampleScore()).dump();
    for (auto _ : state) {
        benchmark::DoNotOptimize(FromJsonText<ScoreBody>(text));
    }
}
BENCHMARK(BM_ScoreBodyRead);

void BM_HundredRowsWrite(benchmark::State& state) {
    const Rows rows = SampleRows();
    for (auto _ : state) {
        benchmark::DoNotOptimize(ToJson(rows).dump());
    }
}
BENCHMARK(BM_HundredRowsWrite);

void BM_HundredRowsRead(benchmark::State& state) {
    const std::string text = ToJson(SampleRows()).dump();
    for (auto _ : state) {
        benchmark::DoNotOptimize(FromJsonText<Rows>(text));
    }
}
BENCHMARK(BM_HundredRowsRead);

void BM_SignScoreText(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(SignedText::Score(150, "lvl3", 5));
    }
}
BENCHMARK(BM_SignScoreText);

void BM_PlainOpenSslHmac(benchmark::State& state) {
    const std::string text = kScoreText;
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    unsigned char encoded[64];
    for (auto _ : state) {
        HMAC(EVP_sha256(), kKey, 30, reinterpret_cast<const unsigned char*>(text.data()),
             text.size(), mac, &length);
        benchmark::DoNotOptimize(EVP_EncodeBlock(encoded, mac, static_cast<int>(length)));
    }
}
BENCHMARK(BM_PlainOpenSslHmac);

// The same work as BM_SignScoreText done by hand: the text built from its
// values, then the HMAC and its Base64; the like-with-like pair for the ratio.
void BM_PlainBuildAndHmac(benchmark::State& state) {
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    unsigned char encoded[64];
    for (auto _ : state) {
        const std::string text = "score=" + std::to_string(150) + "&type=" + std::string("lvl3") +
                                 "&timestamp=" + std::to_string(UtcNowMillis()) +
                                 "&gameId=" + std::to_string(5) + "&";
        HMAC(EVP_sha256(), kKey, 30, reinterpret_cast<const unsigned char*>(text.data()),
             text.size(), mac, &length);
        benchmark::DoNotOptimize(EVP_EncodeBlock(encoded, mac, static_cast<int>(length)));
    }
}
BENCHMARK(BM_PlainBuildAndHmac);

// A loopback server answering GET /ping, for the two round trips.
class LoopbackServer {
  public:
    LoopbackServer() {
        server_.Get("/ping", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(R"({"code":0})", "application/json");
        });
        // A fresh connection per request: on a kept-alive connection the
        // server's split writes meet delayed acknowledgements, and both round
        // trips would measure that instead of the clients.
        server_.set_keep_alive_max_count(1);
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) {
            std::this_thread::yield();
        }
    }
    ~LoopbackServer() {
        server_.stop();
        thread_.join();
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/ping"; }

  private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

void BM_HttpClientRoundTrip(benchmark::State& state) {
    LoopbackServer server;
    HttpClient& client = HttpClient::Shared();
    RequestOptions options;
    options.uri = server.Url();
    options.method = "GET";
    for (auto _ : state) {
        bool done = false;
        client.Get(options)
            .Then([&](HttpResponse&) { done = true; })
            .Catch([&](const HttpError& e) {
                state.SkipWithError(e.message.c_str());
                done = true;
            });
        // Waits as a frame of the game waits for the network, instead of
        // spinning on pump() while curl blocks in its own poll.
        while (!done) {
            client.WaitForActivity(kFrameWaitForNetworkMs);
            client.pump();
        }
    }
}
BENCHMARK(BM_HttpClientRoundTrip)->UseRealTime();

std::size_t Discard(char*, std::size_t size, std::size_t count, void*) { return size * count; }

void BM_PlainCurlEasyRoundTrip(benchmark::State& state) {
    LoopbackServer server;
    const std::string url = server.Url();
    CURL* easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Discard);
    curl_easy_setopt(easy, CURLOPT_PROXY, "");
    for (auto _ : state) {
        if (curl_easy_perform(easy) != CURLE_OK) {
            state.SkipWithError("curl request failed");
        }
    }
    curl_easy_cleanup(easy);
}
BENCHMARK(BM_PlainCurlEasyRoundTrip)->UseRealTime();

// Keeps each run's time per iteration so the ratios can be printed.
class RecordingReporter : public benchmark::ConsoleReporter {
  public:
    RecordingReporter() : ConsoleReporter(OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
                nanos_[run.benchmark_name()] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void PrintRatio(const std::string& label, const std::string& ours,
                    const std::string& plain) const {
        const auto a = nanos_.find(ours);
        const auto b = nanos_.find(plain);
        if (a != nanos_.end() && b != nanos_.end() && b->second > 0) {
            std::cout << label << ": " << a->second / b->second << "x\n";
        }
    }

  private:
    std::map<std::string, double> nanos_;
};

}  // namespace

int main(int argc, char** argv) {
    setenv("CITYDRIVE_PRIVATE_KEY", kKey, 1);
    Settings::Reload();
    PinUtcNowMillis(1700000000000);
    benchmark::Initialize(&argc, argv);
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("building and signing / the same by hand with OpenSSL", "BM_SignScoreText",
                        "BM_PlainBuildAndHmac");
    reporter.PrintRatio("HttpClient round trip / plain curl easy",
                        "BM_HttpClientRoundTrip/real_time", "BM_PlainCurlEasyRoundTrip/real_time");
    benchmark::Shutdown();
    return 0;
}
