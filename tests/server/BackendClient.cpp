/*
 * Talks to an embedded server over loopback HTTP on behalf of tests. Get, Post and Put each use a
 * new client per call and share one conversion into a Reply, while Register and Total build on
 * them and record a test failure when the status is not 200. The two body builders send nothing:
 * they sign a text and return JSON that the caller has to send.
 */
#include "BackendClient.h"

#include <gtest/gtest.h>

#include "rules/MessageSigner.h"

namespace citydrive::server::testing {

namespace {

// A failed exchange becomes a default Reply with status 0, so tests can compare the status without
// checking the result first. Calling Json() on it throws, as its body is empty.
Reply ToReply(const httplib::Result& result) {
    if (!result) {
        return {};
    }
    return {result->status, result->body, result->get_header_value("Date")};
}

// An empty token sends no jwt field at all, rather than a field with an empty value.
httplib::Headers Headers(const std::string& jwt) {
    if (jwt.empty()) {
        return {};
    }
    return {{"jwt", jwt}};
}

}  // namespace

BackendClient::BackendClient(const EmbeddedServer& server)
    : host_("127.0.0.1"), port_(server.Port()), privateKey_(server.PrivateKey()) {}

Reply BackendClient::Get(const std::string& path, const std::string& jwt) const {
    httplib::Client client(host_, port_);
    return ToReply(client.Get(path, Headers(jwt)));
}

Reply BackendClient::Post(const std::string& path, const std::string& body,
                          const std::string& jwt) const {
    httplib::Client client(host_, port_);
    return ToReply(client.Post(path, Headers(jwt), body, "application/json"));
}

Reply BackendClient::Put(const std::string& path, const std::string& body,
                         const std::string& jwt) const {
    httplib::Client client(host_, port_);
    return ToReply(client.Put(path, Headers(jwt), body, "application/json"));
}

std::string BackendClient::Register(const std::string& email, const std::string& password,
                                    const std::string& referredBy) const {
    const nlohmann::ordered_json body = {
        {"email", email}, {"password", password}, {"referred_by", referredBy}};
    const Reply reply = Post("/user/register", body.dump());
    EXPECT_EQ(reply.status, 200) << reply.body;
    // EXPECT_EQ does not end the function, so this return keeps the token from being read out of
    // an error body.
    if (reply.status != 200) {
        return {};
    }
    return reply.Json()["token"].get<std::string>();
}

nlohmann::ordered_json BackendClient::ScoreBody(std::int32_t score, const std::string& type,
                                                std::int64_t timestampMs) const {
    // The signature covers this exact text, trailing ampersand included, as in
    // score=10&type=a&timestamp=7&gameId=5&. The JSON repeats the same arguments, so a changed
    // field belongs in both.
    const std::string message = "score=" + std::to_string(score) + "&type=" + type +
                                "&timestamp=" + std::to_string(timestampMs) + "&gameId=5&";
    return {{"score", score},
            {"type", type},
            {"signature", MessageSigner(privateKey_).Sign(message)},
            {"timestamp", timestampMs},
            {"gameId", 5},
            {"message", message}};
}

nlohmann::ordered_json BackendClient::WithdrawBody(const std::string& address, std::int32_t amount,
                                                   const std::string& symbol,
                                                   std::int64_t timestampMs) const {
    const std::string message =
        "address=" + address + "&amountInORB=" + std::to_string(amount) + "&symbol=" + symbol +
        "&market=BINANCE&timestamp=" + std::to_string(timestampMs) + "&gameId=5&";
    return {{"address", address},
            {"amountInORB", amount},
            {"symbol", symbol},
            {"market", "BINANCE"},
            {"signature", MessageSigner(privateKey_).Sign(message)},
            {"timestamp", timestampMs},
            {"gameId", 5},
            {"message", message}};
}

std::int64_t BackendClient::Total(const std::string& jwt) const {
    const Reply reply = Get("/user/scores?gameId=5", jwt);
    EXPECT_EQ(reply.status, 200) << reply.body;
    // -1 tells a failed request from a real total of 0.
    return reply.status == 200 ? reply.Json()["score"].get<std::int64_t>() : -1;
}

}  // namespace citydrive::server::testing
