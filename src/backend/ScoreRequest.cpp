#include "backend/ScoreRequest.h"

#include <stdexcept>

#include "backend/ScoreOutbox.h"
#include "backend/ScorePost.h"
#include "backend/ServerCallbacksHandler.h"
#include "backend/SigningError.h"
#include "core/GameConfig.h"
#include "core/PreferenceKeys.h"
#include "platform/base/Log.h"
#include "platform/http/HttpClient.h"
#include "platform/store/Prefs.h"

namespace citydrive {

namespace {
std::string SignatureOf(const Json& body) {
    const auto found = body.find("signature");
    return found != body.end() && found->is_string() ? found->get<std::string>() : std::string();
}
}  // namespace

SignedText ScoreRequest::SignPending() {
    SignedText signedText = SignedText::Score(Prefs::GetInt(PreferenceKeys::kServer),
                                              Prefs::GetString(PreferenceKeys::kType), GameConfig::gameID);
    Log().info("{}", signedText.Text());
    return signedText;
}

std::optional<PostLevelScores> ScoreRequest::PendingBody() {
    std::optional<SignedText> signedText;
    try {
        signedText = SignPending();
    } catch (const SigningError& e) {
        Log().error("score not sent: {}", e.what());
        return std::nullopt;
    }
    PostLevelScores body;
    body.score = Prefs::GetInt(PreferenceKeys::kServer);
    body.type = Prefs::GetString(PreferenceKeys::kType);
    body.signature = signedText->Signature();
    body.timestamp = signedText->Timestamp();
    body.gameId = GameConfig::gameID;
    body.message = signedText->Text();
    ScoreOutbox::Add(ToJson(body));
    return body;
}

void ScoreRequest::Send(const std::string& basePath, const Json& body, RequestOptions& sent,
                        const OnDelivery& delivered, const OnFailure& failed) {
    const std::string signature = SignatureOf(body);
    sent = ScorePost::Options(basePath, body);
    ScoreOutbox::MarkInFlight(signature);
    HttpClient::Shared()
        .PostWithStatus<PostLevelScores>(sent)
        .Then([signature, body, delivered](RecordAnswer<PostLevelScores>& answer) {
            Succeeded(body, answer.statusCode);
            if (delivered) {
                delivered();
            }
        })
        .Catch([signature, failed](const HttpError& err) {
            Failed(signature, err);
            if (failed) {
                failed(err);
            }
        });
}

void ScoreRequest::ResendKept() {
    const std::string email = ScoreOutbox::AccountEmail();
    if (email.empty() || Prefs::GetString(PreferenceKeys::kIdToken).empty()) {
        return;
    }
    for (const ScoreOutbox::Entry& entry : ScoreOutbox::Entries()) {
        if (entry.playerEmail != email || ScoreOutbox::InFlight(SignatureOf(entry.body))) {
            continue;
        }
        Log().info("sending an unacknowledged score again");
        RequestOptions sent;
        Send(GameConfig::baseUrl, entry.body, sent, {}, [](const HttpError& error) {
            Log().warn("score resend failed: {} {}", error.message, error.responseText);
        });
    }
}

void ScoreRequest::Succeeded(const Json& body, long statusCode) {
    ScoreOutbox::Settle(SignatureOf(body), statusCode);
    if (ScorePost::Judge(statusCode) != ScorePost::Verdict::Acknowledged) {
        throw std::runtime_error("score refused with status " + std::to_string(statusCode));
    }
    HttpClient::Shared().ClearDefaultParams();
    Log().info("success in sending scores");
    // careful: a newer score may be pending by now (or a kept older body was
    // the one delivered); only the score this body carried is done.
    const bool pending = body.value("score", 0) == Prefs::GetInt(PreferenceKeys::kServer) &&
                         body.value("type", std::string()) == Prefs::GetString(PreferenceKeys::kType);
    if (pending) {
        Prefs::SetInt(PreferenceKeys::kServer, 0);
        ServerCallbacksHandler::lastScore = 0;
        Prefs::SetString(PreferenceKeys::kType, "");
    }
}

void ScoreRequest::Failed(const std::string& signature, const HttpError& err) {
    ScoreOutbox::Settle(signature, err.statusCode);
    if (!err.responseText.empty()) {
        Log().warn("{}", err.responseText);
    }
}

}  // namespace citydrive
