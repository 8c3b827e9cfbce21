// Costs of the backend conventions: records to and from JSON, signing, and a
// loopback request round trip through the frame-pumped client on a kept-alive
// connection, as the game sends. Two pairs are compared at the end in
// interleaved rounds: building and signing a score text against the same done
// by hand with OpenSSL, and the client's round trip (waiting as the game's
// frames wait) against a plain blocking curl request on the same server.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstdlib>
#include <iostream>
#include <thread>

#include "Interleaved.h"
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
void SignByHand() {
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    unsigned char encoded[64];
    const std::string text = "score=" + std::to_string(150) + "&type=" + std::string("lvl3") +
                             "&timestamp=" + std::to_string(UtcNowMillis()) +
                             "&gameId=" + std::to_string(5) + "&";
    HMAC(EVP_sha256(), kKey, 30, reinterpret_cast<const unsigned char*>(text.data()), text.size(),
         mac, &length);
    benchmark::DoNotOptimize(EVP_EncodeBlock(encoded, mac, static_cast<int>(length)));
}

void BM_PlainBuildAndHmac(benchmark::State& state) {
    for (auto _ : state) {
        SignByHand();
    }
}
BENCHMARK(BM_PlainBuildAndHmac);

// A loopback server answering GET /ping on kept-alive connections, for the
// two round trips. Without TCP_NODELAY its head and body, written apart,
// would meet delayed acknowledgements, and both sides would measure that.
class LoopbackServer {
  public:
    LoopbackServer() {
        server_.Get("/ping", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(R"({"code":0})", "application/json");
        });
        server_.set_tcp_nodelay(true);
        server_.set_keep_alive_max_count(1'000'000);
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

// One request through the game's client, each pass waiting for activity as a
// frame of the game waits for the network and then pumping, until its
// continuation ran. False when it failed.
bool ClientRoundTrip(const RequestOptions& options) {
    HttpClient& client = HttpClient::Shared();
    bool done = false;
    bool failed = false;
    client.Get(options).Then([&](HttpResponse&) { done = true; }).Catch([&](const HttpError&) {
        failed = done = true;
    });
    while (!done) {
        client.WaitForActivity(kFrameWaitForNetworkMs);
        client.pump();
    }
    return !failed;
}

RequestOptions PingOptions(const LoopbackServer& server) {
    RequestOptions options;
    options.uri = server.Url();
    options.method = "GET";
    return options;
}

void BM_HttpClientRoundTrip(benchmark::State& state) {
    LoopbackServer server;
    const RequestOptions options = PingOptions(server);
    for (auto _ : state) {
        if (!ClientRoundTrip(options)) {
            state.SkipWithError("the request failed");
        }
    }
}
BENCHMARK(BM_HttpClientRoundTrip)->UseRealTime();

std::size_t Discard(char*, std::size_t size, std::size_t count, void*) { return size * count; }

// A blocking curl easy handle, reused so that its connection is kept alive.
class PlainCurl {
  public:
    explicit PlainCurl(const std::string& url) : easy_(curl_easy_init()) {
        curl_easy_setopt(easy_, CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &Discard);
        curl_easy_setopt(easy_, CURLOPT_PROXY, "");
    }
    ~PlainCurl() { curl_easy_cleanup(easy_); }
    PlainCurl(const PlainCurl&) = delete;
    PlainCurl& operator=(const PlainCurl&) = delete;
    bool RoundTrip() { return curl_easy_perform(easy_) == CURLE_OK; }

  private:
    CURL* easy_;
};

void BM_PlainCurlEasyRoundTrip(benchmark::State& state) {
    LoopbackServer server;
    PlainCurl curl(server.Url());
    for (auto _ : state) {
        if (!curl.RoundTrip()) {
            state.SkipWithError("curl request failed");
        }
    }
}
BENCHMARK(BM_PlainCurlEasyRoundTrip)->UseRealTime();

void CompareInterleaved() {
    using citydrive::bench::Interleave;
    using citydrive::bench::PrintRatio;
    const auto signing =
        Interleave({{"ours", [] { benchmark::DoNotOptimize(SignedText::Score(150, "lvl3", 5)); }},
                    {"by hand", &SignByHand}},
                   21, 20'000);
    PrintRatio("building and signing / the same by hand with OpenSSL", signing[0], signing[1]);

    LoopbackServer server;
    const RequestOptions options = PingOptions(server);
    PlainCurl curl(server.Url());
    bool failed = false;
    const auto trips = Interleave({{"HttpClient", [&] { failed |= !ClientRoundTrip(options); }},
                                   {"curl", [&] { failed |= !curl.RoundTrip(); }}},
                                  21, 300);
    PrintRatio("HttpClient round trip / plain curl easy, both kept alive", trips[0], trips[1]);
    if (failed) {
        std::printf("some round trips failed: the figures above do not count\n");
    }
}

}  // namespace

int main(int argc, char** argv) {
    setenv("CITYDRIVE_PRIVATE_KEY", kKey, 1);
    Settings::Reload();
    PinUtcNowMillis(1700000000000);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    CompareInterleaved();
    benchmark::Shutdown();
    return 0;
}
