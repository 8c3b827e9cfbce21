#include "backend/ScoreRequest.h"

#include <stdexcept>

#include "backend/ScoreOutbox.h"
#include "backend/SigningError.h"
#include "backend/ServerCallbacksHandler.h"
#include "core/GameConfig.h"
#include "core/PreferenceKeys.h"
#include "platform/engine/Log.h"
#include "platform/http/HttpClient.h"
#include "platform/store/Prefs.h"

namespace citydrive {

SignedText ScoreRequest::SignPending() {
    SignedText signedText = SignedText::Score(Prefs::GetInt(PreferenceKeys::kServer),
                                              Prefs::GetString(PreferenceKeys::kType), GameConfig::gameID);
    Log().info("{}", signedText.Text());
    return signedText;
}

std::optional<ServerCallbacksHandler::PostLevelScores> ScoreRequest::PendingBody() {
    std::optional<SignedText> signedText;
    try {
        signedText = SignPending();
    } catch (const SigningError& e) {
        Log().error("score not sent: {}", e.what());
        return std::nullopt;
    }
    ServerCallbacksHandler::PostLevelScores body;
    body.score = Prefs::GetInt(PreferenceKeys::kServer);
    body.type = Prefs::GetString(PreferenceKeys::kType);
    body.signature = signedText->Signature();
    body.timestamp = signedText->Timestamp();
    body.gameId = GameConfig::gameID;
    body.message = signedText->Text();
    ScoreOutbox::Add(ToJson(body));
    return body;
}

RequestOptions ScoreRequest::Options(const std::string& basePath, Json body) {
    RequestOptions options;
    options.uri = basePath + "user/scores";
    options.method = "POST";
    options.headers = HttpClient::Shared().JwtHeader();
    options.body = std::move(body);
    options.ignoreHttpErrors = true;
    options.useHttpContinue = true;
    return options;
}

ScoreRequest::Verdict ScoreRequest::Judge(long statusCode) {
    if (statusCode >= 200 && statusCode < 300) {
        return Verdict::Acknowledged;
    }
    // An expired or missing token, a timeout or a rate limit can pass; any
    // other refusal of the request itself will be repeated for the same body.
    const bool passing = statusCode == 401 || statusCode == 403 || statusCode == 408 || statusCode == 429;
    if (statusCode >= 400 && statusCode < 500 && !passing) {
        return Verdict::Refused;
    }
    return Verdict::Retry;
}

void ScoreRequest::Succeeded(const std::string& signature, long statusCode) {
    ScoreOutbox::Settle(signature, statusCode);
    if (Judge(statusCode) != Verdict::Acknowledged) {
        throw std::runtime_error("score refused with status " + std::to_string(statusCode));
    }
    HttpClient::Shared().ClearDefaultParams();
    Log().info("success in sending scores");
    Prefs::SetInt(PreferenceKeys::kServer, 0);
    ServerCallbacksHandler::lastScore = 0;
    Prefs::SetString(PreferenceKeys::kType, "");
}

void ScoreRequest::Failed(const std::string& signature, const HttpError& err) {
    ScoreOutbox::Settle(signature, err.statusCode);
    if (!err.responseText.empty()) {
        Log().warn("{}", err.responseText);
    }
}

}  // namespace citydrive
