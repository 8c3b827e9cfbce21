/*
 * Checks which servers the shared HttpClient agrees to talk to: over HTTPS only one whose
 * certificate and key fit the configured CA file and pinned keys, over plain HTTP only one on a
 * loopback address. The suite makes two certificates once; a stub server presents the first, and
 * the second serves as the wrong one. A case sets its settings, sends a GET through GetAndWait,
 * and judges the error that comes back. The client is process-wide, so it is reset before and
 * after each test.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "platform/base/Crypto.h"
#include "platform/http/HttpClient.h"
#include "platform/http/TransportSettings.h"
#include "support/PumpUntilIdle.h"
#include "support/ScopedEnvVar.h"
#include "support/SelfSignedCert.h"
#include "support/StubServer.h"

namespace citydrive {
namespace {

using testing::PumpUntilIdle;
using testing::ScopedEnvVar;
using testing::SelfSignedCert;
using testing::StubServer;

// Returns the error of one GET, or nullopt when it succeeded. The callbacks write to locals by
// reference, so the pumping has to finish before this function returns.
std::optional<HttpError> GetAndWait(const std::string& uri) {
    RequestOptions options;
    options.uri = uri;
    options.method = "GET";
    std::optional<HttpError> error;
    bool succeeded = false;
    HttpClient::Shared()
        .Get(options)
        .Then([&](HttpResponse&) { succeeded = true; })
        .Catch([&](const HttpError& e) { error = e; });
    EXPECT_TRUE(PumpUntilIdle());
    // Exactly one callback must have run: neither gives false and false, both give true and true,
    // and either pair fails here.
    EXPECT_NE(succeeded, error.has_value());
    return error;
}

class TransportSecurityTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // The random suffix keeps runs on the same machine apart, which matters because the
        // teardown removes the whole folder.
        folder_ = std::filesystem::temp_directory_path() /
                  ("citydrive-tls-" + crypto::RandomAlphanumeric(10));
        std::filesystem::create_directories(folder_);
        server_ = new SelfSignedCert(SelfSignedCert::Create(folder_, "server"));
        other_ = new SelfSignedCert(SelfSignedCert::Create(folder_, "other"));
    }
    static void TearDownTestSuite() {
        delete server_;
        delete other_;
        std::filesystem::remove_all(folder_);
    }
    void SetUp() override { HttpClient::ResetForTests(); }
    void TearDown() override { HttpClient::ResetForTests(); }

    static inline std::filesystem::path folder_;
    static inline SelfSignedCert* server_ = nullptr;
    static inline SelfSignedCert* other_ = nullptr;
};

TEST_F(TransportSecurityTest, HttpsTrustsOnlyTheConfiguredCaAndPinnedKey) {
    StubServer https(server_->certFile, server_->keyFile);
    https.Routes().Get("/ping", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("{}", "application/json");
    });
    https.Start();

    // An empty optional leaves that setting out, so the third case has neither a CA file nor a pin
    // to go by.
    const struct {
        const char* label;
        std::optional<std::string> caFile;
        std::optional<std::string> pinnedKeys;
        bool trusted;
    } cases[] = {
        {"own certificate as CA file", server_->certFile, std::nullopt, true},
        {"CA file and matching pinned key", server_->certFile, server_->pinnedKey, true},
        {"no CA file: system store only", std::nullopt, std::nullopt, false},
        {"another certificate as CA file", other_->certFile, std::nullopt, false},
        {"CA file but another key pinned", server_->certFile, other_->pinnedKey, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Both objects live for one pass of the loop and so span the request made below.
        ScopedEnvVar ca("CITYDRIVE_CA_FILE", c.caFile, TransportSettings::Reload);
        ScopedEnvVar pins("CITYDRIVE_PINNED_KEYS", c.pinnedKeys, TransportSettings::Reload);
        const auto error = GetAndWait(https.Url("/ping"));
        EXPECT_EQ(!error.has_value(), c.trusted) << (error ? error->message : "");
        if (error) {
            // No HTTP response was received, so there is no status to report and the code stays 0.
            EXPECT_EQ(error->statusCode, 0);
        }
    }
    // Refused handshakes never reach the handler: only the trusted ones came.
    EXPECT_EQ(https.Requests().size(), 2u);
}

TEST_F(TransportSecurityTest, PlainHttpIsRefusedUnlessTheHostIsLoopback) {
    // Starting and stopping a server gives a port on which nothing listens, so a request that is
    // really sent fails quickly.
    StubServer closed;
    closed.Start();
    const std::string port = std::to_string(closed.Port());
    closed.Stop();

    const struct {
        std::string uri;
        bool refusedUnsent;
    } cases[] = {
        {"http://example.com/user/login", true},
        {"http://10.0.0.1/user/login", true},
        {"http://128.0.0.1/user/login", true},
        {"http://localhost.example.com/user/login", true},
        {"http://[::2]/user/login", true},
        {"ftp://127.0.0.1/user/login", true},
        {"not an address", true},
        // loopback: sent, and ends in a refused connection instead
        {"http://127.0.0.1:" + port + "/user/login", false},
        {"http://127.0.0.2:" + port + "/user/login", false},
        {"http://LOCALHOST:" + port + "/user/login", false},
        {"http://[::1]:" + port + "/user/login", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uri);
        const auto error = GetAndWait(c.uri);
        ASSERT_TRUE(error);
        // Every case ends in an error with status 0, so only the message tells a request that was
        // held back from one whose connection failed.
        const bool refusedUnsent =
            error->message.find("refused for") != std::string::npos ||
            error->message.find("unsupported or malformed") != std::string::npos;
        EXPECT_EQ(refusedUnsent, c.refusedUnsent) << error->message;
        EXPECT_EQ(error->statusCode, 0);
    }
}

}  // namespace
}  // namespace citydrive
