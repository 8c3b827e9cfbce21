#include "backend/ScorePost.h"

#include "platform/http/HttpClient.h"

namespace citydrive {

RequestOptions ScorePost::Options(const std::string& basePath, Json body) {
    RequestOptions options;
    options.uri = basePath + "user/scores";
    options.method = "POST";
    options.headers = HttpClient::Shared().JwtHeader();
    options.body = std::move(body);
    options.ignoreHttpErrors = true;
    options.useHttpContinue = true;
    return options;
}

ScorePost::Verdict ScorePost::Judge(long statusCode, const Answer& answer) {
    const bool ownAnswer = !answer.message.empty();
    if (statusCode >= 200 && statusCode < 300) {
        return ownAnswer && answer.code == 200 ? Verdict::Acknowledged : Verdict::Retry;
    }
    // An expired or missing token, a timeout or a rate limit can pass; any
    // other refusal of the request itself will be repeated for the same body.
    const bool passing =
        statusCode == 401 || statusCode == 403 || statusCode == 408 || statusCode == 429;
    if (statusCode >= 400 && statusCode < 500 && !passing && ownAnswer &&
        answer.code == statusCode) {
        return Verdict::Refused;
    }
    return Verdict::Retry;
}

}  // namespace citydrive
